// The menus' small scene behaviours: the shop's turntable, the lock badge over a locked button and
// the level-clear screen's pay label.

#include <gtest/gtest.h>

#include "engine/ui/button.hpp"
#include "menus/menu_widgets.hpp"
#include "menus_fixture.hpp"
#include "savekeys/keys.hpp"

namespace {

class MenuWidgets : public menus_test::MenuTest {};

TEST_F(MenuWidgets, ALockShowsExactlyWhileItsButtonIsLocked) {
  auto& entry = make("Level3");
  auto& button = entry.add_component<hv::Button>();
  auto& lock = make("Lock", &entry);
  auto& badge = entry.add_component<LockBadge>();
  badge.lock = &lock;
  for (bool interactable : {false, true, false}) {
    button.interactable = interactable;
    world.step();
    EXPECT_EQ(lock.active_self(), !interactable) << interactable;
  }
  // Watching another object's button works the same.
  auto& other = make("Other").add_component<hv::Button>();
  badge.button = &other;
  other.interactable = true;
  world.step();
  EXPECT_FALSE(lock.active_self());
}

TEST_F(MenuWidgets, TheTurntableTurnsAboutTheVerticalAtItsSpeed) {
  auto& stage = make("Rabbits");
  stage.add_component<Turntable>().degrees_per_second = 30.0f;
  world.step_frames(60);  // one second
  const hv::Vec3 forward = stage.transform().forward();
  EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
  EXPECT_NEAR(glm::degrees(std::atan2(forward.x, forward.z)), 30.0f, 0.6f);
}

TEST_F(MenuWidgets, TheClearScreenSaysWhatTheClearPaid) {
  auto& label = make("Reward").add_component<hv::Text>();
  make("Pay").add_component<ClearPayText>().label = &label;
  struct Case {
    int level;  // as stored when the clear screen shows: the level after the one cleared
    const char* text;
  };
  for (const Case& c : {Case{1, "+200 coins"}, Case{2, "+100 coins"}, Case{9, "+100 coins"}}) {
    keys::write(world.store(), keys::level, c.level);
    world.step();
    EXPECT_EQ(label.text(), c.text) << c.level;
  }
}

}  // namespace
