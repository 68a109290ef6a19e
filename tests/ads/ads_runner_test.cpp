// The ads through the game as shipped: the menu scene's ads object, the host's ad network and
// the headless runner's services report.

#include <gtest/gtest.h>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "support/host_settings.hpp"

namespace {

using hv::Json;

// Drives the menu scene through the runner's JSON protocol, on an in-memory host with one-second
// ad cards. The host is declared before the runner because the runner is built on it and has to be
// destroyed first.
class AdsThroughTheRunner : public ::testing::Test {
protected:
  static hopvale::HostSettings settings() {
    hopvale::HostSettings s = test_support::in_memory_host();
    s.ads.network.fullscreen_seconds = 1.0f;
    return s;
  }
  void SetUp() override {
    hv::set_log_to_stderr(false);
    // Set before start(0), so the scene's ads object picks its units for this platform: the test
    // expects ids ending in "-android".
    host.services().set_platform(hv::Platform::android);
    std::string error;
    ASSERT_TRUE((error = host.start(0).text()).empty()) << error;
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  Json ask(const Json& request) { return Json::parse(runner.handle(request.dump())); }

  hopvale::GameHost host{settings()};
  hopvale::Runner runner{host};
};

TEST_F(AdsThroughTheRunner, ServicesReportTheAdsShown) {
  // Gives the first loads time to land. With no rewarded ad ready, ShowRewardedAd would fall back
  // to the video network.
  ask({{"op", "step"}, {"frames", 90}});
  Json call = ask({{"op", "call"}, {"path", "AdsManager"}, {"component", "AdsController"}, {"method", "ShowRewardedAd"}});
  ASSERT_TRUE(call["ok"].get<bool>()) << call;
  ask({{"op", "step"}, {"frames", 90}});
  const Json ads = ask({{"op", "services"}})["ads"];
  EXPECT_TRUE(ads.is_array());
  EXPECT_NE(std::find(ads.begin(), ads.end(),
                      Json{{"kind", "banner"}, {"unit", "hopvale-test-banner-android"}, {"result", "displayed"}}),
            ads.end())
      << ads;
  EXPECT_EQ(ads.back(), (Json{{"kind", "rewarded"}, {"unit", "hopvale-test-rewarded-android"}, {"result", "finished"}}));
  // The menu scene binds the earned reward to OnRewardVideoCompleted.
  EXPECT_EQ(ask({{"op", "store_get"}, {"key", "Reward"}, {"type", "int"}})["value"], 10);
  // Score grows by 10 per paid ad and Reward by the scene's rewardValue; they match here because
  // that value is also 10.
  EXPECT_EQ(ask({{"op", "store_get"}, {"key", "Score"}, {"type", "int"}})["value"], 10);
}

// The controller outlives a scene load and scene 0 brings its own ads object, so a duplicate left
// alive would show up as a second path.
TEST_F(AdsThroughTheRunner, ReloadingTheMenuKeepsOneController) {
  ask({{"op", "step"}, {"frames", 2}});
  ASSERT_TRUE(ask({{"op", "load_scene"}, {"index", 0}})["ok"].get<bool>());
  ask({{"op", "step"}, {"frames", 2}});
  EXPECT_EQ(ask({{"op", "find"}, {"class", "AdsController"}})["paths"], Json::array({"AdsManager"}));
}

}  // namespace
