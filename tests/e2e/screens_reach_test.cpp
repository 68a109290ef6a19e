// Every scene of the build list reached from the main menu and left back to it, by the control
// protocol's clicks and steps alone, as a player would; only the gameplay scene's screens are
// opened by setting the screen switch, as its level script and enemies do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "support/host_settings.hpp"

namespace {

using hv::Json;

constexpr int k_menu_loading_frames = 496;  // the main menu's bars, 0.002 a frame
constexpr int k_small_loading_frames = 101;  // the other menus' images, 0.01 a frame

class ScreensReach : public ::testing::Test {
protected:
  ScreensReach() { hv::set_log_to_stderr(false); }
  ~ScreensReach() override { hv::set_log_to_stderr(true); }

  void start(int scene) {
    std::string error;
    ASSERT_TRUE((error = host.start(scene).text()).empty()) << error;
  }
  Json ask(const Json& request) { return Json::parse(runner.handle(request.dump())); }
  void step(int frames = 1) { ASSERT_TRUE(ask({{"op", "step"}, {"frames", frames}})["ok"].get<bool>()); }
  void click(const std::string& path) {
    const Json a = ask({{"op", "click"}, {"path", path}});
    ASSERT_TRUE(a["ok"].get<bool>()) << path << ": " << a;
    step(2);  // the click runs in the next frame; a scene load at that frame's end
  }
  Json scene_loads() { return ask({{"op", "services"}})["scene_loads"]; }
  int scene() { return scene_loads().back().get<int>(); }
  bool shown(const std::string& path) {
    const Json a = ask({{"op", "inspect"}, {"path", path}});
    return a["ok"].get<bool>() && a["active_in_hierarchy"].get<bool>();
  }

  hopvale::GameHost host{test_support::in_memory_host()};
  hopvale::Runner runner{host};
};

TEST_F(ScreensReach, AFreshStoreGoesFromTheMenuToTheCharactersBackAndIntoLevelZero) {
  start(0);
  step(k_menu_loading_frames + 1);
  ASSERT_TRUE(shown("Canvas/Screen1_Home"));
  click("Canvas/Screen1_Home/CharactersButton");
  ASSERT_EQ(scene(), 3);

  step(k_small_loading_frames + 1);
  ASSERT_TRUE(shown("Canvas/Screen1_Selection"));
  EXPECT_TRUE(shown("Canvas/Screen1_Selection/TopBar/ScorePanel/Caption")) << "the balance says it is the score";
  click("Canvas/Screen1_Selection/TopBar/MenuButton");
  ASSERT_TRUE(shown("Canvas/Screen3_Menu"));
  click("Canvas/Screen3_Menu/MainMenuButton");
  ASSERT_EQ(scene(), 0);

  step(k_menu_loading_frames + 1);
  click("Canvas/Screen1_Home/PlayButton");
  ASSERT_TRUE(shown("Canvas/Screen2_Shop"));
  click("Canvas/Screen2_Shop/StartButton");
  step(k_menu_loading_frames);
  EXPECT_EQ(scene_loads(), Json::array({0, 3, 0, 1}));
  step(2);
  EXPECT_TRUE(shown("Levels/Level0")) << "the gameplay scene plays level 0";
  EXPECT_EQ(ask({{"op", "store_get"}, {"key", "selected"}, {"type", "int"}})["value"], 0);
}

// Where a player finds each menu scene, and the button that brings them back.
TEST_F(ScreensReach, EveryMenuSceneIsReachedFromTheMainMenuAndLeadsBack) {
  struct Case {
    const char* what;
    std::vector<std::string> to;  // clicks from the home screen
    int scene;
    int loading_frames;
    std::vector<std::string> back;  // clicks back to the main menu
  };
  const Case cases[] = {
      {"level selection", {"Canvas/Screen1_Home/LevelsButton", "Canvas/Screen3_Levels/LevelSelectButton"}, 2, 0,
       {"Canvas/MenuButton"}},
      {"character selection", {"Canvas/Screen1_Home/CharactersButton"}, 3, k_small_loading_frames + 1,
       {"Canvas/Screen1_Selection/TopBar/MenuButton", "Canvas/Screen3_Menu/MainMenuButton"}},
      {"plain menu", {"Canvas/Screen1_Home/MoreButton"}, 4, k_small_loading_frames + 1, {"Canvas/Screen1_Home/MainMenuButton"}},
  };
  start(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    step(k_menu_loading_frames + 1);
    for (const std::string& path : c.to) click(path);
    ASSERT_EQ(scene(), c.scene);
    step(c.loading_frames);
    for (const std::string& path : c.back) click(path);
    ASSERT_EQ(scene(), 0);
  }
}

TEST_F(ScreensReach, TheGameplaySceneLeadsBackToTheMenuFromItsClearAndFailScreens) {
  for (const char* screen : {"Canvas/Screen2_LevelClear", "Canvas/Screen3_Fail"}) {
    SCOPED_TRACE(screen);
    start(1);
    step(2);
    // The screens open as play opens them: through the screen switch.
    const int index = std::string(screen).find("Clear") != std::string::npos ? 2 : 3;
    ASSERT_TRUE(ask({{"op", "set"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "number"}, {"value", index}})["ok"].get<bool>());
    step(2);
    ASSERT_TRUE(shown(screen));
    click(std::string(screen) + "/MenuButton");
    EXPECT_EQ(scene(), 0);
  }
}

}  // namespace
