// Once its ads have loaded, a frame of the menu with the persistent ads object allocates nothing:
// this program counts every operator new while frames run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "support/counting_allocator.hpp"
#include "support/host_settings.hpp"

using test_support::g_allocations;
using test_support::g_counting;

namespace {

TEST(AdsSteadyFrame, MenuFramesWithLoadedAdsAllocateNothing) {
  hv::set_log_to_stderr(false);
  hopvale::GameHost host(test_support::in_memory_host());
  host.services().set_platform(hv::Platform::android);
  std::string error;
  ASSERT_TRUE((error = host.start(0).text()).empty()) << error;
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
