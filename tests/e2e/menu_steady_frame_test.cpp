// Steady frames of the main menu allocate nothing on the heap, on its loading screens and on the
// shop: this program counts every operator new while frames run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "support/counting_allocator.hpp"
#include "support/process.hpp"

using test_support::g_allocations;
using test_support::g_counting;

namespace {

long allocations_over(hopvale::GameHost& host, int frames) {
  g_allocations = 0;
  g_counting = true;
  host.world().step_frames(frames);
  g_counting = false;
  return g_allocations.load();
}

TEST(MenuSteadyFrame, LoadingScreensAndTheShopAllocateNothing) {
  g_counting = true;
  auto probe = std::make_unique<int>(1);  // the counter does see allocations
  g_counting = false;
  ASSERT_EQ(g_allocations.exchange(0), 1);

  hv::set_log_to_stderr(false);
  test_support::TempDir data;
  hopvale::HostSettings settings;
  settings.scenes_dir = test_support::source_dir() / "scenes";
  settings.data_dir = data.path();
  hopvale::GameHost host(settings);
  hopvale::Runner runner(host);
  std::string error;
  ASSERT_TRUE((error = host.start(0).text()).empty()) << error;
  // The ads have their own budget; this is about the menu's frames.
  if (hv::GameObject* ads = host.world().find("AdsManager")) host.world().destroy(*ads);

  host.world().step_frames(120);  // warm-up: starts, the first visit's new keys, first commits
  EXPECT_EQ(allocations_over(host, 120), 0) << "start-up loading screen";

  host.world().step_frames(300);  // past the start-up loading screen
  ASSERT_NE(runner.handle(R"({"op":"click","path":"Canvas/Screen1_Home/PlayButton"})").find("\"ok\":true"), std::string::npos);
  host.world().step_frames(5);
  ASSERT_NE(runner.handle(R"({"op":"click","path":"Canvas/Screen2_Shop/RightArrow"})").find("\"ok\":true"), std::string::npos);
  host.world().step_frames(5);
  EXPECT_EQ(allocations_over(host, 120), 0) << "shop";

  ASSERT_NE(runner.handle(R"({"op":"click","path":"Canvas/Screen2_Shop/LeftArrow"})").find("\"ok\":true"), std::string::npos);
  host.world().step_frames(5);
  ASSERT_NE(runner.handle(R"({"op":"click","path":"Canvas/Screen2_Shop/StartButton"})").find("\"ok\":true"), std::string::npos);
  host.world().step_frames(5);
  EXPECT_EQ(allocations_over(host, 400), 0) << "loading screen before play";
  hv::set_log_to_stderr(true);
}

}  // namespace
