// Animation components as a scene file sets them up: a controller asset read from its own file and
// named by an animator, and a clip player with its clips.

#include "anim_fixture.hpp"
#include "engine/core/game_object.hpp"
#include "engine/scene/scene_loader.hpp"
#include "support/process.hpp"

namespace anim_test {
namespace {

// Writes a small scene to a temporary directory, loads it through the scene loader and checks that
// its animation components come up working. A test first writes the controller file that the
// scene's asset entry points to, then calls load, which writes the build list and the scene and
// loads the scene at index 0. After that the components are looked up by object name and stepped.
class AnimScene : public AnimTest {
protected:
  void SetUp() override {
    AnimTest::SetUp();
    // Ties the class string in the scene's asset entry to the function that reads such a file.
    hv::register_asset_loader("AnimatorController", hv::load_animator_controller);
  }

  // Returns true when loading left no error text; otherwise `error` holds the message. The
  // controller file must be on disk before the call, because loading the scene reads it.
  bool load(const std::string& scene, std::string& error) {
    test_support::write_file(dir / "scenes/build.json", R"({"format": 1, "scenes": ["scene.json"]})");
    test_support::write_file(dir / "scenes/scene.json", scene);
    world.set_scene_source(std::make_unique<hv::SceneLoader>(dir.path() / "scenes"));
    return (error = world.load_scene_now(0).text()).empty();
  }

  test_support::TempDir dir;
};

constexpr const char* k_scene = R"({"format": 1, "name": "scene",
  "assets": [{"class": "AnimatorController", "name": "Walker", "file": "controllers/walker.controller.json"}],
  "objects": [
    {"name": "Ant", "components": [{"class": "Animator", "fields": {"controller": "Walker", "speed": 2}}]},
    {"name": "Critter", "components": [{"class": "Animation", "fields": {
      "default_clip": "move", "clips": [{"name": "move", "length": 0.5, "wrap": "Loop"}, {"name": "die", "length": 1}]}}]}
  ]})";

TEST_F(AnimScene, AnimatorsNameTheirControllerAssetAndClipPlayersStartTheirDefaultClip) {
  test_support::write_file(dir / "scenes/controllers/walker.controller.json", R"({"format": 1, "name": "Walker",
    "parameters": [{"name": "walk", "type": "bool"}],
    "layers": [{"states": [{"name": "idle", "loop": true, "transitions": [{"to": "walk",
      "conditions": [{"parameter": "walk", "mode": "true"}]}]}, {"name": "walk", "loop": true,
      "root_motion": {"forward_speed": 1}}]}]})");
  std::string error;
  ASSERT_TRUE(load(k_scene, error)) << error;

  auto* ant = world.find("Ant")->get_component<hv::Animator>();
  ASSERT_NE(ant, nullptr);
  ASSERT_NE(ant->controller.get(), nullptr);
  EXPECT_EQ(ant->controller->name(), "Walker");
  ant->set_bool("walk", true);
  // Idle to walk has no duration, so one step both switches and moves: forward speed 1 times
  // playback speed 2 times 0.0625 s gives z = 0.125.
  world.step(k_dt);
  EXPECT_EQ(ant->current_state_name(0), "walk");
  EXPECT_FLOAT_EQ(ant->transform().position().z, 2.0f * k_dt) << "the scene's playback speed applies";

  auto* critter = world.find("Critter")->get_component<hv::Animation>();
  ASSERT_NE(critter, nullptr);
  EXPECT_TRUE(critter->is_playing("move"));
  // Playback began with the load, so the one step above is the clip's whole time.
  EXPECT_FLOAT_EQ(critter->clip_time("move"), k_dt);
}

TEST_F(AnimScene, ABadControllerFileStopsTheSceneWithTheFileAndJsonPath) {
  // Idle is the one state here, so its transition to "run" has no target to resolve.
  test_support::write_file(dir / "scenes/controllers/walker.controller.json",
                           R"({"format": 1, "layers": [{"states": [{"name": "idle", "transitions": [{"to": "run",
                              "has_exit_time": true}]}]}]})");
  std::string error;
  EXPECT_FALSE(load(k_scene, error));
  EXPECT_NE(error.find("controllers/walker.controller.json: /layers/0/states/0/transitions/0/to: unknown state \"run\""),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace anim_test
