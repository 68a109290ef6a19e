// Thousands of ad callbacks from the network's worker thread while the game loop runs: every
// one reaches the game through the main-thread queue, so no reward is lost or counted twice.
// Run under ThreadSanitizer by `make test-tsan`.

#include "ads_fixture.hpp"

namespace {

using ads_test::AdsFixture;
using ads_test::count;
using hv::AdKind;
using Result = hv::ShownAd::Result;

class AdsCallbackStorm : public AdsFixture {};

TEST_F(AdsCallbackStorm, RewardAndScoreTotalsAreExactWhileTheGameLoopRuns) {
  hv::AdNetworkSystemSettings settings = quick();
  settings.settle_each_frame = false;  // callbacks land whenever the worker gets to them
  settings.network.fill.rewarded = false;  // ShowRewardedAd falls back to the video network
  settings.network.fullscreen_seconds = 0.0f;
  settings.network.skip_after_seconds = 0.0f;
  make_world(hv::Platform::android, settings);
  AdsController& ads = load_ads_scene(0, [](AdsController& c) {
    hv::Binding pay;
    pay.target = &c.game_object();
    pay.component = "AdsController";
    pay.method = "OnRewardVideoCompleted";
    c.OnUserEarnedRewardEvent.push_back(pay);
    c.game_object().get_component<RewardedVideoAD>()->registerListener = true;
  });
  world->step_frames(3);

  constexpr int k_storms = 10;
  constexpr int k_rounds = 200;
  for (int frame = 0; frame < 300; ++frame) {
    if (frame % 30 == 0) network().storm(k_rounds);
    if (frame % 10 == 5) ads.RequestBannerAd();  // a banner dies while the storm raises its events
    if (frame % 4 == 0) ads.ShowRewardedAd();  // other frames leave the placements to the listener
    world->destroy(world->create_object("Churn"));  // handles are made and freed as the storm goes on
    world->step();
  }
  // Stop the placements so the listener's show-when-ready loop ends, then drain.
  hv::LocalAdNetworkSettings stop = network().settings();
  stop.fill.video = false;
  network().set_settings(stop);
  bool drained = false;
  for (int i = 0; i < 1000 && !drained; ++i) {
    world->step();
    network().wait_idle();
    drained = !network().current_fullscreen() && world->main_thread().pending() == 0;
  }
  ASSERT_TRUE(drained);

  // Each storm round pays three times: the rewarded ad's earned reward (bound in the scene) and
  // the listener's finish for each of the two placements.
  const auto shown = network().shown();
  const int fallback_videos = count(shown, AdKind::placement_video, Result::finished);
  const int direct_videos = count(shown, AdKind::direct_video, Result::finished);
  EXPECT_GT(fallback_videos, 0);
  const int pays = fallback_videos + direct_videos + 3 * k_storms * k_rounds;
  EXPECT_EQ(key(keys::Reward), 7 * pays);
  EXPECT_EQ(key(keys::Score), 10 * pays);
}

}  // namespace
