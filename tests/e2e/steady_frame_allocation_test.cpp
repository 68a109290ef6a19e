// A steady-state frame of the gameplay scene allocates nothing on the heap: this program counts
// every operator new while frames run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/game_host.hpp"
#include "app/recorder.hpp"
#include "engine/input/input.hpp"
#include "engine/core/log.hpp"
#include "support/counting_allocator.hpp"
#include "support/process.hpp"

using test_support::g_allocations;
using test_support::g_counting;

namespace {

TEST(SteadyFrame, GameplaySceneFramesAllocateNothing) {
  hv::set_log_to_stderr(false);
  test_support::TempDir data;
  hopvale::HostSettings settings;
  settings.scenes_dir = test_support::source_dir() / "scenes";
  settings.data_dir = data.path();
  hopvale::GameHost host(settings);
  std::string error;
  ASSERT_TRUE(host.start(1, error)) << error;
  // Warm-up: starts, first commits, buffers reach their size, and the ads object's first loads land
  // (its network answers after 0.25 s and 0.5 s).
  host.world().step_frames(90);
  g_allocations = 0;
  g_counting = true;
  auto probe = std::make_unique<int>(1);  // the counter does see allocations
  g_counting = false;
  ASSERT_EQ(g_allocations.load(), 1);
  g_allocations = 0;
  g_counting = true;
  host.world().step_frames(120);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  hv::set_log_to_stderr(true);
}

// Recording a session writes each frame's input and frame time into fixed buffers: still nothing.
TEST(SteadyFrame, RecordedGameplayFramesAllocateNothing) {
  hv::set_log_to_stderr(false);
  test_support::TempDir data;
  hopvale::HostSettings settings;
  settings.scenes_dir = test_support::source_dir() / "scenes";
  settings.in_memory_store = true;
  hopvale::GameHost host(settings);
  std::string error;
  std::unique_ptr<hopvale::Recorder> recorder = hopvale::Recorder::open(data / "session.jsonl", error);
  ASSERT_TRUE(recorder) << error;
  recorder->start(host, 1, hv::Vec2(1280.0f, 720.0f));
  ASSERT_TRUE(host.start(1, error)) << error;
  auto* input = host.world().find_system<hv::Input>();
  ASSERT_NE(input, nullptr);
  input->set_observer(recorder.get());
  // What the device source feeds in a busy frame: keys, the mouse, a finger, the stick.
  auto frame = [&](int n) {
    input->feed_key(hv::Key::w, n % 20 < 10);
    input->feed_mouse_position(hv::Vec2(400.0f + static_cast<float>(n), 300.0f));
    input->feed_mouse_motion(hv::Vec2(1.0f, -0.5f));
    input->feed_touch(4, hv::Vec2(150.0f, 150.0f + static_cast<float>(n % 7)), n % 30 < 25);
    input->feed_gamepad_axis(hv::GamepadAxis::left_x, 0.25f);
    const float dt = 1.0f / 60.0f + static_cast<float>(n % 3) * 0.002f;
    recorder->frame(dt);
    host.world().step(dt);
  };
  for (int n = 0; n < 90; ++n) frame(n);  // warm-up: the ads object's first loads land before counting
  g_allocations = 0;
  g_counting = true;
  for (int n = 90; n < 210; ++n) frame(n);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_FALSE(recorder->failed());
  input->set_observer(nullptr);
  hv::set_log_to_stderr(true);
}

}  // namespace
