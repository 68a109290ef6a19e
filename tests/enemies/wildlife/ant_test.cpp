/*
 * Feeds key presses to an Ant and checks what they do to its animator bools and to the look of its
 * mesh. The fixture builds a world with one ant, whose controller defines the bools and whose
 * material list has two entries. A test presses keys through hold(), steps the world so the ant
 * can react, then reads the animator or the renderer back. A key stays down until it is fed as
 * released, so a press lasts as many frames as are stepped in between. Timing rests on the world's
 * step: half a second is 30 frames.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "enemies/wildlife/ant.hpp"
#include "enemies/wildlife/register.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/anim/register.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace {

// Serves both as the controller's parameter list and as the set of bools the first test presets,
// so a name added here reaches both.
const char* const k_parameters[] = {"idle", "walk", "run", "eat", "turnleft", "turnright", "attack", "hit", "die", "launch"};

// An ant with its controller (all ten bools), a mesh part and two materials.
class AntModel : public ::testing::Test {
protected:
  // Types are registered before the first component is created. The closing step spends the ant's
  // first frame with no key down, after its mesh, materials and controller are in place.
  void SetUp() override {
    hv::set_log_to_stderr(false);
    hv::register_anim_types();
    register_wildlife_types();
    hv::Json parameters = hv::Json::array();
    for (const char* name : k_parameters) parameters.push_back({{"name", name}, {"type", "bool"}});
    hv::Json file = {{"format", 1},
                     {"name", "Ant"},
                     {"parameters", parameters},
                     {"layers", hv::Json::array({{{"name", "Base"}, {"states", hv::Json::array({{{"name", "Idle"}}})}}})}};
    auto controller = std::make_unique<hv::AnimatorController>();
    std::string error;
    // An empty error text means the controller was read. A failed assertion in SetUp keeps the
    // test body from running, so no test meets a half-built ant.
    ASSERT_TRUE((error = hv::AnimatorController::from_json(file, *controller).text()).empty()) << error;
    auto& asset = static_cast<hv::AnimatorController&>(world.add_asset(std::move(controller)));
    for (const char* name : {"AntRed", "AntBlack"}) {
      auto m = std::make_unique<hv::Material>();
      m->set_name(name);
      // The world takes over the asset and a plain pointer is kept for comparisons. Index 0 is
      // AntRed and index 1 AntBlack, the order in which alpha1 and alpha2 pick them.
      materials.push_back(&static_cast<hv::Material&>(world.add_asset(std::move(m))));
    }

    auto& root = world.create_object("Ant");
    animator = &root.add_component<hv::Animator>();
    animator->controller = &asset;
    body = &world.create_object("Body", &root.transform());
    renderer = &body->add_component<hv::MeshRenderer>();
    ant = &root.add_component<Ant>();
    ant->mesh = body;
    for (hv::Material* m : materials) ant->materials.emplace_back(m);
    world.step();
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  void hold(std::initializer_list<hv::Key> keys, bool down = true) {
    for (hv::Key k : keys) input.feed_key(k, down);
  }
  std::map<std::string, bool> bools() const {
    std::map<std::string, bool> out;
    for (const char* name : k_parameters) out[name] = animator->get_bool(name);
    return out;
  }

  // Declared before input and animation, so it is destroyed after them; both are built on it.
  hv::World world;
  hv::Input input{world};
  hv::AnimationSystem animation{world};
  std::vector<hv::Material*> materials;
  hv::Animator* animator = nullptr;
  hv::GameObject* body = nullptr;
  hv::MeshRenderer* renderer = nullptr;
  Ant* ant = nullptr;
};

TEST_F(AntModel, EachKeySetsItsAnimationAndClearsItsRivals) {
  struct Case {
    hv::Key key;
    const char* on;
    std::vector<const char*> off;
  };
  const Case cases[] = {
      {hv::Key::s, "idle", {"walk", "run", "eat"}},
      {hv::Key::w, "walk", {"idle", "run", "eat"}},
      {hv::Key::r, "run", {"walk", "idle", "eat"}},
      {hv::Key::a, "turnleft", {"turnright", "walk", "idle", "run", "eat"}},
      {hv::Key::d, "turnright", {"turnleft", "walk", "idle", "run", "eat"}},
      {hv::Key::f, "attack", {"idle", "run", "walk"}},
      {hv::Key::keypad1, "hit", {"idle", "run", "walk"}},
      {hv::Key::keypad0, "die", {"idle"}},
      {hv::Key::e, "eat", {"idle", "walk", "run"}},
      {hv::Key::g, "launch", {"idle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on);
    // Every other bool starts true and the expected one false, so a pass needs the key to switch
    // its own on and the listed rivals off. For f, attack goes from false to true while idle, run
    // and walk drop.
    for (const char* name : k_parameters) animator->set_bool(name, std::string_view(name) != c.on);
    hold({c.key});
    world.step();
    hold({c.key}, false);
    EXPECT_TRUE(animator->get_bool(c.on));
    for (const char* name : c.off) EXPECT_FALSE(animator->get_bool(name)) << name;
    world.step_frames(40);  // let any reset run out before the next case
  }
}

// Each of the two keys clears the other's bool, so with both down in one frame the one handled
// last wins. That is d, which also follows a in the cases above.
TEST_F(AntModel, AAndDTogetherEndTurningRightByTableOrder) {
  hold({hv::Key::a, hv::Key::d});
  world.step();
  EXPECT_TRUE(animator->get_bool("turnright"));
  EXPECT_FALSE(animator->get_bool("turnleft"));
}

// With f down in frames 1 to 10, the reset from frame 1 falls due 30 frames later, in frame 31.
// After 10 + 20 = 30 frames attack is still on; one more step swaps it for idle, while the resets
// from frames 2 to 10 are still to come.
TEST_F(AntModel, AOneShotFallsBackToIdleHalfASecondAfterItsFirstReset) {
  hold({hv::Key::f});
  world.step_frames(10);  // a reset starts in each of these frames
  hold({hv::Key::f}, false);
  world.step_frames(20);  // 0.5 s after the first frame, its reset has not fired yet
  EXPECT_TRUE(animator->get_bool("attack"));
  EXPECT_FALSE(animator->get_bool("idle"));
  world.step();
  EXPECT_FALSE(animator->get_bool("attack"));
  EXPECT_TRUE(animator->get_bool("idle"));
  for (const char* name : {"turnleft", "turnright", "walk", "hit", "launch"}) EXPECT_FALSE(animator->get_bool(name));
}

// Taps the other nine keys for one frame each, then waits 60 frames, twice the half-second delay,
// so a reset started by any of those taps has had time to fire.
TEST_F(AntModel, KeypadZeroSetsDieAndNothingClearsIt) {
  hold({hv::Key::keypad0});
  world.step();
  hold({hv::Key::keypad0}, false);
  for (hv::Key k : {hv::Key::s, hv::Key::w, hv::Key::r, hv::Key::a, hv::Key::d, hv::Key::f, hv::Key::keypad1,
                    hv::Key::e, hv::Key::g}) {
    hold({k});
    world.step();
    hold({k}, false);
  }
  world.step_frames(60);
  EXPECT_TRUE(animator->get_bool("die"));
}

TEST_F(AntModel, DigitKeysSwapTheMeshMaterial) {
  hold({hv::Key::alpha2});
  world.step();
  EXPECT_EQ(renderer->material(), materials[1]);
  // Released first, so only alpha1 is down in the next frame and the result doesn't depend on
  // which digit is handled last.
  hold({hv::Key::alpha2}, false);
  hold({hv::Key::alpha1});
  world.step();
  EXPECT_EQ(renderer->material(), materials[0]);
}

// The two colours differ, so each comparison can tell which material was applied. For a skinned
// renderer the check is on its own color, not on its material.
TEST_F(AntModel, DigitKeysTintASkinnedModelWithTheMaterialsColour) {
  materials[0]->color = hv::Vec4(1.0f, 0.85f, 0.8f, 1.0f);
  materials[1]->color = hv::Vec4(0.3f, 0.28f, 0.28f, 1.0f);
  auto& skin = world.create_object("Skin", &ant->transform()).add_component<hv::SkinnedMeshRenderer>();
  ant->mesh = &skin.game_object();
  hold({hv::Key::alpha2});
  world.step();
  EXPECT_EQ(skin.color, materials[1]->color);
  hold({hv::Key::alpha2}, false);
  hold({hv::Key::alpha1});
  world.step();
  EXPECT_EQ(skin.color, materials[0]->color);
}

TEST_F(AntModel, ASecondDigitWithOneMaterialWarnsAndChangesNothing) {
  hv::LogCapture log;
  // Leaves index 1 out of range, which is the entry alpha2 asks for. The key is then held for
  // three frames, so a warning repeated in each frame would fail the count of one.
  ant->materials.resize(1);
  renderer->set_material(materials[0]);
  hold({hv::Key::alpha2});
  world.step_frames(3);
  EXPECT_EQ(renderer->material(), materials[0]);
  int warnings = 0;
  for (const auto& line : log.lines()) warnings += line.message.find("materials") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
