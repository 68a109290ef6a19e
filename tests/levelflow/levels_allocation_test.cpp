// The level script's every-frame checks allocate nothing once a level runs: this program counts
// every operator new while the frames of each level's waiting steps run.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "level_scene.hpp"
#include "support/counting_allocator.hpp"

using test_support::g_allocations;
using test_support::g_counting;

namespace {

struct Waiting {
  int level;
  const char* what;
};

TEST(LevelScriptFrames, WaitingStepsAllocateNothing) {
  level_test::register_everything();
  hv::set_log_to_stderr(false);
  // Each level is held at a step that runs its checks every frame: level 3 in its feeding check
  // (carrots looked up by tag each frame), level 6 filling the breeding bar, level 9 watching the
  // fail screen, the rest waiting on distances and health fills.
  const Waiting cases[] = {{0, "health"}, {1, "clan member"}, {2, "ant"},      {3, "feeding"}, {4, "fight"},
                           {5, "queen"},  {6, "breeding"},    {7, "snakes"},   {8, "shelter"}, {9, "fail screen"},
                           {10, "none"}};
  for (const Waiting& c : cases) {
    SCOPED_TRACE(c.what);
    hv::World world;
    level_test::LevelScene scene;
    level_test::SetUpRecord record;
    world.set_scene_source(std::make_unique<level_test::LevelSceneSource>(scene, record));
    keys::write(world.store(), keys::level, c.level);
    std::string error;
    ASSERT_TRUE((error = world.load_scene_now(1).text()).empty()) << error;
    world.step_frames(2);
    if (c.level == 3) {  // bring the king home: the feeding check runs from then on
      scene["Rabbit"].transform().set_position(level_test::spot::king);
      world.step();
      scene["King"].transform().set_position(level_test::spot::home);
      world.step();
      ASSERT_EQ(scene.levels->Level_Counter, 2);
    }
    if (c.level == 6) {
      scene["Carrot1"].transform().set_position(level_test::spot::home_particle);
      world.step();
      ASSERT_EQ(scene.levels->Level_Counter, 1);
    }
    world.step_frames(90);  // warm-up: buffers reach their size, the one-second calls have fired

    g_allocations = 0;
    g_counting = true;
    auto probe = std::make_unique<int>(1);  // the counter does see allocations
    g_counting = false;
    ASSERT_EQ(g_allocations.load(), 1);
    g_allocations = 0;
    g_counting = true;
    world.step_frames(120);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
  }
  hv::set_log_to_stderr(true);
}

}  // namespace
