// The authored screens drawn in a window, checked against what their scenes hold: the main menu,
// the shop, the level's start with its objective message, the play view with its HUD and minimap,
// and the level-clear screen.

#include <gtest/gtest.h>

#include "window_fixture.hpp"

namespace window_test {
namespace {

constexpr const char* k_home = "Canvas/Screen1_Home";

TEST_F(WindowedGame, TheMainMenuShowsItsLoadingScreenThenItsHome) {
  start(0);
  world().step_frames(5);
  hv::Pixels p = shot("menu_loading");
  expect_not_blank(p);
  EXPECT_GE(expect_graphics_drawn(p), 3);

  ASSERT_TRUE(step_until_shown(k_home, 3000)) << "the menu never reached its home screen";
  world().step_frames(2);
  p = shot("menu_home");
  expect_not_blank(p);
  EXPECT_GE(expect_graphics_drawn(p), 3);
}

TEST_F(WindowedGame, TheShopShowsItsPanelsAndLabels) {
  start(0);
  ASSERT_TRUE(step_until_shown(k_home, 3000));
  click(std::string(k_home) + "/PlayButton");
  ASSERT_TRUE(step_until_shown("Canvas/Screen2_Shop", 60)) << "Play did not open the shop";
  world().step_frames(2);
  const hv::Pixels p = shot("shop");
  expect_not_blank(p);
  EXPECT_GE(expect_graphics_drawn(p), 4);
}

TEST_F(WindowedGame, TheLevelStartsOnItsObjectiveMessageOverTheWorld) {
  start(1);
  world().step_frames(3);
  EXPECT_TRUE(object("Canvas/Screen5_Message").active_in_hierarchy());
  const hv::Pixels p = shot("level_start");
  expect_not_blank(p);
  EXPECT_GE(expect_graphics_drawn(p), 2);  // the message's button and its label at least
  EXPECT_GT(renderer->stats().meshes, 0) << "the main camera's view of the level is empty";
}

TEST_F(WindowedGame, ClosingTheMessageShowsThePlayViewWithItsBarsAndTheRoundMinimap) {
  start(1);
  world().step_frames(3);
  click("Canvas/Screen5_Message/CloseButton");
  world().step_frames(3);
  EXPECT_FALSE(object("Canvas/Screen5_Message").active_in_hierarchy());
  const hv::Pixels p = shot("play_view");
  expect_not_blank(p);
  EXPECT_GE(expect_graphics_drawn(p), 3);
  EXPECT_GE(expect_circles_round(p), 1) << "no round image (the minimap) to be seen";
}

TEST_F(WindowedGame, TheLevelClearScreenShows) {
  start(1);
  world().step_frames(3);
  call("GameController", "Play_code", "new_screen", 2);
  world().step_frames(3);
  EXPECT_TRUE(object("Canvas/Screen2_LevelClear").active_in_hierarchy());
  for (const char* button : {"NextButton", "ReplayButton", "MenuButton"})
    EXPECT_TRUE(object(std::string("Canvas/Screen2_LevelClear/") + button).active_in_hierarchy()) << button;
  const hv::Pixels p = shot("level_clear");
  expect_not_blank(p);
  EXPECT_GE(expect_graphics_drawn(p), 4);  // its title and the three buttons' labels at least
}

}  // namespace
}  // namespace window_test
