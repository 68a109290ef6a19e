// A steady-state frame of the gameplay scene allocates nothing on the heap: this program counts
// every operator new while frames run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/game_host.hpp"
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

}  // namespace
