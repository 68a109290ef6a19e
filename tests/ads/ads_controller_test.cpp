// The ads controller: one persistent instance, its start-up order, ad-unit choice, banners,
// scene events raised on the game thread, and the show operations with their fallbacks.

#include <map>

#include "ads_fixture.hpp"

namespace {

using ads_test::AdsFixture;
using ads_test::count;
using ads_test::Probe;
using hv::AdKind;
using Result = hv::ShownAd::Result;

// Adds nothing to the fixture. Like the other empty classes below, it gives a group of tests its
// own suite name while they share make_world, load_ads_scene and the network access.
class AdsSingleton : public AdsFixture {};

TEST_F(AdsSingleton, TwoScenesWithAnAdsObjectLeaveTheFirstController) {
  make_world();
  AdsController& first = load_ads_scene(0);
  world->step_frames(3);
  // The returned reference is dropped on purpose: this second controller does not survive the two
  // frames that follow, so holding on to it would leave a dangling reference.
  load_ads_scene(1);
  world->step_frames(2);
  std::vector<AdsController*> found;
  world->find_objects_of_type(found, true);
  // A fatal check, because found[0] is read next and would be out of range on an empty result.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], &first);
  EXPECT_EQ(AdsController::Instance(*world), &first);
  EXPECT_TRUE(first.game_object().persistent());
  // The duplicate's object went with everything on it.
  std::vector<PersonlizedRewarded*> rewarded;
  world->find_objects_of_type(rewarded, true);
  EXPECT_EQ(rewarded.size(), 1u);
}

TEST_F(AdsSingleton, ASceneWithoutAdsStillReachesThePersistentControllerAndItsBanners) {
  make_world();
  AdsController& controller = load_ads_scene(0);
  world->step_frames(4);
  ASSERT_EQ(network().banners().size(), 2u);
  // This scene brings a hidebanner but no AdsController, so Instance has to answer with the
  // controller carried over from scene 0. Both banners must outlive the scene change, and the
  // standard one must still be visible.
  load_scene_with<hidebanner>(1, "Elsewhere");
  world->step_frames(2);
  EXPECT_EQ(AdsController::Instance(*world), &controller);
  const auto banners = network().banners();
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_TRUE(banners[0].visible);
}

TEST_F(AdsSingleton, InstanceFindsAnInactiveControllerAndKeepsIt) {
  make_world();
  world->begin_staging();
  auto& object = world->create_object("Ads");
  // The object is switched off before the controller is added, and no frame is stepped before the
  // look-up. Instance therefore has to find a controller that is not running, and the object must
  // be persistent once it has.
  object.set_active(false);
  AdsController& controller = object.add_component<AdsController>();
  world->commit_staging(0, "inactive");
  EXPECT_EQ(AdsController::Instance(*world), &controller);
  EXPECT_TRUE(object.persistent());
}

class AdsStartup : public AdsFixture {};

TEST_F(AdsStartup, LoadsFullScreenAdsAtOnceAndBannersAfterInitialisationWithTheRectangleHidden) {
  hv::AdNetworkSystemSettings settings = quick();
  // Holds initialisation back so that the first step shows the full-screen loads alone. The eight
  // further frames below have to outlast this latency, or the two banner loads would be missing
  // from the second comparison.
  settings.network.init_latency = 0.1f;
  make_world(hv::Platform::android, settings);
  load_ads_scene(0);
  world->step();
  EXPECT_TRUE(network().ios_app_pause_on_background());
  const hv::RequestConfiguration config = network().request_configuration();
  EXPECT_EQ(config.child_directed_treatment, hv::ChildDirectedTreatment::unspecified);
  EXPECT_EQ(config.test_device_ids, (std::vector<std::string>{"hopvale-simulator", std::string(ads::k_test_device_hash)}));
  // Reads the network's record afresh on each call, so one helper serves before and after
  // initialisation. Comparing whole vectors checks the order and the number of loads as well as
  // their kinds.
  auto kinds = [&] {
    std::vector<AdKind> out;
    for (const auto& load : network().loads()) out.push_back(load.kind);
    return out;
  };
  EXPECT_EQ(kinds(), (std::vector<AdKind>{AdKind::interstitial, AdKind::rewarded, AdKind::rewarded_interstitial}));
  world->step_frames(8);
  // The first three entries are unchanged, so finishing initialisation repeats no full-screen
  // load. It only appends one load for the standard banner and one for the rectangle.
  EXPECT_EQ(kinds(), (std::vector<AdKind>{AdKind::interstitial, AdKind::rewarded, AdKind::rewarded_interstitial,
                                          AdKind::banner, AdKind::banner}));
  const auto banners = network().banners();
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_TRUE(banners[0].visible);
  EXPECT_EQ(banners[1].size, hv::AdSize::medium_rectangle());
  // Loaded and visible are checked apart: the rectangle has to be fetched and kept hidden, which a
  // banner that simply never loaded would not satisfy.
  EXPECT_TRUE(banners[1].loaded);
  EXPECT_FALSE(banners[1].visible);
  // Every load carries the same request.
  for (const auto& load : network().loads()) {
    EXPECT_EQ(load.request.test_devices,
              (std::vector<std::string>{"hopvale-simulator", std::string(ads::k_test_device_hash)}));
    EXPECT_EQ(load.request.keywords, std::vector<std::string>{std::string(ads::k_sample_keyword)});
    // This value belongs to the single request and is `no`, while the network-wide configuration
    // checked above stays unspecified. Changing one must not be taken to change the other.
    EXPECT_EQ(load.request.child_directed, hv::ChildDirectedTreatment::no);
    EXPECT_EQ(load.request.extras, (std::vector<std::pair<std::string, std::string>>{{"color_bg", "9B30FF"}}));
  }
}

TEST_F(AdsStartup, AdUnitFollowsTestModeAndPlatform) {
  struct Case {
    hv::Platform platform;
    bool test;
    std::string banner, interstitial, rewarded, rewarded_interstitial;
  };
  const auto& a = hv::k_test_ad_units_android;
  const auto& i = hv::k_test_ad_units_ios;
  // In the live rows the rewarded ID is expected twice, because it also serves the rewarded
  // interstitial. The test-unit rows have a separate unit for that kind.
  const Case cases[] = {
      // Test on Android takes the test units even though the Android fields are filled.
      {hv::Platform::android, true, std::string(a.banner), std::string(a.interstitial), std::string(a.rewarded),
       std::string(a.rewarded_interstitial)},
      {hv::Platform::android, false, "and-banner", "and-inter", "and-rewarded", "and-rewarded"},
      {hv::Platform::iphone, true, std::string(i.banner), std::string(i.interstitial), std::string(i.rewarded),
       std::string(i.rewarded_interstitial)},
      {hv::Platform::iphone, false, "ios-banner", "ios-inter", "ios-rewarded", "ios-rewarded"},
      {hv::Platform::linux_player, true, "", "", "", ""},
      {hv::Platform::editor, false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps the network's load record from carrying over. Otherwise the
    // exact one-element vectors below would also hold the units of earlier cases.
    make_world(c.platform);
    // The callback sets the fields before the first frame runs. That order matters because the
    // full-screen loads go out in that frame and take their units from these fields.
    load_ads_scene(0, [&](AdsController& ads) {
      ads.Test = c.test;
      ads.Andriod_Banner_ID = "and-banner";
      ads.Andriod_Intertisial_ID = "and-inter";
      ads.Andriod_Rewarded_ID = "and-rewarded";
      ads.IOS_Banner_ID = "ios-banner";
      ads.IOS_Intertisial_ID = "ios-inter";
      ads.IOS_Rewarded_ID = "ios-rewarded";
    });
    world->step_frames(3);
    // Groups units by kind, keeping request order within a kind. A kind that was never requested
    // yields an empty vector through operator[], so a missing load shows up as a failed
    // comparison.
    std::map<AdKind, std::vector<std::string>> units;
    for (const auto& load : network().loads()) units[load.kind].push_back(load.unit);
    const std::string label = std::string(hv::to_string(c.platform)) + (c.test ? " test" : " live");
    // The standard banner and the rectangle share one unit, hence the same ID twice.
    EXPECT_EQ(units[AdKind::banner], (std::vector<std::string>{c.banner, c.banner})) << label;
    EXPECT_EQ(units[AdKind::interstitial], std::vector<std::string>{c.interstitial}) << label;
    EXPECT_EQ(units[AdKind::rewarded], std::vector<std::string>{c.rewarded}) << label;
    EXPECT_EQ(units[AdKind::rewarded_interstitial], std::vector<std::string>{c.rewarded_interstitial}) << label;
  }
}

TEST_F(AdsStartup, APlatformWithoutTestUnitsUsesTheDesktopUnitsInTestModeAndLive) {
  struct Case {
    hv::Platform platform;
    bool test;
    std::string banner, interstitial, rewarded, rewarded_interstitial;
  };
  const auto& a = hv::k_test_ad_units_android;
  // Test mode makes no difference in the desktop and editor rows, where the rewarded ID again
  // covers the rewarded interstitial. The iPhone row has just its banner field set, and the
  // desktop IDs, filled in for all cases, must not stand in for the other three.
  const Case cases[] = {
      {hv::Platform::linux_player, true, "desk-banner", "desk-inter", "desk-rewarded", "desk-rewarded"},
      {hv::Platform::windows_player, false, "desk-banner", "desk-inter", "desk-rewarded", "desk-rewarded"},
      {hv::Platform::editor, true, "desk-banner", "desk-inter", "desk-rewarded", "desk-rewarded"},
      // The phones keep their own table.
      {hv::Platform::android, true, std::string(a.banner), std::string(a.interstitial), std::string(a.rewarded),
       std::string(a.rewarded_interstitial)},
      {hv::Platform::iphone, false, "ios-banner", "", "", ""},
  };
  for (const Case& c : cases) {
    make_world(c.platform);
    load_ads_scene(0, [&](AdsController& ads) {
      ads.Test = c.test;
      ads.IOS_Banner_ID = "ios-banner";
      ads.Desktop_Banner_ID = "desk-banner";
      ads.Desktop_Intertisial_ID = "desk-inter";
      ads.Desktop_Rewarded_ID = "desk-rewarded";
    });
    world->step_frames(45);  // past the loads
    std::map<AdKind, std::vector<std::string>> units;
    for (const auto& load : network().loads()) units[load.kind].push_back(load.unit);
    const std::string label = std::string(hv::to_string(c.platform)) + (c.test ? " test" : " live");
    EXPECT_EQ(units[AdKind::banner], (std::vector<std::string>{c.banner, c.banner})) << label;
    EXPECT_EQ(units[AdKind::interstitial], std::vector<std::string>{c.interstitial}) << label;
    EXPECT_EQ(units[AdKind::rewarded], std::vector<std::string>{c.rewarded}) << label;
    EXPECT_EQ(units[AdKind::rewarded_interstitial], std::vector<std::string>{c.rewarded_interstitial}) << label;
    if (c.platform == hv::Platform::linux_player) {
      // So the desktop's banner loads and shows, the rectangle staying hidden.
      const auto banners = network().banners();
      ASSERT_EQ(banners.size(), 2u);
      EXPECT_TRUE(banners[0].visible) << label;
      EXPECT_FALSE(banners[1].visible) << label;
    }
  }
}

class AdsBanner : public AdsFixture {};

TEST_F(AdsBanner, MediumRectangleAtBottomLeftIs300By250AtTheBottomLeft) {
  make_world();
  load_ads_scene(0, [](AdsController& ads) {
    // This sets the type of the standard banner, so both banners are now medium rectangles and
    // only their index tells them apart: 0 is the configurable one, 1 the separate rectangle.
    ads.BannerType = BannerAdType::MediumRectangle;
    ads.BannerPosition = BannerAdPosition::BottomLeft;
  });
  world->step_frames(3);
  const auto banners = network().banners();
  ASSERT_EQ(banners.size(), 2u);
  const int screen_height = network().settings().screen_height;
  EXPECT_EQ(banners[0].size, hv::AdSize::medium_rectangle());
  EXPECT_EQ(banners[0].position, hv::AdPosition::bottom_left);
  // The rectangle's y is its top edge, counted down from the top of the screen. On a screen 1000
  // high, the 250-high banner starts at 750 and ends exactly at the bottom.
  EXPECT_EQ(banners[0].rect, (hv::ScreenRect{0, screen_height - 250, 300, 250}));
  EXPECT_TRUE(banners[0].visible);
}

TEST_F(AdsBanner, CustomPositionGoesToTheTopAndSaysSoOnce) {
  make_world();
  // Capturing starts before the scene loads, so a warning given during start-up is counted too.
  hv::LogCapture log;
  AdsController& ads = load_ads_scene(0, [](AdsController& c) { c.BannerPosition = BannerAdPosition::Custom; });
  world->step_frames(3);
  // A second request has to settle the position again. The warning count of 1 below covers both
  // requests, so the controller must remember that it has already reported the custom position.
  ads.RequestBannerAd();
  world->step();
  EXPECT_EQ(network().banners().back().position, hv::AdPosition::top);
  EXPECT_EQ(log.count(hv::LogLevel::warning), 1u);
  EXPECT_TRUE(log.contains("BannerPosition is Custom"));
}

TEST_F(AdsBanner, ShowHideAndDestroyActOnTheirOwnBanner) {
  make_world();
  AdsController& ads = load_ads_scene(0);
  world->step_frames(3);
  // At start the standard banner is visible and the rectangle hidden. These two calls flip both,
  // so a call that reached the wrong banner would leave at least one of the flags below wrong.
  ads.HideBannerAd();
  ads.ShowRecBanner();
  auto banners = network().banners();
  EXPECT_FALSE(banners[0].visible);
  EXPECT_TRUE(banners[1].visible);
  ads.DestroyRecBannerAd();
  ads.ShowBanner();
  // `banners` is a copy taken earlier and does not follow later calls, so it has to be fetched
  // again.
  banners = network().banners();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_TRUE(banners[0].visible);
  ads.RequestBannerAd();  // replaces the standard banner
  world->step();
  // One banner, not two: the request removes the old standard banner before or as it adds the new
  // one. The rectangle destroyed above does not come back.
  EXPECT_EQ(network().banners().size(), 1u);
}

class AdsEvents : public AdsFixture {};

TEST_F(AdsEvents, NetworkEventsRaiseTheirSceneEventsOnTheGameThreadInTheNextFrame) {
  hv::AdNetworkSystemSettings settings = quick();
  // Makes exactly one load fail, so the loaded and failed events can be told apart in the same
  // run.
  settings.network.fill.interstitial = false;
  make_world(hv::Platform::android, settings);
  // Both pointers are filled in by probe_binding while load_ads_scene builds the scene, so they
  // may be read only after that call has returned.
  Probe* loaded = nullptr;
  Probe* failed = nullptr;
  AdsController& ads = load_ads_scene(0, [&](AdsController& c) {
    c.OnAdLoadedEvent.push_back(probe_binding(loaded));
    c.OnAdFailedToLoadEvent.push_back(probe_binding(failed));
  });
  world->step();  // start: the loads complete at this frame's end
  EXPECT_EQ(loaded->hits + failed->hits, 0) << "nothing is raised inside the network's call";
  world->step();
  EXPECT_EQ(loaded->hits, 1) << "the rewarded ad";
  EXPECT_EQ(failed->hits, 1) << "the interstitial";
  world->step_frames(3);
  // The total is the rewarded ad from the earlier frame plus two banners. The rewarded
  // interstitial, also requested at start-up, adds to neither probe.
  EXPECT_EQ(loaded->hits, 3) << "and the two banners";
  // The test's own thread steps the world and is therefore the game thread. The probe noted the
  // thread of each hit, so an event raised straight from another thread would show here.
  for (std::thread::id id : loaded->threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(&ads, AdsController::Instance(*world));
}

// ShowRewardedAd with no primary rewarded ad loaded: the "rewardedVideo" placement pays only when finished.
class AdsRewardedFallback : public AdsFixture {};

TEST_F(AdsRewardedFallback, PaysRewardValueAndTenOnlyForAFinishedVideo) {
  struct Case {
    hv::UserAction action;
    bool fail_show;
    Result result;
    std::int32_t reward, score;
    std::string_view line;
  };
  // Only a finished video pays: 7 into Reward and 10 onto the 500 already in Score, giving 510. In
  // the last row the chosen action is still `finish`, but the failed show overrides it and both
  // keys keep their values.
  const Case cases[] = {
      {hv::UserAction::finish, false, Result::finished, 7, 510, ""},
      {hv::UserAction::skip, false, Result::skipped, 0, 500, "The player skipped the video - DO NOT REWARD!"},
      {hv::UserAction::finish, true, Result::failed, 0, 500, "Video failed to show"},
  };
  for (const Case& c : cases) {
    hv::AdNetworkSystemSettings settings = quick();
    // Without a fill there is no primary rewarded ad, which forces ShowRewardedAd onto the
    // placement video.
    settings.network.fill.rewarded = false;
    settings.network.user_action = c.action;
    settings.network.fail_show = c.fail_show;
    make_world(hv::Platform::android, settings);
    // A non-zero starting balance shows that the payout is added: overwriting the key would leave
    // 10 instead of 510.
    keys::write(world->store(), keys::Score, 500);
    AdsController& ads = load_ads_scene(0);
    world->step_frames(3);
    // Created after start-up, so the searched lines can only come from the show itself.
    hv::LogCapture log;
    ads.ShowRewardedAd();
    world->step_frames(12);
    const auto shown = network().shown();
    EXPECT_EQ(count(shown, AdKind::placement_video, c.result), 1) << hv::to_string(c.result);
    EXPECT_EQ(shown.back().unit, "rewardedVideo");
    EXPECT_EQ(key(keys::Reward), c.reward) << hv::to_string(c.result);
    EXPECT_EQ(key(keys::Score), c.score) << hv::to_string(c.result);
    if (!c.line.empty()) {
      EXPECT_TRUE(log.contains(c.line)) << c.line;
    }
  }
}

TEST_F(AdsRewardedFallback, ALoadedPrimaryRewardedAdPaysOnlyThroughWhatTheSceneBinds) {
  // The same finished ad is run with and without a binding. Unbound, both keys stay at 0 although
  // the ad was watched to its end, so the controller itself pays nothing on this path; the payout
  // comes from the scene calling OnRewardVideoCompleted.
  for (bool bound : {false, true}) {
    make_world();
    AdsController& ads = load_ads_scene(0, [&](AdsController& c) {
      if (!bound) return;
      // The component and method are given as strings, so the compiler will not notice if either
      // is renamed; these names have to be changed along with the class.
      hv::Binding pay;
      pay.target = &c.game_object();
      pay.component = "AdsController";
      pay.method = "OnRewardVideoCompleted";
      c.OnUserEarnedRewardEvent.push_back(pay);
    });
    world->step_frames(3);
    ads.ShowRewardedAd();
    world->step_frames(12);
    EXPECT_EQ(count(network().shown(), AdKind::rewarded, Result::finished), 1);
    // A ready primary ad must keep the fallback video from running as well, or one press could
    // show two ads.
    EXPECT_EQ(count(network().shown(), AdKind::placement_video, Result::finished), 0);
    EXPECT_EQ(key(keys::Reward), bound ? 7 : 0);
    EXPECT_EQ(key(keys::Score), bound ? 10 : 0);
  }
}

// A new rewarded request while the last one is on show (a scene reloading its ads on a close
// event, say) must not lose the reward the player is watching for.
TEST_F(AdsRewardedFallback, ARewardedAdReplacedWhileOnShowStillPaysItsRewardOnce) {
  hv::AdNetworkSystemSettings settings = quick();
  // Long enough for the ad to be still on show three frames after the call, which is when it gets
  // replaced, and short enough to end within the 60 frames stepped afterwards.
  settings.network.fullscreen_seconds = 0.5f;
  make_world(hv::Platform::android, settings);
  Probe* closed = nullptr;
  AdsController& ads = load_ads_scene(0, [&](AdsController& c) {
    hv::Binding pay;
    pay.target = &c.game_object();
    pay.component = "AdsController";
    pay.method = "OnRewardVideoCompleted";
    c.OnUserEarnedRewardEvent.push_back(pay);
    c.OnAdClosedEvent.push_back(probe_binding(closed));
  });
  world->step_frames(3);
  ads.ShowRewardedAd();
  world->step_frames(3);
  ASSERT_TRUE(network().current_fullscreen().has_value()) << "the ad is on show";
  ads.RequestAndLoadRewardedAd();  // replaces the handle under the ad on show
  world->step_frames(60);
  EXPECT_FALSE(network().current_fullscreen().has_value());
  EXPECT_EQ(count(network().shown(), AdKind::rewarded, Result::finished), 1);
  EXPECT_EQ(key(keys::Reward), 7) << "paid exactly once";
  EXPECT_EQ(key(keys::Score), 10);
  EXPECT_EQ(closed->hits, 1) << "the replaced ad's close still reaches the scene";

  // The new ad loaded meanwhile and pays once too; the old one is gone for good.
  ads.ShowRewardedAd();
  world->step_frames(60);
  EXPECT_EQ(count(network().shown(), AdKind::rewarded, Result::finished), 2);
  // Totals over both shows: 7 + 7 in Reward and 10 + 10 in Score. If the replaced ad could still
  // report, a third payout would raise them to 21 and 30.
  EXPECT_EQ(key(keys::Reward), 14);
  EXPECT_EQ(key(keys::Score), 20);
  EXPECT_EQ(closed->hits, 2);
}

TEST_F(AdsRewardedFallback, AReplacedRewardedAdNotOnShowIsDroppedWithItsEvents) {
  make_world(hv::Platform::android, quick());
  Probe* loaded = nullptr;
  AdsController& ads = load_ads_scene(0, [&](AdsController& c) { c.OnAdLoadedEvent.push_back(probe_binding(loaded)); });
  ads.RequestAndLoadRewardedAd();  // before the first one loads: it never reports
  world->step_frames(6);
  // Interstitial, the replacing rewarded ad, the rewarded interstitial and two banners; not the dropped one.
  EXPECT_EQ(loaded->hits, 4);
  // The network's record keeps the dropped request: one interstitial, two rewarded, one rewarded
  // interstitial and two banners make six.
  EXPECT_EQ(network().loads().size(), 6u);
}

class AdsVideoFallback : public AdsFixture {};

TEST_F(AdsVideoFallback, InterstitialFallbackChangesNoKeyWhateverItsResult) {
  for (hv::UserAction action : {hv::UserAction::finish, hv::UserAction::skip}) {
    hv::AdNetworkSystemSettings settings = quick();
    settings.network.fill.interstitial = false;
    settings.network.user_action = action;
    make_world(hv::Platform::android, settings);
    AdsController& ads = load_ads_scene(0);
    world->step_frames(3);
    ads.ShowInterstitialAd();
    world->step_frames(12);
    const auto shown = network().shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().kind, AdKind::placement_video);
    EXPECT_EQ(shown.back().unit, "video");
    // Asks whether the key exists instead of reading it, because a read would return the fallback
    // 0 and hide a payout of zero being written.
    EXPECT_FALSE(world->store().has("Reward"));
    EXPECT_FALSE(world->store().has("Score"));
  }
}

TEST_F(AdsVideoFallback, RewardedInterstitialPaysRewardOnlyThenFallsBackOnceDismissed) {
  make_world();
  keys::write(world->store(), keys::Score, 500);
  AdsController& ads = load_ads_scene(0);
  world->step_frames(3);
  // This kind pays 7 into Reward and leaves Score alone, unlike the fallback for rewarded ads,
  // which also adds 10 to Score.
  ads.ShowRewardedInterstitialAd();
  world->step_frames(12);
  EXPECT_EQ(count(network().shown(), AdKind::rewarded_interstitial, Result::finished), 1);
  EXPECT_EQ(key(keys::Reward), 7);
  EXPECT_EQ(key(keys::Score), 500);
  // The loaded ad was used up by the first show and no other is ready, so this call falls back to
  // the "video" placement, which pays nothing even when it is watched.
  ads.ShowRewardedInterstitialAd();
  world->step_frames(12);
  EXPECT_EQ(network().shown().back().kind, AdKind::placement_video);
  EXPECT_EQ(network().shown().back().unit, "video");
  EXPECT_EQ(key(keys::Reward), 7);
  EXPECT_EQ(key(keys::Score), 500);
}

TEST_F(AdsVideoFallback, NothingReadyShowsNothing) {
  hv::AdNetworkSystemSettings settings = quick();
  settings.network.fill.interstitial = false;
  settings.network.fill.rewarded = false;
  // Turns off the placement videos too, so neither show call has a fallback left.
  settings.network.fill.video = false;
  make_world(hv::Platform::android, settings);
  AdsController& ads = load_ads_scene(0);
  world->step_frames(3);
  // Comparing with a count taken beforehand ties the check to the two show calls, whatever the
  // record held already.
  const std::size_t before = network().shown().size();
  ads.ShowInterstitialAd();
  ads.ShowRewardedAd();
  world->step_frames(12);
  EXPECT_EQ(network().shown().size(), before);
}

TEST_F(AdsVideoFallback, ACallbackArrivingAfterTheAdsObjectIsGoneChangesNothing) {
  hv::AdNetworkSystemSettings settings = quick();
  settings.network.fill.rewarded = false;
  settings.network.fullscreen_seconds = 0.5f;
  make_world(hv::Platform::android, settings);
  AdsController& ads = load_ads_scene(0);
  world->step_frames(3);
  ads.ShowRewardedAd();
  // One frame lets the video get under way, so the controller is destroyed between the start of
  // the show and its result.
  world->step();
  world->destroy(ads.game_object());
  world->step_frames(60);
  // The network outlives the controller and still records the video as finished, which proves the
  // late result did arrive. The missing Reward key then shows that it was ignored and not paid.
  EXPECT_EQ(count(network().shown(), AdKind::placement_video, Result::finished), 1);
  EXPECT_FALSE(world->store().has("Reward"));
  EXPECT_EQ(AdsController::Instance(*world), nullptr);
}

// Uses plain TEST because the world here has no ad network, so the type registration and log
// switch have to be done by hand.
TEST(AdsWithoutNetwork, SaysSoOnceAndDoesNothing) {
  register_ads_types();
  hv::set_log_to_stderr(false);
  hv::LogCapture log;
  {
    // The inner scope destroys the world before the log is checked, so a warning given during
    // teardown would count as well. Start-up and the three calls below must produce one warning
    // between them.
    hv::World world;
    auto& ads = world.create_object("Ads").add_component<AdsController>();
    world.step();
    ads.ShowRewardedAd();
    ads.ShowInterstitialAd();
    ads.RequestBannerAd();
    world.step();
  }
  EXPECT_EQ(log.count(hv::LogLevel::warning), 1u);
  EXPECT_TRUE(log.contains("found no ad network"));
  // The switch is global to the process, so it is put back for the tests that follow. The checks
  // above are non-fatal and do not return early past this line.
  hv::set_log_to_stderr(true);
}

}  // namespace
