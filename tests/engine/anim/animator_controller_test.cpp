// Controller files: the authored rabbit controller, and documents that must be refused with the
// JSON path of their problem.

#include <cstdlib>
#include <filesystem>

#include "anim_fixture.hpp"
#include "support/process.hpp"

namespace anim_test {
namespace {

using test_support::source_dir;

// Checks controller documents from two sides: the rabbit controller kept with the scenes must load
// and behave as its tests expect, and faulty documents must be refused with a message that leads
// to the fault. The fixture loads the rabbit file, hands the asset to the world and gives an
// animator that controller, so its tests only set parameters, step and read states. The parse test
// starts from one valid document and patches a single fault into a copy for each case. The last
// test covers faults that come before any document exists, a file that isn't there and text that
// isn't JSON.
class RabbitController : public AnimTest {
protected:
  void SetUp() override {
    AnimTest::SetUp();
    auto made = std::make_unique<hv::AnimatorController>();
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so no test gets to use the two
    // pointers while they are null.
    ASSERT_TRUE((error = hv::load_animator_controller(source_dir() / "scenes/controllers/rabbit.controller.json", *made).text()).empty())
        << error;
    // The world takes ownership and hands back a reference to the general asset type, hence the
    // cast. The raw pointer stays good as long as the world does.
    rabbit = &static_cast<hv::AnimatorController&>(world.add_asset(std::move(made)));
    auto& object = world.create_object("Rabbit");
    animator = &object.add_component<hv::Animator>();
    animator->controller = rabbit;
  }

