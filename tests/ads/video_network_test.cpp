// The second video network's behaviours (game ids, the direct-show listener, the legacy rewarded
// path) and the scene triggers that show and hide ads.

#include "ads_fixture.hpp"

namespace {

using ads_test::AdsFixture;
using ads_test::count;
using hv::AdKind;
using Result = hv::ShownAd::Result;

class AdsVideoNetwork : public AdsFixture {};

// Makes a fresh world per case and compares the initialisations the network recorded, order
// included: on android with Test off, both interfaces must carry "1110001", placement first and
// direct second.
TEST_F(AdsVideoNetwork, BothInterfacesInitialiseWithTheGameIdOfPlatformAndTestMode) {
  struct Case {
    hv::Platform platform;
    bool test;
    bool placement_content_supported;
    std::vector<AdKind> interfaces;
    std::string game_id;
  };
  const std::vector<AdKind> both{AdKind::placement_video, AdKind::direct_video};
  const Case cases[] = {
      {hv::Platform::android, true, true, both, std::string(ads::k_test_game_id_android)},
      {hv::Platform::android, false, true, both, "1110001"},
      {hv::Platform::iphone, true, true, both, std::string(ads::k_test_game_id_ios)},
      {hv::Platform::iphone, false, true, both, "2220002"},
      // Elsewhere the default stays: the iOS test id.
      {hv::Platform::linux_player, false, true, both, std::string(ads::k_test_game_id_ios)},
      {hv::Platform::linux_player, true, false, {AdKind::direct_video}, std::string(ads::k_test_game_id_ios)},
  };
  for (const Case& c : cases) {
    hv::AdNetworkSystemSettings settings = quick();
    settings.network.placement_content_supported = c.placement_content_supported;
    make_world(c.platform, settings);
    // The ids and Test are set before the object wakes, so the behaviours already find them when
    // they initialise the network.
    load_ads_scene(0, [&](AdsController& ads) {
      ads.Test = c.test;
      ads.Andriod_VideoAD_ID = "1110001";
      ads.IOS_VideoAD_ID = "2220002";
    });
    world->step();
    const auto inits = network().video_inits();
    std::vector<AdKind> interfaces;
    for (const auto& init : inits) {
      // Kinds are gathered in call order, so an interface initialised twice or out of turn fails
      // the comparison after the loop.
      interfaces.push_back(init.kind);
      EXPECT_EQ(init.game_id, c.game_id) << hv::to_string(c.platform);
      EXPECT_EQ(init.test_mode, c.test);
    }
    EXPECT_EQ(interfaces, c.interfaces) << hv::to_string(c.platform);
  }
}

// With registerListener set before waking, the listener shows its placement whenever it is ready,
// so 20 frames with 0.1-second cards finish at least one video although the test calls no show
// method.
TEST_F(AdsVideoNetwork, RegisteredListenerShowsItsPlacementWhenReadyAndPaysForAFinishedVideo) {
  make_world();
  load_ads_scene(0, [](AdsController& ads) { ads.game_object().get_component<RewardedVideoAD>()->registerListener = true; });
  world->step_frames(20);
  const auto shown = network().shown();
  const int finished = count(shown, AdKind::direct_video, Result::finished);
  ASSERT_GE(finished, 1);
  for (const auto& ad : shown)
    if (ad.kind == AdKind::direct_video) {
      EXPECT_EQ(ad.unit, "rewardedVideo");
    }
  // Each finished video pays once; one may be finishing in the last frame, its pay still queued.
  const std::int32_t reward = key(keys::Reward);
  // With 3 videos finished, Reward is 21, or 14 while the last pay is still queued, and Score is
  // then 30 or 20. The division is exact because Reward grows in steps of 7.
  EXPECT_TRUE(reward == 7 * finished || reward == 7 * (finished - 1)) << reward;
  EXPECT_EQ(key(keys::Score), reward / 7 * 10);
}

TEST_F(AdsVideoNetwork, ListenerLogsAFailedVideoAndTheDefaultRegistersNothing) {
  hv::AdNetworkSystemSettings settings = quick();
  settings.network.fail_show = true;
  make_world(hv::Platform::android, settings);
  // Capturing starts before the scene loads, so lines written while the object wakes count too.
  hv::LogCapture log;
  load_ads_scene(0, [](AdsController& ads) { ads.game_object().get_component<RewardedVideoAD>()->registerListener = true; });
  world->step_frames(4);
  EXPECT_TRUE(log.contains(hv::LogLevel::warning, "The ad did not finish due to an error."));
  // Asks for the key itself, so even a stored 0 would fail here.
  EXPECT_FALSE(world->store().has("Reward"));

  make_world();
  load_ads_scene(0);
  // As many frames as a registered listener needs to finish at least one video.
  world->step_frames(20);
  EXPECT_EQ(count(network().shown(), AdKind::direct_video, Result::finished), 0);
}

// With registerListener left at its default, no finish reaches the reward code: the video runs to
// its end, yet the Reward key is not even created.
TEST_F(AdsVideoNetwork, ShowVideoRewardAdShowsItsPlacementWithoutPaying) {
  make_world();
  load_ads_scene(0);
  world->step_frames(2);
  world->find_object_of_type<RewardedVideoAD>()->ShowVideoRewardAd();
  world->step_frames(12);
  EXPECT_EQ(count(network().shown(), AdKind::direct_video, Result::finished), 1);
  EXPECT_FALSE(world->store().has("Reward"));
}

// Takes both branches: with a legacy video loaded, that one finishes and Reward stays 0; without
// it, the placement video finishes instead and pays rewardValue, 7.
TEST_F(AdsVideoNetwork, RewardVideoCallerPrefersTheLegacyVideoWhichPaysNothing) {
  for (bool legacy_loaded : {true, false}) {
    make_world();
    load_ads_scene(0);
    if (legacy_loaded) networks->primary().legacy_rewarded_video().load("legacy", hv::AdRequest{});
    world->step_frames(3);
    world->find_object_of_type<PersonlizedRewarded>()->rewardVideocaller();
    world->step_frames(12);
    const auto shown = network().shown();
    EXPECT_EQ(count(shown, AdKind::legacy_rewarded_video, Result::finished), legacy_loaded ? 1 : 0);
    EXPECT_EQ(count(shown, AdKind::placement_video, Result::finished), legacy_loaded ? 0 : 1);
    EXPECT_EQ(key(keys::Reward), legacy_loaded ? 0 : 7);
  }
}

// An object without an AdsController gets an error line, and neither video interface is
// initialised.
TEST_F(AdsVideoNetwork, PersonlizedRewardedNeedsAControllerOnItsOwnObject) {
  make_world();
  hv::LogCapture log;
  load_scene_with<PersonlizedRewarded>(0, "Stray");
  world->step();
  EXPECT_TRUE(log.contains(hv::LogLevel::error, "needs an AdsController on the same object"));
  EXPECT_TRUE(network().video_inits().empty());
}

class AdsTriggers : public AdsFixture {};

// Scenes 1 and 2 hold just a trigger, so both rely on the controller that survived from scene 0.
// Entry 1 of banners() is the rectangle, which exists early but stays hidden until Adcalling shows
// it.
TEST_F(AdsTriggers, AdcallingShowsTheInterstitialThenTheRectangleAndHidebannerHidesIt) {
  make_world();
  load_ads_scene(0);
  world->step_frames(3);
  EXPECT_FALSE(network().banners()[1].visible);
  load_scene_with<Adcalling>(1, "Trigger");
  world->step();
  ASSERT_TRUE(network().current_fullscreen().has_value());
  EXPECT_EQ(network().current_fullscreen()->kind, AdKind::interstitial);
  EXPECT_TRUE(network().banners()[1].visible);
  world->step_frames(12);
  load_scene_with<hidebanner>(2, "Hide");
  world->step();
  EXPECT_FALSE(network().banners()[1].visible);
}

TEST_F(AdsTriggers, AdcallingFallsBackToTheVideoAndHidesTheRectangleOnDemand) {
  hv::AdNetworkSystemSettings settings = quick();
  // With no interstitial to show, the trigger must end up with the placement "video", not the
  // listener's "rewardedVideo".
  settings.network.fill.interstitial = false;
  make_world(hv::Platform::android, settings);
  load_ads_scene(0);
  world->step_frames(3);
  Adcalling& trigger = load_scene_with<Adcalling>(1, "Trigger");
  world->step();
  ASSERT_TRUE(network().current_fullscreen().has_value());
  EXPECT_EQ(network().current_fullscreen()->kind, AdKind::placement_video);
  EXPECT_EQ(network().current_fullscreen()->unit, "video");
  // Called directly with no step after it, so the rectangle has to be hidden by the time the call
  // returns.
  trigger.hiderectbanner();
  EXPECT_FALSE(network().banners()[1].visible);
}

// No ads scene is loaded, so the trigger finds no controller and has to log that instead of using
// one.
TEST_F(AdsTriggers, WithoutAControllerATriggerSaysSoAndDoesNothing) {
  make_world();
  hv::LogCapture log;
  load_scene_with<hidebanner>(0, "Lonely");
  world->step();
  EXPECT_TRUE(log.contains("found no AdsController"));
}

}  // namespace
