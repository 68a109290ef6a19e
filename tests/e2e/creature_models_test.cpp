// The creature models' scene, played headless: every model in assets/ stands in it, each clip it
// names is one of its model's clips at the model's length, and in a few seconds each creature has
// shown every one of its clips.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "engine/anim/animation.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/log.hpp"
#include "support/host_settings.hpp"

namespace {

// Returns the position of the named scene in the "scenes" array of build.json, which is the index
// that host.start() takes, or -1 when no entry equals the name. The whole string must match.
int scene_index(const std::string& file) {
  std::ifstream in(test_support::source_dir() / "scenes/build.json");
  const hv::Json build = hv::Json::parse(in);
  const hv::Json& scenes = build["scenes"];
  for (std::size_t i = 0; i < scenes.size(); ++i)
    if (scenes[i].get<std::string>() == file) return static_cast<int>(i);
  return -1;
}

TEST(CreatureModelsScene, ShowsEveryModelTouringEachOfItsClips) {
  // Declared before the host, so lines logged while the host is built and started count in the
  // last check too.
  hv::LogCapture log;
  hopvale::GameHost host(test_support::in_memory_host());
  const int index = scene_index("creature_models.json");
  ASSERT_GE(index, 0) << "the scene is not listed";
  hv::Status started = host.start(index);
  ASSERT_TRUE(started) << started.text();
  host.world().step_frames(2);

  std::vector<hv::SkinnedMeshRenderer*> creatures;
  host.world().find_objects_of_type(creatures);
  // Sets, so several creatures on one model count once. Comparing the two fails both for a .glb
  // file no creature shows and for a creature whose model has no file.
  std::set<std::string> shown, files;
  for (const auto& entry : std::filesystem::directory_iterator(test_support::source_dir() / "assets"))
    if (entry.path().extension() == ".glb") files.insert(entry.path().stem().string());
  // Keyed by the renderer, not the model name: two creatures that share a model must each show all
  // the clips.
  std::map<const hv::SkinnedMeshRenderer*, std::set<std::string>> seen;
  for (const hv::SkinnedMeshRenderer* c : creatures) {
    SCOPED_TRACE(c->model);
    shown.insert(c->model);
    const hv::SkinnedModel* model = c->skinned_model();
    ASSERT_NE(model, nullptr);
    EXPECT_NE(c->joint(model->joints.front().name), nullptr) << "no skeleton objects";
    const auto* clips = c->game_object().get_component<hv::Animation>();
    ASSERT_NE(clips, nullptr);
    EXPECT_EQ(clips->clips.size(), model->clips.size()) << "the tour leaves clips out";
    for (const hv::AnimationClipSettings& clip : clips->clips) {
      const hv::SkinClip* own = model->clip(clip.name);
      ASSERT_NE(own, nullptr) << clip.name;
      EXPECT_NEAR(clip.length, own->duration, 0.01f) << clip.name;
    }
  }
  EXPECT_EQ(shown, files);

  // Twelve seconds cover the longest tour (the rabbits' ten clips).
  for (int frame = 0; frame < 12 * 60; ++frame) {
    host.world().step();
    for (const hv::SkinnedMeshRenderer* c : creatures) {
      const auto* clips = c->game_object().get_component<hv::Animation>();
      // A clip counts only at nearly full weight, so one that is still part of a blend, say at
      // 0.5, is not yet shown.
      for (const hv::AnimationClipSettings& clip : clips->clips)
        if (clips->clip_weight(clip.name) >= 0.99f) seen[c].insert(clip.name);
    }
  }
  // A creature that never got a clip to full weight has no entry; seen[c] then makes an empty set
  // and the sizes differ. A clip name listed twice would fail too, since the set holds it once.
  for (const hv::SkinnedMeshRenderer* c : creatures)
    EXPECT_EQ(seen[c].size(), c->game_object().get_component<hv::Animation>()->clips.size()) << c->model;
  for (const auto& line : log.lines())
    EXPECT_EQ(line.level == hv::LogLevel::warning || line.level == hv::LogLevel::error, false) << line.message;
}

}  // namespace
