// Rigid bodies: gravity, kinematic switch, freezing, forces, teleports and the write-back of poses.

#include <cmath>

#include "physics_fixture.hpp"

namespace hv::test {
namespace {

// Checks how a Rigidbody turns gravity, forces, velocity writes and transform writes into motion.
// A case builds its own PhysicsScene, configures a body, advances it with fixed_steps in slices of
// 0.02 s and compares velocity and pose with hand-worked values. Pushes and move_position wait for
// the next step, so the order of writing, stepping and reading matters. Expected distances follow
// the engine's stepping, which updates velocity before position and so covers slightly more than
// the continuous formula.
TEST(RigidbodyGravity, ABodyAcceleratesByTheWorldsGravityOnlyWhileItUsesIt) {
  struct Case {
    const char* name;
    bool use_gravity;
    Vec3 gravity;
  };
  const Case cases[] = {
      {"default", true, {0.0f, -9.81f, 0.0f}},
      {"switched off", false, {0.0f, -9.81f, 0.0f}},
      {"weak", true, {0.0f, -2.0f, 0.0f}},
      {"sideways", true, {3.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    PhysicsScene s;
    s.physics.set_gravity(c.gravity);
    Rigidbody& rb = s.body_box("Crate", {0.0f, 10.0f, 0.0f});
    rb.use_gravity = c.use_gravity;
    s.fixed_steps(50);
    const Vec3 expected = c.use_gravity ? c.gravity : Vec3{0.0f};
    EXPECT_NEAR(glm::length(rb.velocity() - expected), 0.0f, 1e-3f) << c.name;
    // Velocity is updated before position, so n steps cover g × 0.02² × n(n+1)/2. For 50 steps
    // that is 0.0004 × 1275 = 0.51 times gravity, not the continuous 0.5; at -9.81 the crate ends
    // about 5 m lower.
    EXPECT_NEAR(glm::length(rb.transform().position() - Vec3{0.0f, 10.0f, 0.0f} - 0.51f * expected), 0.0f, 1e-2f) << c.name;
  }
  // Switched on later, it falls from then on.
  PhysicsScene s;
  Rigidbody& rb = s.body_box("Crate", {0.0f, 10.0f, 0.0f});
  rb.use_gravity = false;
  s.fixed_steps(10);
  rb.use_gravity = true;
  s.fixed_steps(10);
  // The first ten steps must leave no stored fall behind: the speed is that of the last 10 × 0.02
  // = 0.2 s alone, -1.962 m/s.
  EXPECT_NEAR(rb.velocity().y, -9.81f * 0.2f, 1e-3f);
}

TEST(RigidbodyKinematic, AKinematicBodyFollowsItsTransformPushesOthersAndFallsOnceReleased) {
  PhysicsScene s;
  s.ground();
  Rigidbody& paddle = s.body_box("Paddle", {-3.0f, 0.5f, 0.0f});
  paddle.is_kinematic = true;
  Rigidbody& ball = s.body_box("Ball", {0.0f, 0.5f, 0.0f});
  s.fixed_steps(10);
  EXPECT_NEAR(paddle.transform().position().y, 0.5f, 1e-5f) << "gravity does not move it";

  // Swept into the ball by its transform, a little each step, it shoves the ball along.
  for (int i = 0; i < 60; ++i) {
    // Sixty moves of 0.1 carry the paddle from x = -3 to 3. The unit boxes meet once the paddle's
    // centre reaches -1. With its face finally at 3.5, a ball in contact has its centre near 4, so
    // the 3.4 below leaves slack.
    paddle.transform().translate({0.1f, 0.0f, 0.0f}, Space::world);
    s.fixed_steps(1);
  }
  EXPECT_NEAR(paddle.transform().position().x, 3.0f, 1e-4f);
  EXPECT_GT(ball.transform().position().x, 3.4f);

  paddle.transform().set_position({-5.0f, 4.0f, 0.0f});
  // This step takes in the jump while the body is still kinematic, so the release starts at height
  // 4. From rest, 20 steps then drop 9.81 × 0.0004 × 210, about 0.82 m, to roughly 3.18.
  s.fixed_steps(1);
  paddle.is_kinematic = false;
  s.fixed_steps(20);
  EXPECT_LT(paddle.transform().position().y, 3.5f) << "dynamic again, it falls";
  paddle.is_kinematic = true;
  s.fixed_steps(1);
  const float held = paddle.transform().position().y;
  s.fixed_steps(20);
  // Exact equality is meant: a held kinematic body must not drift, even by rounding in the
  // write-back.
  EXPECT_EQ(paddle.transform().position().y, held);

  // move_position sweeps it there during the next step.
  paddle.move_position({-5.0f, 2.0f, 0.0f});
  EXPECT_EQ(paddle.transform().position().y, held);
  s.fixed_steps(1);
  EXPECT_EQ(paddle.transform().position(), (Vec3{-5.0f, 2.0f, 0.0f}));

  // Released and thrown in the same frame (a carried item dropped), it leaves with that velocity.
  paddle.is_kinematic = false;
  paddle.set_velocity({0.0f, 5.0f, 0.0f});
  s.fixed_steps(1);
  // One step of gravity takes 0.196 off the thrown 5 m/s. The tight tolerance also rules out speed
  // left over from the move_position sweep one step earlier.
  EXPECT_NEAR(paddle.velocity().y, 5.0f - 9.81f * 0.02f, 1e-3f);
}

TEST(RigidbodyFreeze, AFrozenRotationDoesNotSpinWhenPushedOffCentre) {
  for (bool frozen : {false, true}) {
    PhysicsScene s;
    Rigidbody& rb = s.body_box("Crate", {0.0f, 5.0f, 0.0f});
    rb.use_gravity = false;
    rb.freeze_rotation(frozen);
    // The point is in world space, 0.5 along x from the body's centre, so the 50-unit impulse has
    // a torque of size 25 about y. At 1 kg the straight-line speed becomes 50 in both runs.
    rb.add_force_at_position({0.0f, 0.0f, 50.0f}, {0.5f, 5.0f, 0.0f}, ForceMode::impulse);
    s.fixed_steps(10);
    if (frozen) {
      EXPECT_EQ(rb.angular_velocity(), Vec3{0.0f});
      EXPECT_NEAR(quat_angle(rb.transform().rotation(), k_identity), 0.0f, 1e-4f);
    } else {
      EXPECT_GT(glm::length(rb.angular_velocity()), 1.0f) << "the push is off-centre";
    }
    EXPECT_NEAR(rb.velocity().z, 50.0f, 1e-3f) << "the push still moves it";
  }
}

TEST(RigidbodyFreeze, AFrozenPositionAxisHoldsAgainstGravityAndSetVelocity) {
  PhysicsScene s;
  Rigidbody& rb = s.body_box("Crate", {0.0f, 5.0f, 0.0f});
  rb.freeze_position_y = true;
  s.fixed_steps(20);
  // Compared exactly, because a frozen axis has to be left out of the motion, not pulled back
  // after a small fall.
  EXPECT_EQ(rb.transform().position().y, 5.0f);
  rb.set_velocity({1.0f, 3.0f, 0.0f});
  s.fixed_steps(50);
  EXPECT_EQ(rb.transform().position().y, 5.0f);
  // The lock covers y alone: x still travels 1 m/s × 50 × 0.02 s = 1 m.
  EXPECT_NEAR(rb.transform().position().x, 1.0f, 1e-3f);
}

TEST(RigidbodyForce, EachModeChangesTheVelocityOfATwoKilogramBodyAsDocumented) {
  struct Case {
    ForceMode mode;
    float velocity;  // after one 0.02 s step of a 10-unit push
  };
  // The pushes of 4 and 6 sum to 10. For 2 kg that gives 0.1 as a force, 0.2 as an acceleration, 5
  // as an impulse and 10 as a velocity change: mass divides the first and third, the step length
  // scales the first two.
  const Case cases[] = {
      {ForceMode::force, 10.0f / 2.0f * 0.02f},
      {ForceMode::acceleration, 10.0f * 0.02f},
      {ForceMode::impulse, 10.0f / 2.0f},
      {ForceMode::velocity_change, 10.0f},
  };
  for (const Case& c : cases) {
    PhysicsScene s;
    Rigidbody& rb = s.body_box("Crate", {0.0f, 5.0f, 0.0f});
    rb.mass = 2.0f;
    rb.use_gravity = false;
    rb.add_force({4.0f, 0.0f, 0.0f}, c.mode);
    rb.add_force({6.0f, 0.0f, 0.0f}, c.mode);  // pushes add up until the step
    EXPECT_EQ(rb.velocity().x, 0.0f) << "nothing happens before the step";
    s.fixed_steps(1);
    EXPECT_NEAR(rb.velocity().x, c.velocity, 1e-4f) << static_cast<int>(c.mode);
    // Further steps would expose a push that was applied again: a force would climb from 0.1 to
    // 0.4.
    s.fixed_steps(3);
    EXPECT_NEAR(rb.velocity().x, c.velocity, 1e-4f) << "cleared after the step, mode " << static_cast<int>(c.mode);
  }
}

TEST(RigidbodyForce, AForceOnAKinematicBodyIsDiscarded) {
  PhysicsScene s;
  Rigidbody& rb = s.body_box("Carried", {0.0f, 5.0f, 0.0f});
  rb.use_gravity = false;
  rb.is_kinematic = true;
  rb.add_force({0.0f, 0.0f, 40.0f}, ForceMode::impulse);
  // The step runs while the body is kinematic, so the impulse has to be dropped by now. Kept until
  // the release, it would send the 1 kg body off at 40 m/s.
  s.fixed_steps(1);
  rb.is_kinematic = false;
  s.fixed_steps(2);
  EXPECT_EQ(rb.velocity(), Vec3{0.0f});
  EXPECT_EQ(rb.transform().position(), (Vec3{0.0f, 5.0f, 0.0f}));
}

TEST(RigidbodyTeleport, ATransformWriteMovesADynamicBodyAndKeepsItsVelocity) {
  PhysicsScene s;
  Rigidbody& rb = s.body_box("Crate", {0.0f, 50.0f, 0.0f});
  s.fixed_steps(10);
  // Falling freely for 0.2 s: 9.81 × 0.2 = 1.962 m/s down.
  ASSERT_NEAR(rb.velocity().y, -1.962f, 1e-3f);
  rb.transform().set_position({7.0f, 20.0f, 0.0f});
  s.fixed_steps(1);
  EXPECT_NEAR(rb.transform().position().x, 7.0f, 1e-4f);
  // The fall goes on from where it was: 0.22 s of it is 2.158 m/s, and in its 0.02 s step it
  // falls between 1.962 × 0.02 and 2.158 × 0.02 m below the written height.
  EXPECT_NEAR(rb.velocity().y, -2.158f, 1e-3f);
  const float dropped = 20.0f - rb.transform().position().y;
  EXPECT_GE(dropped, 1.962f * 0.02f - 1e-4f);
  EXPECT_LE(dropped, 2.158f * 0.02f + 1e-4f);
}

TEST(RigidbodyTeleport, ASleepingBodyMovedIntoTheAirWakesAndFalls) {
  PhysicsScene s;
  s.ground();
  Rigidbody& rb = s.body_box("Crate", {0.0f, 0.5f, 0.0f});
  // How many quiet steps sleep takes is not fixed here, so the loop waits for up to 500 of them,
  // 10 s, and the assert stops the test if the body is still awake.
  for (int i = 0; i < 500 && !rb.is_sleeping(); ++i) s.fixed_steps(1);
  ASSERT_TRUE(rb.is_sleeping());
  rb.transform().set_position({0.0f, 5.0f, 0.0f});
  // Ten steps of free fall drop 9.81 × 0.0004 × 55, about 0.22 m, to 4.78. A body left asleep
  // would hang at 5.
  s.fixed_steps(10);
  EXPECT_FALSE(rb.is_sleeping());
  EXPECT_LT(rb.transform().position().y, 4.9f);
}

TEST(RigidbodyColliders, ABodyRestsOnItsCollidersAndFallsThroughWithoutAnEnabledOne) {
  struct Case {
    const char* name;
    bool collider_enabled;
  };
  for (const Case& c : {Case{"with collider", true}, Case{"collider disabled", false}}) {
    PhysicsScene s;
    s.ground();
    GameObject& ball = s.spawn("Ball", {0.0f, 2.0f, 0.0f});
    auto& rb = ball.add_component<Rigidbody>();
    // The collider sits on a child object, below the body's origin.
    GameObject& shape = s.spawn("Shape", {0.0f, 1.5f, 0.0f}, &ball.transform());
    // The sphere sits 0.5 below the body and has radius 0.5, so at rest the body's origin is 1.0
    // above the ground. With the collider off, 100 steps of free fall drop nearly 20 m, well past
    // -5.
    shape.add_component<SphereCollider>().set_enabled(c.collider_enabled);
    s.fixed_steps(100);
    if (c.collider_enabled) EXPECT_NEAR(rb.transform().position().y, 1.0f, 0.02f) << c.name;
    else EXPECT_LT(rb.transform().position().y, -5.0f) << c.name;
  }
}

TEST(RigidbodyWriteBack, ABodyUnderAnotherBodyEndsAtItsOwnSimulatedPose) {
  PhysicsScene s;
  GameObject& parent = s.box("Parent", {0.0f, 10.0f, 0.0f});
  GameObject& child = s.box("Child", {3.0f, 10.0f, 0.0f});
  child.transform().set_parent(&parent.transform());
  // The child's body comes first, so only an ordered write-back puts it right.
  Rigidbody& child_rb = child.add_component<Rigidbody>();
  Rigidbody& parent_rb = parent.add_component<Rigidbody>();
  parent_rb.set_velocity({1.0f, 0.0f, 0.0f});
  s.fixed_steps(25);
  EXPECT_NEAR(parent.transform().position().x, 0.5f, 1e-3f);
  // Writing the parent's pose carries its children along. Were the child's pose written first, the
  // parent's 0.5 m would be added afterwards and leave it at 3.5.
  EXPECT_NEAR(child.transform().position().x, 3.0f, 1e-3f) << "the parent's move does not drag it";
  EXPECT_NEAR(child.transform().position().y, parent.transform().position().y, 1e-3f);
  EXPECT_NEAR(child_rb.velocity().y, parent_rb.velocity().y, 1e-3f);
}

}  // namespace
}  // namespace hv::test
