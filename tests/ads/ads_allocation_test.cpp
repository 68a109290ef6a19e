// Once its ads have loaded, a frame of the menu with the persistent ads object allocates nothing:
// this program counts every operator new while frames run.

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

TEST(AdsSteadyFrame, MenuFramesWithLoadedAdsAllocateNothing) {
  hv::set_log_to_stderr(false);
  hopvale::HostSettings settings;
  settings.scenes_dir = test_support::source_dir() / "scenes";
  settings.in_memory_store = true;
  hopvale::GameHost host(settings);
  host.services().set_platform(hv::Platform::android);
  std::string error;
  ASSERT_TRUE(host.start(0, error)) << error;
  host.world().step_frames(120);  // initialised, every ad loaded, banners up
  ASSERT_EQ(host.ads().network().banners().size(), 2u);
  g_allocations = 0;
  g_counting = true;
  host.world().step_frames(120);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  hv::set_log_to_stderr(true);
}

}  // namespace
