// The headless runner's log keeps the game's every-frame debug lines without allocating: this
// program counts every operator new while frames run with the runner attached.

#include <gtest/gtest.h>

#include <memory>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "support/counting_allocator.hpp"
#include "support/host_settings.hpp"

namespace {

TEST(RunnerSteadyFrame, DebugLinesOfAFightFrameAllocateNothing) {
  hv::set_log_to_stderr(false);
  hopvale::GameHost host(test_support::in_memory_host());
  std::string error;
  ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  hopvale::Runner runner(host);
  ASSERT_NE(runner.handle(R"({"op":"store_set","key":"level","type":"int","value":4})").find("true"), std::string::npos);
  ASSERT_NE(runner.handle(R"({"op":"load_scene","index":1})").find("true"), std::string::npos);
  host.world().step_frames(90);  // warm-up: the ads object's first loads land well before counting
  runner.handle(R"({"op":"log","level":"debug"})");
  test_support::g_allocations = 0;
  test_support::g_counting = true;
  host.world().step_frames(10);  // level 4 writes a debug line every frame
  test_support::g_counting = false;
  EXPECT_EQ(test_support::g_allocations.load(), 0);
  EXPECT_NE(runner.handle(R"({"op":"log","level":"debug"})").find(R"("level":"debug")"), std::string::npos);
  hv::set_log_to_stderr(true);
}

}  // namespace
