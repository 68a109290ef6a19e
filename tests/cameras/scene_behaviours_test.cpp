/*
 * Steps a small world by hand and checks three behaviours by their visible results: a button shown
 * while a body with the right tag is in a trigger zone, a cube moved by raw keys, and an animator
 * fed from smoothed keys. Each fixture builds its objects in SetUp; a test then moves a body or
 * feeds a key, steps the world and reads the outcome. A fed key stays down until it is fed as
 * released, so the order of feeding and stepping decides what counts as a new press.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cameras/foodbtn.hpp"
#include "cameras/kitten_movement.hpp"
#include "cameras/moving_cube.hpp"
#include "cameras/register.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace {

void expect_near(hv::Vec3 actual, hv::Vec3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class SceneBehaviours : public ::testing::Test {
protected:
  void SetUp() override {
    register_cameras_types();
    // The log switch outlives the test's world, so TearDown has to turn it back on for the tests
    // that follow.
    hv::set_log_to_stderr(false);
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  // The world comes before the input, which refers to it: members are destroyed in reverse, so the
  // input goes first.
  hv::World world;
  hv::Input input{world};
};

// A pick-up zone (trigger) with foodbtn, a button, and bodies that walk in and out of it.
class FoodButton : public SceneBehaviours {
protected:
  void SetUp() override {
    SceneBehaviours::SetUp();
    auto& zone = world.create_object("Reach");
    zone.add_component<hv::BoxCollider>().set_trigger(true);
    // The box reaches 1 unit each way from the zone: bodies placed at z 0 or 0.5 are inside, one
    // at z 10 is well outside.
    zone.get_component<hv::BoxCollider>()->set_size({2, 2, 2});
    button = &world.create_object("PickupButton");
    // Hidden from the start, so a visible button can only be the behaviour's doing.
    button->set_active(false);
    zone.add_component<foodbtn>().pickup_btn = button;
  }

  hv::GameObject& body(std::string_view name, std::string_view tag, hv::Vec3 at) {
    auto& go = world.create_object(name);
    go.set_tag(tag);
    go.transform().set_position(at);
    // Without gravity a body stays where the test put it while the frames run.
    go.add_component<hv::Rigidbody>().use_gravity = false;
    go.add_component<hv::SphereCollider>().set_radius(0.2f);
    return go;
  }

  hv::PhysicsWorld physics{world};
  hv::GameObject* button = nullptr;
};

TEST_F(FoodButton, ABananaInReachShowsTheButtonAndLeavingHidesIt) {
  auto& banana = body("Banana", "banana", {0, 0, 10});
  world.step_frames(3);
  EXPECT_FALSE(button->active_self());
  banana.transform().set_position({0, 0, 0});
  world.step_frames(3);
  EXPECT_TRUE(button->active_self());
  banana.transform().set_position({0, 0, 10});
  world.step_frames(3);
  EXPECT_FALSE(button->active_self());
}

TEST_F(FoodButton, StayingInReachShowsTheButtonAgainAfterSomethingHidIt) {
  body("Banana", "banana", {0, 0, 0});
  world.step_frames(3);
  // The banana has not moved, so no new entry can bring the button back; only the continued
  // overlap can.
  button->set_active(false);
  world.step_frames(3);
  EXPECT_TRUE(button->active_self());
}

TEST_F(FoodButton, OtherTagsNeitherShowNorHideTheButton) {
  auto& carrot = body("Carrot", "carrot", {0, 0, 0});
  world.step_frames(3);
  EXPECT_FALSE(button->active_self());
  body("Banana", "banana", {0, 0, 0.5f});
  world.step_frames(3);
  ASSERT_TRUE(button->active_self());
  // The carrot leaves while the banana stays: an exit that ignored the tag would hide the button
  // here.
  carrot.transform().set_position({0, 0, 10});
  world.step_frames(3);
  EXPECT_TRUE(button->active_self());
}

TEST_F(SceneBehaviours, MovingCubeMovesAtItsSpeedWhateverTheDirectionInItsOwnAxes) {
  struct Case {
    const char* name;
    float yaw;
    bool right, forward;
    hv::Vec3 per_second;
  };
  const float d = std::sqrt(2.0f);  // sqrt(2)/2 * 2 along each axis
  // Turned 90 degrees to the right, the cube's own forward is world +x and its own right is world
  // -z, so both keys together give (d, 0, -d).
  const Case cases[] = {
      {"diagonal", 0.0f, true, true, {d, 0, d}},
      {"straight", 0.0f, false, true, {0, 0, 2}},
      {"diagonal while turned right", 90.0f, true, true, {d, 0, -d}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world and input for each case, so no held key or travelled distance carries over
    // from the one before.
    hv::World w;
    hv::Input keys(w);
    auto& cube = w.create_object("Cube");
    cube.transform().set_euler_angles({0, c.yaw, 0});
    cube.add_component<MovingCube>().speed = 2.0f;
    // Stepped before any key is down, so the start is over when the measured frame begins.
    w.step();  // starts
    keys.feed_key(hv::Key::d, c.right);
    keys.feed_key(hv::Key::w, c.forward);
    // Raw axes: full speed from the first frame, no ramp.
    w.step(1.0f / 60.0f);
    const hv::Vec3 first = cube.transform().position();
    expect_near(first, c.per_second * w.time().delta_time());
    // 59 more frames, measured from the first one's end: at speed 2 that is 2 * 59/60, about 1.967
    // units, or about 1.39 along each axis on the diagonal.
    for (int i = 0; i < 59; ++i) w.step(1.0f / 60.0f);
    const hv::Vec3 travelled = cube.transform().position() - first;
    expect_near(travelled, c.per_second * (59.0f / 60.0f), 1e-3f);
    EXPECT_NEAR(glm::length(travelled) / (59.0f / 60.0f), 2.0f, 1e-3f) << "its speed, whichever way it goes";
    EXPECT_NEAR(travelled.y, 0.0f, 1e-6f) << "it stays on its plane";
  }
}

class KittenMovement : public SceneBehaviours {
protected:
  void SetUp() override {
    SceneBehaviours::SetUp();
    auto controller = std::make_unique<hv::AnimatorController>();
    std::string error;
    // An empty text means the controller was read; the text is kept in error so that a failure can
    // print it.
    ASSERT_TRUE((error = hv::AnimatorController::from_json(
        hv::Json::parse(R"({"format": 1, "name": "Kitten",
          "parameters": [{"name": "Speed", "type": "float"}, {"name": "Direction", "type": "float"},
                         {"name": "Jump", "type": "trigger"}],
          "layers": [{"name": "Base", "states": [{"name": "Move", "loop": true}]}]})"),
        *controller).text()).empty())
        << error;
    // The world takes over the controller, so from here on the test holds only a reference to it.
    auto& asset = static_cast<hv::AnimatorController&>(world.add_asset(std::move(controller)));
    auto& kitten = world.create_object("Kitten");
    animator = &kitten.add_component<hv::Animator>();
    animator->controller = &asset;
    movement = &kitten.add_component<kittenMovement>();
    // The first step runs the movement's start, which needs the animator already on the object.
    world.step();
  }

  hv::Animator* animator = nullptr;
  kittenMovement* movement = nullptr;
};

TEST_F(KittenMovement, StartTakesTheControllerOnItsObject) { EXPECT_EQ(movement->animation.get(), animator); }

TEST_F(KittenMovement, FeedsTheSmoothedAxesIntoSpeedAndDirection) {
  input.feed_key(hv::Key::w, true);
  input.feed_key(hv::Key::a, true);
  world.step();
  // At 60 frames a second one frame is worth 0.05, and the a key pulls its axis the negative way.
  const float one_frame = 3.0f / 60.0f;  // keys ramp at 3 units per second
  EXPECT_NEAR(movement->vertical, one_frame, 1e-5f);
  EXPECT_NEAR(movement->horizontal, -one_frame, 1e-5f);
  EXPECT_FLOAT_EQ(animator->get_float("Speed"), movement->vertical);
  EXPECT_FLOAT_EQ(animator->get_float("Direction"), movement->horizontal);
}

TEST_F(KittenMovement, JumpIsSetOncePerPressNotWhileHeld) {
  input.feed_key(hv::Key::space, true);
  world.step();
  EXPECT_TRUE(animator->get_trigger("Jump"));
  // Cleared by hand because this controller has no transition that would use the trigger up; if it
  // shows again, the behaviour set it again.
  animator->reset_trigger("Jump");
  world.step_frames(3);  // still held
  EXPECT_FALSE(animator->get_trigger("Jump"));
  input.feed_key(hv::Key::space, false);
  // The release needs a frame of its own, otherwise the next press would look like the same key
  // still held.
  world.step();
  input.feed_key(hv::Key::space, true);
  world.step();
  EXPECT_TRUE(animator->get_trigger("Jump"));
}

}  // namespace
