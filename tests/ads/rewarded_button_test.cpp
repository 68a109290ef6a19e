// The character screen's "Watch an ad" button as shipped, with the ad network answering from its
// worker thread whenever it gets there (no settling at frame ends, as on a device): a finished ad
// pays the reward into "Reward" and "Score" exactly once, a skipped or failed one pays nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "support/host_settings.hpp"

namespace {

using hv::Json;

constexpr int k_loading_frames = 101;
constexpr int k_reward_value = 10;  // the ads object's rewardValue in the scenes
constexpr int k_start_score = 500;  // what the character screen stores at its start

class RewardedButton : public ::testing::Test {
protected:
  void SetUp() override { hv::set_log_to_stderr(false); }
  void TearDown() override { hv::set_log_to_stderr(true); }

  void play(hv::UserAction action, bool fail_show) {
    hopvale::HostSettings s = test_support::in_memory_host();
    s.ads.settle_each_frame = false;
    s.ads.network.fullscreen_seconds = 0.3f;
    s.ads.network.skip_after_seconds = 0.1f;
    s.ads.network.user_action = action;
    s.ads.network.fail_show = fail_show;
    host = std::make_unique<hopvale::GameHost>(s);
    runner = std::make_unique<hopvale::Runner>(*host);
    std::string error;
    ASSERT_TRUE((error = host->start(3).text()).empty()) << error;
    step(k_loading_frames + 60);  // the loading image, and the ads' first loads
  }
  Json ask(const Json& request) { return Json::parse(runner->handle(request.dump())); }
  void step(int frames) { ASSERT_TRUE(ask({{"op", "step"}, {"frames", frames}})["ok"].get<bool>()); }
  int stored(const char* key) { return ask({{"op", "store_get"}, {"key", key}, {"type", "int"}})["value"].get<int>(); }
  /// Taps the button, lets the ad run its course and its callbacks land.
  void watch() {
    const Json a = ask({{"op", "click"}, {"path", "Canvas/Screen1_Selection/WatchAdButton"}});
    ASSERT_TRUE(a["ok"].get<bool>()) << a;
    step(60);
    host->ads().network().wait_idle();
    step(60);  // what the worker raised reaches the game thread; the next ad loads
    host->ads().network().wait_idle();
    step(2);
  }

  std::unique_ptr<hopvale::GameHost> host;
  std::unique_ptr<hopvale::Runner> runner;
};

TEST_F(RewardedButton, PaysOncePerFinishedAdAndNothingForASkippedOrFailedOne) {
  struct Case {
    const char* what;
    hv::UserAction action;
    bool fail_show;
    int paid_per_ad;
  };
  const Case cases[] = {
      {"finished", hv::UserAction::finish, false, 1},
      {"skipped", hv::UserAction::skip, false, 0},
      {"failed", hv::UserAction::finish, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play(c.action, c.fail_show);
    ASSERT_EQ(stored("Score"), k_start_score);
    for (int ad = 1; ad <= 3; ++ad) {
      watch();
      EXPECT_EQ(stored("Reward"), ad * c.paid_per_ad * k_reward_value) << "after ad " << ad;
      EXPECT_EQ(stored("Score"), k_start_score + ad * c.paid_per_ad * 10) << "after ad " << ad;
    }
    EXPECT_FALSE(host->ads().network().current_fullscreen().has_value()) << "no ad is left on screen";
    // The balance on screen follows.
    const Json label = ask({{"op", "get"}, {"path", "Canvas/Screen1_Selection/TopBar/ScorePanel/ScoreLabel"}, {"component", "Text"}, {"field", "text"}});
    EXPECT_EQ(label["value"], std::to_string(stored("Score")));
  }
}

// The network's events do come from its own thread; the game sees them only in its next frame.
TEST_F(RewardedButton, TheNetworkRaisesItsEventsOnItsWorkerThread) {
  play(hv::UserAction::finish, false);
  auto ad = host->ads().primary().create_rewarded("hopvale-rewarded-desktop");
  std::atomic<bool> on_worker{false}, earned{false};
  const std::thread::id game = std::this_thread::get_id();
  hv::AdEvents events;
  events.user_earned_reward = [&](const hv::Reward&) {
    on_worker = std::this_thread::get_id() != game;
    earned = true;
  };
  ad->subscribe(std::move(events));
  ad->load(hv::AdRequest{});
  for (int i = 0; i < 120 && !ad->is_loaded(); ++i) step(1);
  ASSERT_TRUE(ad->is_loaded());
  ad->show();
  for (int i = 0; i < 120 && !earned; ++i) {
    step(1);
    host->ads().network().wait_idle();
  }
  EXPECT_TRUE(earned);
  EXPECT_TRUE(on_worker);
}

}  // namespace
