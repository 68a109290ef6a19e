// The local ad network's house ads over the windowed game: a banner where the network put it, a
// full-screen card that dims the game, and its Skip and Close controls clicked with the mouse.

#include <gtest/gtest.h>

#include "app/ad_overlay.hpp"
#include "engine/input/input.hpp"
#include "window_fixture.hpp"

namespace window_test {
namespace {

class WindowAds : public WindowedGame {
protected:
  void SetUp() override {
    WindowedGame::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    start(1);
    world().step_frames(2);
    hv::LocalAdNetworkSettings s = network().settings();
    s.user_action = hv::UserAction::none;  // a player closes the ads here
    s.init_latency = s.load_latency = 0.0f;
    s.fullscreen_seconds = 2.0f;
    s.skip_after_seconds = 1.0f;
    network().set_settings(s);
    overlay = std::make_unique<hopvale::AdOverlay>(network(), *renderer);
  }
  void TearDown() override {
    interstitial.reset();
    banner.reset();
    overlay.reset();
    WindowedGame::TearDown();
  }

  hv::LocalAdNetwork& network() { return host->ads().network(); }
  hv::Input& input() { return *world().find_system<hv::Input>(); }
  hv::Vec2 screen() const { return hv::Vec2(k_width, k_height); }
  /// The card sits in the middle 64 % × 70 % of the screen, its control in its top right corner.
  static hv::Vec2 control_point() { return hv::Vec2(0.82f * k_width - 40.0f, 0.85f * k_height - 25.0f); }

  /// The windowed loop's order: the overlay reads last frame's input and queues its drawing, then the frame runs.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      overlay->update(input(), screen(), 1.0f / 60.0f);
      world().step();
    }
  }
  void click_at(hv::Vec2 p) {
    input().feed_mouse_position(p);
    input().feed_mouse_button(0, true);
    frames(1);
    input().feed_mouse_button(0, false);
    frames(2);
  }
  void show_interstitial() {
    interstitial = host->ads().primary().create_interstitial("test-interstitial");
    interstitial->load(hv::AdRequest{});
    frames(3);
    ASSERT_TRUE(interstitial->is_loaded());
    interstitial->show();
    frames(15);  // the overlay reads the network a few times a second
    ASSERT_TRUE(network().current_fullscreen().has_value());
  }

  std::unique_ptr<hopvale::AdOverlay> overlay;
  std::unique_ptr<hv::InterstitialAd> interstitial;
  std::unique_ptr<hv::BannerView> banner;
};

const hv::Vec4 k_card{0.98f, 0.96f, 0.90f, 1.0f};

TEST_F(WindowAds, AFullScreenAdDimsTheGameAndIsSkippedWithItsControl) {
  const hv::Vec4 before = shot("ad_before").at(20, k_height / 2);
  show_interstitial();
  hv::Pixels p = shot("ad_card");
  EXPECT_TRUE(near(p.at(k_width * 30 / 100, k_height / 2), k_card, 0.03f)) << "the card";
  const hv::Vec4 dimmed = p.at(20, k_height / 2);
  EXPECT_LT(dimmed.x + dimmed.y + dimmed.z, (before.x + before.y + before.z) * 0.5f) << "the game behind the card is dimmed";

  click_at(control_point());  // too early: no control yet
  EXPECT_TRUE(network().current_fullscreen().has_value());
  frames(60);  // past the skip time
  click_at(control_point());
  frames(15);  // the overlay re-reads the network a few times a second
  EXPECT_FALSE(network().current_fullscreen().has_value());
  p = shot("ad_skipped");
  EXPECT_TRUE(near(p.at(20, k_height / 2), before, 0.08f)) << "the game shows again";
  const auto shown = network().shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().result, hv::ShownAd::Result::skipped);
}

TEST_F(WindowAds, AFinishedAdClosesWithItsCloseControl) {
  show_interstitial();
  frames(150);  // past the countdown
  click_at(control_point());
  frames(15);
  EXPECT_FALSE(network().current_fullscreen().has_value());
  EXPECT_EQ(network().shown().back().result, hv::ShownAd::Result::finished);
}

TEST_F(WindowAds, ABannerShowsWhereTheNetworkPlacesIt) {
  banner = host->ads().primary().create_banner("test-banner", hv::AdSize::banner(), hv::AdPosition::bottom);
  banner->load(hv::AdRequest{});
  frames(3);
  banner->show();
  frames(15);
  const hv::Pixels p = shot("ad_banner");
  // A standard banner is 320 × 50 points at the bottom centre, on a network screen 720 points high
  // (240 × 37.5 pixels in this 540-pixel frame).
  int green = 0;
  for (int x = k_width / 2 - 150; x < k_width / 2 + 150; x += 10)
    if (near(p.at(x, 5), {0.16f, 0.42f, 0.22f, 1.0f}, 0.08f)) ++green;
  EXPECT_GE(green, 15);
}

}  // namespace
}  // namespace window_test
