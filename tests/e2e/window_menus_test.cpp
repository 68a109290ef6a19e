// The menus as a player sees them: the shop's rabbit drawn on its stage with "Owned" on a bought
// one, locked level entries in the disabled look with their padlock, the main menu's banner, and
// the interstitial after a level clear closed with its control, the game taking clicks again.

#include <gtest/gtest.h>

#include "app/ad_overlay.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/input/input.hpp"
#include "levelflow/play_code.hpp"
#include "savekeys/keys.hpp"
#include "window_fixture.hpp"

namespace window_test {
namespace {

constexpr const char* k_home = "Canvas/Screen1_Home";
const hv::Vec4 k_banner_green{0.16f, 0.42f, 0.22f, 1.0f};
const hv::Vec4 k_card{0.98f, 0.96f, 0.90f, 1.0f};

class WindowMenus : public WindowedGame {
protected:
  void SetUp() override {
    WindowedGame::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    overlay = std::make_unique<hopvale::AdOverlay>(network(), *renderer, world().find_system<hv::UiSystem>());
  }
  void TearDown() override {
    overlay.reset();
    WindowedGame::TearDown();
  }

  hv::LocalAdNetwork& network() { return host->ads().network(); }
  hv::Input& input() { return *world().find_system<hv::Input>(); }
  hv::KeyValueStore& store() { return world().store(); }

  /// The windowed loop's order: the overlay reads the last frame's input and queues its drawing, then the frame runs.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      overlay->update(input(), hv::Vec2(k_width, k_height), 1.0f / 60.0f);
      world().step();
    }
  }
  bool frames_until_shown(std::string_view path, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (hv::GameObject* o = world().resolve_path(path); o != nullptr && o->active_in_hierarchy()) return true;
      frames(1);
    }
    return false;
  }
  /// A mouse click at a screen point (pixels, origin bottom left), as the device source feeds it.
  void click_at(hv::Vec2 p) {
    input().feed_mouse_position(p);
    input().feed_mouse_button(0, true);
    frames(1);
    input().feed_mouse_button(0, false);
    frames(2);
  }
  const Drawn* drawn_of(const std::vector<Drawn>& all, std::string_view path) {
    for (const Drawn& d : all)
      if (d.path == path) return &d;
    ADD_FAILURE() << path << " is not drawn";
    return nullptr;
  }
  /// Pixels of the frame near `color` inside a screen rectangle.
  static int ink(const hv::Pixels& p, hv::Vec2 min, hv::Vec2 max, hv::Vec4 color, float tolerance = 0.1f) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(min.y)); y < std::min(p.height, static_cast<int>(max.y)); ++y)
      for (int x = std::max(0, static_cast<int>(min.x)); x < std::min(p.width, static_cast<int>(max.x)); ++x)
        if (near(p.at(x, y), color, tolerance)) ++n;
    return n;
  }
  int screen_number() { return object("GameController").get_component<Play_code>()->number; }
  static hv::Vec4 at(const hv::Pixels& p, hv::Vec2 q) { return p.at(static_cast<int>(q.x), static_cast<int>(q.y)); }

  std::unique_ptr<hopvale::AdOverlay> overlay;
};

