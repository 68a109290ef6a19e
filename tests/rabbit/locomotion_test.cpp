// The rabbit's locomotion on real physics: the walk/run power bar, jumping, crouching, the input's
// frame of reference, and root motion carrying the rabbit.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "rabbit_fixture.hpp"

namespace {

using hv::Vec3;

class Locomotion : public rabbit_test::RabbitWorld {
protected:
  void SetUp() override {
    ground();
    r = rabbit({0.0f, 0.02f, 0.0f});
    fixed_steps(10);  // started and standing
    ASSERT_TRUE(r.character->grounded());
  }

  // One locomotion step as the user control makes it, without running the rest of the frame.
  void steer(Vec3 move, bool crouch = false, bool jump = false) { r.character->Move(move, crouch, jump); }
  float power() const { return r.power_bar->fill_amount(); }

  rabbit_test::Rabbit r;
};

TEST_F(Locomotion, RunningFromThirteenHundredthsDrainsUntilTheCutOffThenWalks) {
  r.power_bar->set_fill_amount(0.13f);
  r.character->Run_on();
  for (int step = 1; step <= 5; ++step) {  // 0.128, 0.126, 0.124, 0.122, then the float 0.12
    steer(hv::k_forward);
    ASSERT_TRUE(r.character->Run) << "step " << step;
    EXPECT_FLOAT_EQ(r.character->m_MoveSpeedMultiplier, 1.3f);
  }
  EXPECT_EQ(power(), 0.12f);
  steer(hv::k_forward);
  EXPECT_FALSE(r.character->Run);
  EXPECT_TRUE(r.character->Walk);
  EXPECT_FLOAT_EQ(r.character->m_MoveSpeedMultiplier, 0.7f);
  EXPECT_EQ(power(), 0.12f + 0.003f);
  steer(hv::k_forward);  // the request is gone for good: walking refills
  EXPECT_FALSE(r.character->Run);
  EXPECT_EQ(power(), 0.12f + 0.003f + 0.003f);
}

TEST_F(Locomotion, ARunRequestAtExactlyTheCutOffIsCancelledAtTheFirstSteeredStep) {
  r.power_bar->set_fill_amount(0.12f);
  r.character->Run_on();
  steer(hv::k_forward);
  EXPECT_FALSE(r.character->Run);
  EXPECT_TRUE(r.character->Walk);
  EXPECT_EQ(power(), 0.12f + 0.003f);
}

TEST_F(Locomotion, RunningFromAWalkKeepsWalkAndReleasingTheStickClearsBoth) {
  steer(hv::k_forward);
  ASSERT_TRUE(r.character->Walk);
  r.character->Run_on();
  steer(hv::k_forward);
  EXPECT_TRUE(r.character->Walk);
  EXPECT_TRUE(r.character->Run);
  const float held = power();
  steer(hv::k_zero3);
  EXPECT_FALSE(r.character->Walk);
  EXPECT_FALSE(r.character->Run);
  EXPECT_EQ(power(), held);
  EXPECT_EQ(r.animator->speed, 1.0f);
}

TEST_F(Locomotion, NothingChangesThePowerOrTheLegWhileAirborne) {
  r.animator->set_float("JumpLeg", 0.7f);
  r.object->transform().set_position({0.0f, 3.0f, 0.0f});
  r.character->Run_on();
  const float before = power();
  steer(hv::k_forward);
  EXPECT_FALSE(r.character->grounded());
  EXPECT_EQ(power(), before);
  EXPECT_FALSE(r.character->Walk);
  EXPECT_FALSE(r.character->Run);
  EXPECT_EQ(r.animator->get_float("JumpLeg"), 0.7f);
  EXPECT_FALSE(r.animator->get_bool("OnGround"));
  EXPECT_FALSE(r.animator->apply_root_motion);
}

TEST_F(Locomotion, AJumpTakesOffOnlyFromTheGroundedStateAndNotWhileCrouching) {
  steer(hv::k_zero3, true, true);  // crouch held: no take-off
  EXPECT_LT(std::fabs(r.body->velocity().y), 1.0f);
  EXPECT_TRUE(r.character->grounded());

  // Held crouched long enough for the controller to be in its crouching state.
  input.set_script_key(hv::Key::c, true);
  for (int i = 0; i < 30; ++i) world.step();
  ASSERT_EQ(r.animator->current_state_name(0), "Crouching");
  input.set_script_key(hv::Key::c, false);
  steer(hv::k_zero3, false, true);
  EXPECT_LT(std::fabs(r.body->velocity().y), 1.0f);

  for (int i = 0; i < 30; ++i) world.step();
  ASSERT_EQ(r.animator->current_state_name(0), "Grounded");
  const float ground_y = r.object->transform().position().y;
  steer(hv::k_zero3, false, true);
  EXPECT_FLOAT_EQ(r.body->velocity().y, 12.0f) << "the authored take-off speed";
  EXPECT_FALSE(r.character->grounded());
  EXPECT_FALSE(r.animator->apply_root_motion);
  EXPECT_FLOAT_EQ(r.character->m_GroundCheckDistance, 0.1f);

  // Airborne, the extra gravity is a force of (2 - 1) × 9.81 N on the rabbit's 2 kg, so it falls at
  // 9.81 + 4.905 = 14.7 m/s²: from 12 m/s it tops out at 12² / (2 × 14.7) = 4.89 m, 12 / 14.7 =
  // 0.82 s after take-off, and is back on the ground 1.63 s after it.
  float highest = ground_y;
  int top_step = 0;
  for (int i = 1; i <= 100; ++i) {
    fixed_steps(1);
    const float y = r.object->transform().position().y;
    if (y > highest) highest = y, top_step = i;
  }
  EXPECT_NEAR(highest - ground_y, 4.89f, 0.15f);
  EXPECT_NEAR(static_cast<float>(top_step) * 0.02f, 0.82f, 0.04f);
  EXPECT_NEAR(r.object->transform().position().y, ground_y, 0.05f) << "back on the ground within two seconds";
}

TEST_F(Locomotion, AJumpPressedWithCrouchHeldIsIgnoredAndNotKept) {
  input.set_script_key(hv::Key::c, true);
  input.set_script_button("Jump", true);
  fixed_steps(1);  // the press is latched after this frame's physics step
  EXPECT_TRUE(r.control->jump_latched());
  fixed_steps(1);  // consumed, crouched: ignored
  EXPECT_FALSE(r.control->jump_latched());
  input.set_script_key(hv::Key::c, false);
  float highest = 0.0f;
  for (int i = 0; i < 30; ++i) {
    fixed_steps(1);
    highest = std::max(highest, r.object->transform().position().y);
  }
  EXPECT_LT(highest, 0.1f);
  input.set_script_button("Jump", false);

  // The same press standing up does jump.
  input.set_script_button("Jump", true);
  fixed_steps(3);
  EXPECT_GT(r.body->velocity().y, 5.0f);
}

TEST_F(Locomotion, CrouchingHalvesTheCapsuleUntilTheHeadroomIsClear) {
  steer(hv::k_zero3, true);
  EXPECT_TRUE(r.character->crouching());
  EXPECT_FLOAT_EQ(r.capsule->height(), 0.5f);
  EXPECT_FLOAT_EQ(r.capsule->center().y, 0.25f);

  hv::GameObject& beam = spawn("Beam", {0.0f, 0.85f, 0.0f});
  box_collider(beam, {2.0f, 0.3f, 2.0f});
  hv::GameObject& mist = spawn("Mist", {0.0f, 0.6f, 0.0f});  // a trigger overhead blocks nothing
  box_collider(mist, {2.0f, 0.1f, 2.0f}, true);
  steer(hv::k_zero3);
  EXPECT_TRUE(r.character->crouching());
  EXPECT_FLOAT_EQ(r.capsule->height(), 0.5f);

  world.destroy(beam);
  steer(hv::k_zero3);
  EXPECT_FALSE(r.character->crouching());
  EXPECT_FLOAT_EQ(r.capsule->height(), 1.0f);
  EXPECT_FLOAT_EQ(r.capsule->center().y, 0.5f);
}

TEST_F(Locomotion, StandingUnderALowCeilingMarksCrouchingButKeepsTheCapsule) {
  hv::GameObject& beam = spawn("Beam", {0.0f, 1.2f, 0.0f});
  box_collider(beam, {2.0f, 0.3f, 2.0f});
  steer(hv::k_zero3);
  EXPECT_TRUE(r.character->crouching());
  EXPECT_FLOAT_EQ(r.capsule->height(), 1.0f);
}

TEST_F(Locomotion, WithoutACameraTheAxesAreTheWorldsAndAWarningSaysWhy) {
  bool warned = false;
  for (const auto& line : log.lines())
    warned |= line.level == hv::LogLevel::warning && line.context == "Rabbit" &&
              line.message ==
                  "Warning: no main camera found. Third person character needs a Camera tagged \"MainCamera\", for "
                  "camera-relative controls.";
  EXPECT_TRUE(warned);

  r.object->transform().set_rotation(hv::angle_axis(70.0f, hv::k_up));  // the rabbit's own heading is irrelevant
  // Axes are sampled after the frame's physics step, so a step reads the previous frame's input.
  input.set_script_axis("Vertical", 1.0f);
  fixed_steps(2);
  EXPECT_EQ(r.control->move(), hv::k_forward);
  input.set_script_axis("Vertical", 0.0f);
  input.set_script_axis("Horizontal", 1.0f);
  fixed_steps(2);
  EXPECT_EQ(r.control->move(), hv::k_right);
}

TEST_F(Locomotion, AStationaryTurnUsesTheStationarySpeed) {
  world.step(0.02f);
  const hv::Quat before = r.object->transform().rotation();
  steer(hv::k_right);
  // A quarter turn to make (π/2 of turn amount) at the stationary 180° a second, for 0.02 s:
  // 5.65° in the first step.
  EXPECT_NEAR(hv::quat_angle(before, r.object->transform().rotation()), 5.65f, 0.01f);
  EXPECT_GT(r.object->transform().forward().x, 0.0f);  // towards the right

  // Held, the turn slows as the heading nears the stick and settles facing right.
  for (int i = 0; i < 100; ++i) steer(hv::k_right);
  EXPECT_NEAR(hv::quat_angle(before, r.object->transform().rotation()), 90.0f, 1.0f);
  EXPECT_NEAR(r.object->transform().forward().x, 1.0f, 1e-3f);
}

TEST_F(Locomotion, SteeredTheRabbitWalksByRootMotionAndRunningDrainsThePower) {
  const float start_z = r.object->transform().position().z;
  const float start_power = power();
  input.set_script_axis("Vertical", 1.0f);
  for (int i = 0; i < 60; ++i) world.step();
  const float walked = r.object->transform().position().z - start_z;
  EXPECT_GT(walked, 0.5f);
  EXPECT_GT(power(), start_power + 0.1f);
  EXPECT_TRUE(r.character->Walk);
  EXPECT_TRUE(r.animator->get_bool("Walk"));
  EXPECT_TRUE(r.object->get_component<hv::AudioSource>()->enabled());  // the walking sound

  r.character->Run_on();
  const float run_start_power = power();
  const float run_start_z = r.object->transform().position().z;
  for (int i = 0; i < 60; ++i) world.step();
  EXPECT_LT(power(), run_start_power - 0.05f);
  EXPECT_GT(r.object->transform().position().z - run_start_z, walked * 1.5f);
  EXPECT_TRUE(r.animator->get_bool("Run"));

  input.set_script_axis("Vertical", 0.0f);
  for (int i = 0; i < 3; ++i) world.step();
  EXPECT_FALSE(r.character->Walk);
  EXPECT_FALSE(r.object->get_component<hv::AudioSource>()->enabled());
}

}  // namespace
