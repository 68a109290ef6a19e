// Death: the live body switched off, a ragdoll copy in its exact pose that falls and goes after 10 s.

#include <gtest/gtest.h>

#include "rabbit_fixture.hpp"

namespace {

using hv::Vec3;

// Checks each axis on its own, so a failure names the axis. The tolerance absorbs the rounding
// from composing parent and local transforms.
void expect_near(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The angle is in degrees, so the two may differ by at most a hundredth of a degree.
void expect_same_rotation(hv::Quat a, hv::Quat b) { EXPECT_LT(hv::quat_angle(a, b), 0.01f); }

class Ragdoll : public rabbit_test::RabbitWorld {
protected:
  // Builds, as a scene load does: the ragdoll template "RabbitRagdoll" and the live actor.
  // The live model: Body (with Paw) and Head (with Ear). The template: Body (with Paw) and Skull
  // (with Ear): its head bone is named differently, so it cannot take the live pose.
  void build(bool with_template = true, bool physical = false) {
    // Everything down to commit_staging is built in one staging, so the template is registered and
    // the death list filled before the scene is committed.
    world.begin_staging();
    if (physical) ground();
    if (with_template) {
      hv::GameObject& t = spawn("RabbitRagdoll");
      hv::GameObject& body = bone(t, "Body", {0.0f, 0.4f, 0.0f}, physical);
      bone(body, "Paw", {0.0f, -0.2f, 0.3f}, physical);
      hv::GameObject& skull = bone(t, "Skull", {0.0f, 0.9f, 0.2f}, physical);
      bone(skull, "Ear", {0.2f, 0.1f, 0.0f}, physical);
      if (physical) {
        // The hinge ties the skull to the body, two separate rigid bodies, at a point 0.2 below
        // the skull's own origin.
        auto& neck = skull.add_component<hv::HingeJoint>();
        neck.connected_body = body.get_component<hv::Rigidbody>();
        neck.anchor = {0.0f, -0.2f, 0.0f};
      }
      world.make_template(t);
    }
    // The root is moved and turned, and the body and paw are tilted about different axes, so a
    // copy that skipped a level or mixed local with world space would miss the expected pose.
    actor = &spawn("Snake", {3.0f, 2.0f, 2.0f});
    actor->transform().set_rotation(hv::angle_axis(30.0f, hv::k_up));
    // The template's body sits at 0.4, so one left unposed would be 0.1 too low, far outside the
    // tolerance.
    live_body = &local(*actor, "Body", {0.0f, 0.5f, 0.0f});
    live_body->transform().set_local_rotation(hv::angle_axis(20.0f, hv::k_right));
    live_paw = &local(*live_body, "Paw", {0.1f, -0.3f, 0.2f});
    live_paw->transform().set_local_rotation(hv::angle_axis(-40.0f, hv::k_forward));
    hv::GameObject& head = local(*actor, "Head", {0.0f, 1.0f, 0.3f});
    local(head, "Ear", {0.1f, 0.2f, 0.0f});
    death = &actor->add_component<DamageManager>();
    // One entry makes 0 the only valid index. Without the template the list stays empty and even 0
    // is out of range.
    if (with_template) death->deadbody.emplace_back(world.find_template("RabbitRagdoll"));
    world.commit_staging(1, "test");
  }

  hv::GameObject& local(hv::GameObject& parent, std::string_view name, Vec3 local_position) {
    hv::GameObject& o = world.create_object(name, &parent.transform());
    o.transform().set_local_position(local_position);
    return o;
  }
  hv::GameObject& bone(hv::GameObject& parent, std::string_view name, Vec3 local_position, bool physical) {
    hv::GameObject& o = local(parent, name, local_position);
    // Without physics the bones are bare transforms, and nothing but the pose copy moves them.
    if (physical) {
      box_collider(o, hv::Vec3(0.2f));
      o.add_component<hv::Rigidbody>();
    }
    return o;
  }

  // The live ragdoll copies in the scene.
  std::vector<hv::GameObject*> ragdolls() const {
    std::vector<hv::GameObject*> out;
    // The copy is recognised by keeping the template's name at the scene root. The template shares
    // that name but must not be counted: the tests expect an empty list before any death.
    for (hv::GameObject* o : world.objects())
      if (o->alive() && o->name() == "RabbitRagdoll" && o->transform().parent() == nullptr) out.push_back(o);
    return out;
  }

  hv::GameObject* actor = nullptr;
  hv::GameObject* live_body = nullptr;
  hv::GameObject* live_paw = nullptr;
  DamageManager* death = nullptr;
};

TEST_F(Ragdoll, AnIndexOutsideTheListChangesNothing) {
  build(false);
  death->Dead(0);
  EXPECT_TRUE(actor->active_self());
  EXPECT_TRUE(ragdolls().empty());

  // A second build in the same world repoints actor and death, so the checks below concern the new
  // actor.
  build(true);
  // One below the range, one just past the single entry, and one far beyond it.
  for (int index : {-1, 1, 7}) death->Dead(index);
  EXPECT_TRUE(actor->active_self());
  EXPECT_TRUE(ragdolls().empty());
}

TEST_F(Ragdoll, TheCopyTakesTheLivePoseBoneForBoneAndARenamedBoneKeepsItsOwn) {
  build();
  death->Dead(0);
  auto copies = ragdolls();
  ASSERT_EQ(copies.size(), 1u);
  hv::Transform& copy = copies[0]->transform();

  // No step runs between the death and these checks, so physics and timers cannot have altered the
  // pose.
  expect_near(copy.position(), actor->transform().position());
  expect_same_rotation(copy.rotation(), actor->transform().rotation());
  hv::Transform* body = copy.find("Body");
  ASSERT_NE(body, nullptr);
  expect_near(body->position(), live_body->transform().position());
  expect_same_rotation(body->rotation(), live_body->transform().rotation());
  hv::Transform* paw = body->find("Paw");
  ASSERT_NE(paw, nullptr);
  expect_near(paw->position(), live_paw->transform().position());
  expect_same_rotation(paw->rotation(), live_paw->transform().rotation());

  // No live "Skull": it and its child stay where the template put them.
  hv::Transform* skull = copy.find("Skull");
  ASSERT_NE(skull, nullptr);
  expect_near(skull->local_position(), {0.0f, 0.9f, 0.2f});
  expect_same_rotation(skull->local_rotation(), hv::k_identity);
  // The live head also has an "Ear", at (0.1, 0.2, 0). Keeping the template's offset shows that
  // bones are matched under their own parent, not by name across the whole model.
  expect_near(skull->find("Ear")->local_position(), {0.2f, 0.1f, 0.0f});
}

TEST_F(Ragdoll, TheCopyGoesAfterTenSecondsAndTheLiveBodyStaysInactive) {
  build();
  hv::Ref<hv::GameObject> live = actor;
  death->Dead(0);
  ASSERT_EQ(ragdolls().size(), 1u);
  // A Ref reads as null once its object is destroyed, which a raw pointer could not show.
  hv::Ref<hv::GameObject> copy = ragdolls()[0];
  EXPECT_FALSE(actor->active_self());

  const double died = world.time().time();
  while (world.time().time() < died + 9.9) world.step();
  // The checks at 9.9 and 10.05 s bracket the ten seconds and leave room for whole frames.
  EXPECT_FALSE(copy.is_null());
  while (world.time().time() < died + 10.05) world.step();
  EXPECT_TRUE(copy.is_null());
  ASSERT_FALSE(live.is_null());
  EXPECT_FALSE(live->active_self());
}

TEST_F(Ragdoll, TwoCallsMakeTwoRagdollsAndLeaveTheBodyInactive) {
  build();
  death->Dead(0);
  // This call reaches an actor that is already inactive and must still make a copy.
  death->Dead(0);
  EXPECT_EQ(ragdolls().size(), 2u);
  EXPECT_FALSE(actor->active_self());
}

TEST_F(Ragdoll, TheDeadBodyFallsUnderPhysicsFromTheLivePose) {
  build(true, true);
  const Vec3 live_body_position = live_body->transform().position();
  death->Dead(0);
  hv::Transform& copy = ragdolls()[0]->transform();
  hv::Transform& body = *copy.find("Body");
  expect_near(body.position(), live_body_position);

  fixed_steps(25);
  // The body starts at 2 + 0.5 = 2.5. Twenty-five steps of 0.02 s are half a second, about 1.2
  // units of free fall, so asking for 0.5 leaves a wide margin.
  EXPECT_LT(body.position().y, live_body_position.y - 0.5f);
  EXPECT_GT(body.position().y, 0.0f);  // on the ground, not through it
  // The joined head fell with it rather than staying in the air.
  EXPECT_LT(copy.find("Skull")->position().y, 2.0f + 0.9f - 0.5f);
}

}  // namespace