  // Both pointers refer to things the world owns, and they are set once SetUp has loaded the file.
  hv::AnimatorController* rabbit = nullptr;
  hv::Animator* animator = nullptr;
};

TEST_F(RabbitController, HasTheLocomotionParametersAndStartsGrounded) {
  struct Expected {
    std::string_view name;
    hv::AnimatorParameterType type;
  };
  const Expected parameters[] = {
      {"Forward", hv::AnimatorParameterType::floating}, {"Turn", hv::AnimatorParameterType::floating},
      {"Jump", hv::AnimatorParameterType::floating},    {"JumpLeg", hv::AnimatorParameterType::floating},
      {"Crouch", hv::AnimatorParameterType::boolean},   {"OnGround", hv::AnimatorParameterType::boolean},
  };
  for (const Expected& e : parameters) {
    int index = rabbit->find_parameter(e.name);
    // Must be fatal: a missing parameter gives a negative index, which the cast below would turn
    // into a huge one.
    ASSERT_GE(index, 0) << e.name;
    EXPECT_EQ(rabbit->parameters[static_cast<std::size_t>(index)].type, e.type) << e.name;
  }
  EXPECT_EQ(rabbit->name(), "Rabbit");
  // The starting state can be read before the first step.
  EXPECT_EQ(animator->current_state_name(0), "Grounded");
  // The default has to be true, or the rabbit would start to fall on its first step.
  EXPECT_TRUE(animator->get_bool("OnGround"));
}

TEST_F(RabbitController, GroundedMovesThreeUnitsPerSecondAtFullForward) {
  animator->set_float("Forward", 1.0f);
  // One step at full forward moves 3 * 0.0625 = 0.1875 units.
  world.step(k_dt);
  EXPECT_FLOAT_EQ(animator->delta_position().z, 3.0f * k_dt);
  animator->set_float("Forward", 0.5f);
  run(1.0f);
  // The earlier step's 0.1875 plus one second at half of 3 units per second gives 1.6875. The
  // tolerance allows for rounding over the seventeen steps added up here.
  EXPECT_NEAR(animator->transform().position().z, 3.0f * k_dt + 1.5f, 1e-4f);
}

TEST_F(RabbitController, LeavingTheGroundCrossFadesToAirborneAndLandingComesBack) {
  animator->set_bool("OnGround", false);
  // The step that sees the change starts the fade but can't finish it, so Grounded is still the
  // current state and Airborne the next one.
  world.step(k_dt);
  EXPECT_TRUE(animator->is_in_transition(0));
  EXPECT_EQ(animator->next_state_name(0), "Airborne");
  // Airborne becomes current when the fade ends, so the fade has to fit in the five steps since
  // the change, 0.3125 s.
  run(0.25f);
  EXPECT_EQ(animator->current_state_name(0), "Airborne");
  animator->set_bool("OnGround", true);
  // Landing must fire and complete its fade within these four steps, and so must crouching below.
  // Longer fades in the rabbit controller, above 0.25 s, would fail here.
  run(0.25f);
  EXPECT_EQ(animator->current_state_name(0), "Grounded");
  animator->set_bool("Crouch", true);
  run(0.25f);
  EXPECT_EQ(animator->current_state_name(0), "Crouching");
}

// Each case breaks one thing in a valid document (a JSON Patch) and names the error it must give.
TEST(AnimatorControllerParse, RejectsBadDocumentsNamingTheJsonPath) {
  // The patches address this document by position: parameters 0 to 3 are OnGround, Forward, Hit
  // and Mode, and states 0 to 2 are Idle, Hurt and Fall. Reordering either list, or adding an
  // entry in the middle, changes what the cases break.
  const hv::Json valid = hv::Json::parse(R"({
    "format": 1, "name": "Test",
    "parameters": [{"name": "OnGround", "type": "bool", "default": true},
                   {"name": "Forward", "type": "float"},
                   {"name": "Hit", "type": "trigger"},
                   {"name": "Mode", "type": "int"}],
    "layers": [{"name": "Base", "default_state": "Idle", "states": [
      {"name": "Idle", "length": 1, "loop": true,
       "root_motion": {"forward_speed": 2, "scale_parameter": "Forward"},
       "transitions": [{"to": "Hurt", "conditions": [{"parameter": "Hit", "mode": "trigger"}]}]},
      {"name": "Hurt", "length": 0.5, "transitions": [{"to": "Idle", "has_exit_time": true, "exit_time": 1}]},
      {"name": "Fall", "transitions": [{"to": "Idle", "conditions": [{"parameter": "OnGround", "mode": "true"}]}]}
    ], "any_state_transitions": [{"to": "Fall", "conditions": [{"parameter": "OnGround", "mode": "false"}]}]}]
  })");
  struct Case {
    // A JSON Patch with one operation, applied to a copy of the valid document.
    const char* patch;
    // How the message must begin: the JSON path of the fault, then the reason.
    const char* error;
  };
  // Misspelt or misplaced keys are errors rather than being ignored, such as "lenght" or a
  // threshold on a trigger. Two cases look alike but differ: "greater" is a real mode that doesn't
  // suit a bool, while "yes" is no mode at all, so the message lists the choices. With
  // has_exit_time set to false, Hurt's transition has neither conditions nor an exit time; no
  // single key is to blame, so the path stops at the transition itself.
  const Case cases[] = {
      {R"([{"op": "replace", "path": "/format", "value": 2}])", "/format: expected format 1"},
      {R"([{"op": "remove", "path": "/format"}])", "/format: expected format 1"},
      {R"([{"op": "add", "path": "/version", "value": 1}])", "/version: unknown key"},
      {R"([{"op": "remove", "path": "/layers"}])", "/layers: missing"},
      {R"([{"op": "replace", "path": "/layers", "value": []}])", "/layers: a controller needs at least one layer"},
      {R"([{"op": "replace", "path": "/parameters/1/type", "value": "double"}])",
       "/parameters/1/type: expected one of bool, float, int, trigger"},
      {R"([{"op": "replace", "path": "/parameters/1/name", "value": "OnGround"}])",
       "/parameters/1/name: a second parameter named \"OnGround\""},
      {R"([{"op": "add", "path": "/parameters/1/default", "value": "fast"}])", "/parameters/1/default: expected a number"},
      {R"([{"op": "add", "path": "/parameters/3/default", "value": 1.5}])", "/parameters/3/default: expected an integer"},
      {R"([{"op": "replace", "path": "/parameters/0/name", "value": ""}])", "/parameters/0/name: must not be empty"},
      {R"([{"op": "replace", "path": "/layers/0/default_state", "value": "Sleep"}])",
       "/layers/0/default_state: unknown state \"Sleep\""},
      {R"([{"op": "replace", "path": "/layers/0/states", "value": []}])", "/layers/0/states: a layer needs at least one state"},
      {R"([{"op": "replace", "path": "/layers/0/states/1/name", "value": "Idle"}])",
       "/layers/0/states/1/name: a second state named \"Idle\""},
      {R"([{"op": "add", "path": "/layers/0/states/0/lenght", "value": 2}])", "/layers/0/states/0/lenght: unknown key"},
      {R"([{"op": "replace", "path": "/layers/0/states/1/length", "value": 0}])",
       "/layers/0/states/1/length: must be greater than 0"},
      {R"([{"op": "replace", "path": "/layers/0/states/0/loop", "value": 1}])", "/layers/0/states/0/loop: expected a bool"},
      {R"([{"op": "replace", "path": "/layers/0/states/0/root_motion/scale_parameter", "value": "OnGround"}])",
       "/layers/0/states/0/root_motion/scale_parameter: parameter \"OnGround\" is a bool, expected a float"},
      {R"([{"op": "add", "path": "/layers/0/states/0/speed_parameter", "value": "Speed"}])",
       "/layers/0/states/0/speed_parameter: unknown parameter \"Speed\""},
      {R"([{"op": "replace", "path": "/layers/0/states/0/transitions/0/to", "value": "Nowhere"}])",
       "/layers/0/states/0/transitions/0/to: unknown state \"Nowhere\""},
      {R"([{"op": "replace", "path": "/layers/0/states/2/transitions/0/conditions/0/parameter", "value": "Jump"}])",
       "/layers/0/states/2/transitions/0/conditions/0/parameter: unknown parameter \"Jump\""},
      {R"([{"op": "replace", "path": "/layers/0/states/2/transitions/0/conditions/0/mode", "value": "greater"}])",
       "/layers/0/states/2/transitions/0/conditions/0/mode: mode \"greater\" does not apply to \"OnGround\", which is a bool"},
      {R"([{"op": "replace", "path": "/layers/0/states/2/transitions/0/conditions/0/mode", "value": "yes"}])",
       "/layers/0/states/2/transitions/0/conditions/0/mode: expected one of true, false"},
      {R"([{"op": "replace", "path": "/layers/0/states/2/transitions/0/conditions/0",
            "value": {"parameter": "Forward", "mode": "greater"}}])",
       "/layers/0/states/2/transitions/0/conditions/0/threshold: missing"},
      {R"([{"op": "replace", "path": "/layers/0/states/2/transitions/0/conditions/0",
            "value": {"parameter": "Mode", "mode": "equals", "threshold": 1.5}}])",
       "/layers/0/states/2/transitions/0/conditions/0/threshold: expected an integer"},
      {R"([{"op": "add", "path": "/layers/0/states/0/transitions/0/conditions/0/threshold", "value": 1}])",
       "/layers/0/states/0/transitions/0/conditions/0/threshold: mode \"trigger\" takes no threshold"},
      {R"([{"op": "replace", "path": "/layers/0/states/1/transitions/0/has_exit_time", "value": false}])",
       "/layers/0/states/1/transitions/0: a transition needs conditions or an exit time"},
      {R"([{"op": "add", "path": "/layers/0/states/1/transitions/0/duration", "value": -0.1}])",
       "/layers/0/states/1/transitions/0/duration: must be at least 0"},
      {R"([{"op": "add", "path": "/layers/0/states/1/transitions/0/can_transition_to_self", "value": true}])",
       "/layers/0/states/1/transitions/0/can_transition_to_self: unknown key"},
      {R"([{"op": "replace", "path": "/layers/0/any_state_transitions/0/to", "value": "Swim"}])",
       "/layers/0/any_state_transitions/0/to: unknown state \"Swim\""},
  };
  hv::AnimatorController accepted;
  std::string error;
  // The unpatched document must pass first. If it were refused, the cases below could fail for
  // that reason and say nothing about their own fault.
  ASSERT_TRUE((error = hv::AnimatorController::from_json(valid, accepted).text()).empty()) << error;
  for (const Case& c : cases) {
    // The patch yields a new document and leaves the valid one as it was, so faults don't pile up
    // from case to case.
    hv::Json broken = valid.patch(hv::Json::parse(c.patch));
    // A new controller for each case, so that empty layers afterwards show what this parse did and
    // not what an earlier one left.
    hv::AnimatorController controller;
    EXPECT_FALSE((error = hv::AnimatorController::from_json(broken, controller).text()).empty()) << c.patch;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwanted: " << c.error;
    // This holds even for the fault in any_state_transitions, where the layer's states themselves
    // are all valid.
    EXPECT_TRUE(controller.layers.empty()) << "a refused document leaves nothing half-read";
  }
}

TEST(AnimatorControllerFile, NamesAMissingFileAndBrokenJson) {
  test_support::TempDir dir;
  // The text breaks off inside the layers array, so it fails as JSON before any rule about
  // controllers can apply.
  test_support::write_file(dir / "broken.controller.json", R"({"format": 1, "layers": [)");
  hv::AnimatorController controller;
  std::string error;
  EXPECT_FALSE((error = hv::load_animator_controller(dir / "missing.controller.json", controller).text()).empty());
  // Searched for anywhere in the message, since the text around it may name the path, which
  // differs from run to run.
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  EXPECT_FALSE((error = hv::load_animator_controller(dir / "broken.controller.json", controller).text()).empty());
  EXPECT_NE(error.find("invalid JSON"), std::string::npos) << error;
}

}  // namespace
}  // namespace anim_test