TEST_F(WindowMenus, TheShopDrawsTheRabbitOnItsStageAndSaysOwnedOnABoughtOne) {
  keys::write(store(), keys::unlock, 1, 1);
  start(0);
  ASSERT_TRUE(frames_until_shown(k_home, 600));
  click(std::string(k_home) + "/PlayButton");
  ASSERT_TRUE(frames_until_shown("Canvas/Screen2_Shop", 60));
  click("Canvas/Screen2_Shop/RightArrow");  // rabbit 1, bought
  frames(3);
  const hv::Pixels with_rabbit = shot("shop_owned");
  EXPECT_GT(renderer->stats().meshes, 0) << "the stage camera draws nothing";

  const std::vector<Drawn> all = drawn();
  const Drawn* owned = drawn_of(all, "Canvas/Screen2_Shop/OwnedText");
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(static_cast<const hv::Text*>(owned->graphic)->text(), "Owned");
  EXPECT_GE(ink(with_rabbit, owned->min, owned->max, owned->color), 30) << "\"Owned\" leaves no ink";
  EXPECT_FALSE(object("Canvas/Screen2_Shop/PriceBox").active_in_hierarchy()) << "no price on a bought rabbit";
  // The rabbit is the game's rabbit model in that rabbit's skin, not a figure of parts.
  const auto* model = object("RabbitStage/Rabbits/Rabbit1/Skin").get_component<hv::SkinnedMeshRenderer>();
  ASSERT_NE(model, nullptr);
  EXPECT_NE(model->skinned_model(), nullptr);
  EXPECT_EQ(model->color, hv::Vec4(0.92f, 0.92f, 0.9f, 1.0f));

  // The same frame with the stage empty: the rabbit is what differs, in the middle of the screen.
  object("RabbitStage/Rabbits").set_active(false);
  frames(1);
  const hv::Pixels empty = shot("shop_empty_stage");
  int differing = 0;
  for (int y = k_height / 4; y < k_height * 3 / 4; ++y)
    for (int x = k_width / 3; x < k_width * 2 / 3; ++x)
      if (!near(with_rabbit.at(x, y), empty.at(x, y), 0.08f)) ++differing;
  EXPECT_GT(differing, k_width * k_height / 60) << "the rabbit does not show on the stage";
}

TEST_F(WindowMenus, ALockedLevelEntryIsDrawnDisabledWithItsLockAndAnOpenOneLooksPressable) {
  keys::write(store(), keys::levelclear, 1);  // entry 0 selectable, the rest locked
  start(0);
  ASSERT_TRUE(frames_until_shown(k_home, 600));
  click(std::string(k_home) + "/LevelsButton");
  ASSERT_TRUE(frames_until_shown("Canvas/Screen3_Levels", 60));
  frames(2);
  const hv::Pixels p = shot("levels_locked");
  const std::vector<Drawn> all = drawn();
  const hv::Vec4 background = object("Canvas/Screen3_Levels/Background").get_component<hv::Image>()->color;
  struct Case {
    const char* entry;
    bool locked;
  };
  for (const Case c : {Case{"Level1", false}, Case{"Level2", true}, Case{"Level10", true}}) {
    SCOPED_TRACE(c.entry);
    const std::string path = std::string("Canvas/Screen3_Levels/LevelList/") + c.entry;
    const Drawn* tile = drawn_of(all, path);
    ASSERT_NE(tile, nullptr);
    const auto& button = *object(path).get_component<hv::Button>();
    EXPECT_EQ(button.interactable, !c.locked);
    const hv::Vec4 face = object(path).get_component<hv::Image>()->color;
    // The tint over the background, as blended: the disabled tint is part grey, part see-through.
    const hv::Vec4 tint = c.locked ? button.disabled_color : button.normal_color;
    const hv::Vec4 expected = face * tint * tint.w + background * (1.0f - tint.w);
    const hv::Vec2 corner = tile->min + (tile->max - tile->min) * 0.1f;  // clear of the label and the lock
    EXPECT_TRUE(near(at(p, corner), expected, 0.05f)) << "the tile's face";
    EXPECT_EQ(object(path + "/Lock").active_in_hierarchy(), c.locked);
    if (c.locked) {
      const Drawn* lock = drawn_of(all, path + "/Lock");
      ASSERT_NE(lock, nullptr);
      EXPECT_GE(ink(p, lock->min, lock->max, lock->color, 0.08f), 40) << "the padlock";
    }
  }
  // A locked tile looks unlike an open one: grey, not the buttons' green.
  const Drawn* open = drawn_of(all, "Canvas/Screen3_Levels/LevelList/Level1");
  const Drawn* locked = drawn_of(all, "Canvas/Screen3_Levels/LevelList/Level2");
  ASSERT_TRUE(open != nullptr && locked != nullptr);
  const hv::Vec4 o = at(p, open->min + (open->max - open->min) * 0.1f), l = at(p, locked->min + (locked->max - locked->min) * 0.1f);
  EXPECT_GT(o.y - o.x, 0.2f) << "the open tile is green";
  EXPECT_LT(std::abs(l.y - l.x), 0.05f) << "the locked tile is grey";

  // Under the mouse the open tile lights up; the locked one keeps its look.
  for (const Drawn* tile : {open, locked}) {
    const hv::Vec2 corner = tile->min + (tile->max - tile->min) * 0.1f;
    const hv::Vec4 before = at(p, corner);
    input().feed_mouse_position((tile->min + tile->max) * 0.5f);
    frames(2);
    const hv::Vec4 under = at(shot(tile == open ? "level_open_hovered" : "level_locked_hovered"), corner);
    if (tile == open) {
      EXPECT_GT(under.y, before.y + 0.05f) << "the open tile does not light up under the mouse";
    } else {
      EXPECT_TRUE(near(under, before, 0.02f)) << "a locked tile lit up under the mouse";
    }
  }
}

