// A steady-state frame of the gameplay scene allocates nothing on the heap: this program counts
// every operator new while frames run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "support/process.hpp"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replacement pair owns malloc and free; the compiler cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
  host.world().step_frames(30);  // warm-up: starts, first commits, buffers reach their size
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
