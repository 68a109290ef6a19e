// The plain menu's screen switch and its loading image.

#include <gtest/gtest.h>

#include <array>

#include "menus/menu_script.hpp"
#include "menus_fixture.hpp"

namespace {

class PlainMenu : public menus_test::MenuTest {
protected:
  void build() {
    world.begin_staging();
    auto& canvas = make("Canvas");
    for (int i = 0; i < 4; ++i) screens[i] = &make("Screen" + std::to_string(i), &canvas);
    loading = &bar("Loading", screens[0]);
    menu = &make("MenuController").add_component<menu_script>();
    for (auto* s : screens) menu->screen.emplace_back(s);
    menu->loading = loading;
    world.commit_staging(4, "menu_screens");
  }

  int shown_screen() const {
    int found = -1;
    for (int i = 0; i < 4; ++i)
      if (screens[i]->active_self()) found = found == -1 ? i : -2;  // -2: more than one
    return found;
  }

  std::array<hv::GameObject*, 4> screens{};
  hv::Image* loading = nullptr;
  menu_script* menu = nullptr;
};

TEST_F(PlainMenu, LoadingImageFillsOnTheHundredAndFirstFrameAndOpensScreenOne) {
  build();
  world.step_frames(100);
  EXPECT_LT(loading->fill_amount(), 1.0f);
  EXPECT_EQ(menu->number, 0);
  EXPECT_EQ(shown_screen(), 0);
  world.step();
  EXPECT_EQ(loading->fill_amount(), 1.0f);
  EXPECT_EQ(menu->number, 1);
  EXPECT_EQ(shown_screen(), 1);  // the switch runs after the fill, in the same frame
}

TEST_F(PlainMenu, NewScreenShowsThatScreenOnly) {
  build();
  world.step_frames(101);
  menu->new_screen(3);
  world.step();
  EXPECT_EQ(shown_screen(), 3);
  menu->new_screen(7);  // no such screen: none is shown
  world.step();
  EXPECT_EQ(shown_screen(), -1);
}

TEST_F(PlainMenu, StartGoesBackToTheLoadingScreenAndQuitIsRecorded) {
  build();
  menu->number = 2;  // as a scene might author it
  world.step();
  EXPECT_EQ(shown_screen(), 0);
  menu->Exit_yes();
  EXPECT_EQ(services().quits(), 1);
}

}  // namespace