TEST_F(WindowMenus, TheMainMenuShowsItsBanner) {
  start(0);
  ASSERT_TRUE(frames_until_shown(k_home, 600));
  frames(30);
  const hv::Pixels p = shot("menu_banner");
  // The standard banner, 320 × 50 at the bottom centre, on the desktop's own ad unit.
  int green = 0;
  for (int x = k_width / 2 - 150; x < k_width / 2 + 150; x += 10)
    if (near(p.at(x, 5), k_banner_green, 0.08f)) ++green;
  EXPECT_GE(green, 15);
  const auto banners = network().banners();
  ASSERT_FALSE(banners.empty());
  EXPECT_EQ(banners.front().unit, "hopvale-banner-desktop");
}

TEST_F(WindowMenus, AnInterstitialShowsAfterALevelClearAndClosesWithItsControlGivingTheGameItsClicksBack) {
  hv::LocalAdNetworkSettings s = network().settings();
  s.user_action = hv::UserAction::none;  // a player closes it here
  s.fullscreen_seconds = 1.0f;
  s.skip_after_seconds = 0.5f;
  network().set_settings(s);
  start(1);
  frames(60);  // the ads object's loads land
  call("LevelScript", "Levels_Rabit", "clear_screen", nullptr);  // what the objective schedules
  frames(15);
  ASSERT_TRUE(object("Canvas/Screen2_LevelClear").active_in_hierarchy());
  ASSERT_TRUE(network().current_fullscreen().has_value()) << "no interstitial after the clear";
  EXPECT_EQ(network().current_fullscreen()->kind, hv::AdKind::interstitial);
  hv::Pixels p = shot("clear_interstitial");
  EXPECT_TRUE(near(p.at(k_width * 30 / 100, k_height / 2), k_card, 0.03f)) << "the card";

  // The Next button under the card takes no click while the ad is up.
  const std::vector<Drawn> all = drawn();
  const Drawn* next = drawn_of(all, "Canvas/Screen2_LevelClear/NextButton");
  ASSERT_NE(next, nullptr);
  const hv::Vec2 next_point = (next->min + next->max) * 0.5f;
  click_at(next_point);
  EXPECT_EQ(screen_number(), 2) << "the click went to the ad, not to Next";

  frames(70);  // past the countdown
  click_at(hv::Vec2(0.82f * k_width - 40.0f, 0.85f * k_height - 25.0f));  // the card's control, top right
  frames(15);
  EXPECT_FALSE(network().current_fullscreen().has_value()) << "the control closed it";
  EXPECT_EQ(network().shown().back().result, hv::ShownAd::Result::finished);
  p = shot("clear_after_ad");
  EXPECT_TRUE(near(at(p, (next->min + next->max) * 0.5f + hv::Vec2(0.0f, (next->max.y - next->min.y) * 0.3f)),
                   object("Canvas/Screen2_LevelClear/NextButton").get_component<hv::Image>()->color, 0.15f))
      << "the clear screen shows again";

  click_at(next_point);  // the game takes clicks again
  EXPECT_EQ(screen_number(), 5) << "Next opened the objective message";
}

}  // namespace
}  // namespace window_test
