// Drawn frames allocate nothing once a screen has been drawn: the renderer's scene and UI passes
// over the main menu, the shop and the play view. Counted in every thread of this program, as
// operator new calls: the software GL driver these tests draw with (Mesa's swrast) mallocs in its
// own C code for every draw call (18 to 36 a menu frame, thousands a play frame), so a count at
// malloc would measure the driver. The headless steady-frame tests count at malloc; these hold
// our C++ code, and the driver's LLVM, to none while drawing.

#include <gtest/gtest.h>

#include <memory>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "engine/render/renderer.hpp"
#include "support/counting_allocator.hpp"
#include "window_fixture.hpp"

namespace window_test {
namespace {

class WindowSteadyFrame : public WindowedGame {
protected:
  long news_over(int frames) {
    test_support::ProcessAllocations every_thread;
    world().step_frames(frames);
    return every_thread.news();
  }
};

TEST_F(WindowSteadyFrame, MenuAndShopFramesAllocateNothing) {
  {
    test_support::ProcessAllocations counted;
    auto probe = std::make_unique<int>(1);  // the counter does see allocations
    ASSERT_EQ(counted.news(), 1);
  }

  hv::set_log_to_stderr(false);
  start(0);
  // The ads have their own budget; this is about drawing.
  if (hv::GameObject* ads = world().find("AdsManager")) world().destroy(*ads);
  world().step_frames(60);
  EXPECT_EQ(news_over(60), 0) << "loading screen";
  ASSERT_TRUE(step_until_shown("Canvas/Screen1_Home", 3000));
  world().step_frames(10);
  EXPECT_EQ(news_over(60), 0) << "home screen";
  click("Canvas/Screen1_Home/PlayButton");
  world().step_frames(10);
  EXPECT_EQ(news_over(60), 0) << "shop";
  hv::set_log_to_stderr(true);
}

TEST_F(WindowSteadyFrame, PlayViewFramesAllocateNothing) {
  hv::set_log_to_stderr(false);
  start(1);
  world().step_frames(3);
  click("Canvas/Screen5_Message/CloseButton");
  world().step_frames(60);  // warm-up: starts, meshes and textures uploaded, buffers at their size
  EXPECT_EQ(news_over(120), 0);
  hv::set_log_to_stderr(true);
}

}  // namespace
}  // namespace window_test
