// The local ad network: loads by fill and latency, full-screen cards and what the user does with
// them, banners on screen, the second network's placements and listeners, and callbacks that
// arrive on the network's own thread.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/adnet/ad_network_system.hpp"
#include "engine/adnet/local_ad_network.hpp"
#include "engine/adnet/main_thread_dispatch.hpp"
#include "engine/core/world.hpp"

namespace {

// Events as handlers saw them, with the thread each ran on.
class Recorder {
public:
  // The handler keeps a pointer to this recorder, so the recorder must still exist whenever the
  // handler runs. The text is captured by value and may be a temporary.
  std::function<void()> note(std::string what) {
    return [this, what] { add(what); };
  }
  // The error's message is joined to the name, which gives texts such as "failed_to_load: No
  // fill."
  std::function<void(const hv::AdError&)> note_error(std::string what) {
    return [this, what](const hv::AdError& e) { add(what + ": " + e.message); };
  }
  // Every handler set here writes to the one list, so a comparison checks the order across
  // different kinds of event as well as their number.
  hv::AdEvents events() {
    hv::AdEvents e;
    e.loaded = note("loaded");
    e.failed_to_load = note_error("failed_to_load");
    e.opening = note("opening");
    e.closed = note("closed");
    e.leaving_application = note("leaving_application");
    e.failed_to_show = note_error("failed_to_show");
    e.user_earned_reward = [this](const hv::Reward& r) { add("reward " + r.type); };
    return e;
  }
  // Handlers run on the network's thread while the test reads from its own, so both lists change
  // under the lock. They grow together: the same index in each belongs to the same event.
  void add(const std::string& what) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(what);
    m_threads.push_back(std::this_thread::get_id());
  }
  // Taking the events also clears the thread ids, so a test that wants threads() has to read it
  // before the next take(). Each call returns just what arrived since the previous one.
  std::vector<std::string> take() {
    std::lock_guard lock(m_mutex);
    m_threads.clear();
    return std::exchange(m_events, {});
  }
  // The list is copied under the lock, so the caller can read it while handlers go on adding.
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_events;
  std::vector<std::thread::id> m_threads;
};

using Events = std::vector<std::string>;

hv::AdRequest request() { return hv::AdRequestBuilder().add_keyword("test").build(); }

// advance() then wait for the worker: what fell due has reached the handlers.
void settle(hv::LocalAdNetwork& network, float seconds = 0.0f) {
  // Advancing makes work due, and waiting lets the worker finish its callbacks. Without the wait a
  // test could read its results too early; with zero seconds the call still delivers what is
  // already due.
  network.advance(seconds);
  network.wait_idle();
}

TEST(BannerRect, PlacesEachSizeAtItsPosition) {
  // A rectangle is x, y, width and height, with y growing downwards. A 320 × 50 banner at the
  // bottom of the screen sits at x = (400 - 320) / 2 = 40 and y = 800 - 50 = 750. A size wider
  // than the screen is not shrunk: at the right edge 468 gives x = 400 - 468 = -68.
  struct Case {
    hv::AdSize size;
    hv::AdPosition position;
    hv::ScreenRect rect;
  };
  // A 400 × 800 screen.
  const Case cases[] = {
      {hv::AdSize::banner(), hv::AdPosition::top, {40, 0, 320, 50}},
      {hv::AdSize::banner(), hv::AdPosition::bottom, {40, 750, 320, 50}},
      {hv::AdSize::medium_rectangle(), hv::AdPosition::bottom_left, {0, 550, 300, 250}},
      {hv::AdSize::medium_rectangle(), hv::AdPosition::center, {50, 275, 300, 250}},
      {hv::AdSize::iab_banner(), hv::AdPosition::top_right, {-68, 0, 468, 60}},
      {hv::AdSize::leaderboard(), hv::AdPosition::bottom_right, {-328, 710, 728, 90}},
      {hv::AdSize::smart_banner(), hv::AdPosition::top_left, {0, 0, 400, 90}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hv::banner_rect(c.size, c.position, 400, 800), c.rect) << hv::to_string(c.position);
  // The full-width banner's height follows the screen's.
  EXPECT_EQ(hv::banner_rect(hv::AdSize::smart_banner(), hv::AdPosition::top, 320, 400).height, 32);
  // A height of exactly 720 still gives 50, while the 800-high screen in the table gives 90.
  EXPECT_EQ(hv::banner_rect(hv::AdSize::smart_banner(), hv::AdPosition::top, 320, 720).height, 50);
}

TEST(LocalAdLoad, OutcomeFollowsFillAndAdUnit) {
  // The empty unit id is tried with fill switched on, so its failure comes from the id and not
  // from a lack of ads.
  struct Case {
    bool fill;
    std::string unit;
    Events events;
    bool loaded;
  };
  const Case cases[] = {
      {true, "unit", {"loaded"}, true},
      {false, "unit", {"failed_to_load: No fill."}, false},
      {true, "", {"failed_to_load: Invalid ad unit id: empty."}, false},
  };
  for (const Case& c : cases) {
    hv::LocalAdNetworkSettings settings;
    settings.fill.interstitial = c.fill;
    // Each case gets its own network, so no loaded ad or pending callback carries over from the
    // case before.
    hv::LocalAdNetwork network(settings);
    Recorder rec;
    auto ad = network.primary().create_interstitial(c.unit);
    // The handlers are attached before the load starts, so its result cannot arrive unheard.
    ad->subscribe(rec.events());
    ad->load(request());
    settle(network);
    EXPECT_EQ(rec.take(), c.events) << "fill " << c.fill << ", unit \"" << c.unit << "\"";
    EXPECT_EQ(ad->is_loaded(), c.loaded);
  }
}

TEST(LocalAdLoad, ResultArrivesOnTheNetworksThreadAfterTheLatency) {
  hv::LocalAdNetworkSettings settings;
  settings.load_latency = 0.5f;
  hv::LocalAdNetwork network(settings);
  Recorder rec;
  auto ad = network.primary().create_rewarded("unit");
  ad->subscribe(rec.events());
  ad->load(request());
  // Half of the 0.5 second latency has passed here; the second quarter below completes it.
  settle(network, 0.25f);
  // This also empties the recorder's thread list, so the single id expected below must come from
  // the load's result.
  EXPECT_TRUE(rec.take().empty());
  EXPECT_FALSE(ad->is_loaded());
  network.advance(0.25f);
  network.wait_idle();
  // The ids are read without a take() in between, which would have cleared them.
  auto threads = rec.threads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_TRUE(ad->is_loaded());
  ASSERT_EQ(network.loads().size(), 1u);
  // The request is recorded with the load, so a test can check which ad kind and keywords reached
  // the network.
  EXPECT_EQ(network.loads()[0].kind, hv::AdKind::rewarded);
  EXPECT_EQ(network.loads()[0].request.keywords, std::vector<std::string>{"test"});
}

TEST(LocalAdInitialise, CompletesOnceAfterItsLatency) {
  hv::LocalAdNetworkSettings settings;
  settings.init_latency = 1.0f;
  hv::LocalAdNetwork network(settings);
  // The counter is atomic because the callback can run on the network's thread while the test
  // reads it.
  std::atomic<int> completions{0};
  network.primary().initialize([&](const hv::InitializationStatus&) { ++completions; });
  settle(network, 0.5f);
  EXPECT_EQ(completions.load(), 0);
  settle(network, 0.5f);
  // Five further seconds give a repeated completion the chance to show up; the count must stay at
  // one.
  settle(network, 5.0f);
  EXPECT_EQ(completions.load(), 1);
  EXPECT_EQ(network.initializations_completed(), 1);
}

// A rewarded card through each user action: what the handlers see and what is recorded.
TEST(LocalFullscreen, UserActionDecidesRewardAndRecord) {
  // seconds_to_end is the moment the chosen action takes the card down: 3 seconds for finish, when
  // the card has run out, and 1 second for skip, when skipping becomes possible.
  struct Case {
    hv::UserAction action;
    float seconds_to_end;
    Events events;
    hv::ShownAd::Result result;
  };
  const Case cases[] = {
      {hv::UserAction::finish, 3.0f, {"opening", "reward coins", "closed"}, hv::ShownAd::Result::finished},
      {hv::UserAction::skip, 1.0f, {"opening", "closed"}, hv::ShownAd::Result::skipped},
  };
  for (const Case& c : cases) {
    hv::LocalAdNetworkSettings settings;
    settings.fullscreen_seconds = 3.0f;
    settings.skip_after_seconds = 1.0f;
    settings.user_action = c.action;
    hv::LocalAdNetwork network(settings);
    Recorder rec;
    auto ad = network.primary().create_rewarded("unit-r");
    ad->subscribe(rec.events());
    ad->load(request());
    settle(network);
    // The loaded event is dropped here so that the later comparison starts with opening.
    rec.take();
    ad->show();
    // The clock stops half a second before the card should end, to prove that it is still up just
    // before that moment.
    settle(network, c.seconds_to_end - 0.5f);
    ASSERT_TRUE(network.current_fullscreen().has_value());
    // The finish case has advanced 2.5 of 3 seconds and has 0.5 left; the skip case has advanced
    // 0.5 and has 2.5 left. Both equal 3.5 minus seconds_to_end.
    EXPECT_FLOAT_EQ(network.current_fullscreen()->seconds_left, 3.5f - c.seconds_to_end);
    EXPECT_TRUE(network.current_fullscreen()->rewarded);
    settle(network, 0.5f);
    EXPECT_FALSE(network.current_fullscreen().has_value());
    EXPECT_EQ(rec.take(), c.events);
    ASSERT_EQ(network.shown().size(), 1u);
    EXPECT_EQ(network.shown()[0].unit, "unit-r");
    EXPECT_EQ(network.shown()[0].result, c.result);
    EXPECT_FALSE(ad->is_loaded()) << "a full-screen ad shows once";
  }
}

TEST(LocalFullscreen, WithNoHeadlessActionThePlayerSkipsOrClosesWhenTheControlIsUp) {
  hv::LocalAdNetworkSettings settings;
  settings.fullscreen_seconds = 3.0f;
  settings.skip_after_seconds = 1.0f;
  // With no action set the network never ends the card by itself, so its end is left to the skip
  // and close calls.
  settings.user_action = hv::UserAction::none;
  hv::LocalAdNetwork network(settings);
  auto ad = network.primary().create_interstitial("unit-i");
  ad->load(request());
  settle(network);
  ad->show();
  settle(network, 0.5f);
  EXPECT_FALSE(network.current_fullscreen()->skippable);
  // Only 0.5 of the 1 second before skipping has passed, so the call is refused, returns false and
  // leaves the card up.
  EXPECT_FALSE(network.skip_fullscreen());
  settle(network, 10.0f);
  EXPECT_TRUE(network.current_fullscreen()->skippable) << "nobody closes it";
  // Closing after the full 3 seconds have run is recorded as finished, not as skipped.
  EXPECT_TRUE(network.close_fullscreen());
  EXPECT_FALSE(network.current_fullscreen().has_value());
  EXPECT_EQ(network.shown().back().result, hv::ShownAd::Result::finished);
}

TEST(LocalFullscreen, ShowFailsWhenSetToFailNotLoadedOrAnotherIsUp) {
  hv::LocalAdNetworkSettings settings;
  settings.user_action = hv::UserAction::none;
  hv::LocalAdNetwork network(settings);
  Recorder rec;
  auto first = network.primary().create_interstitial("a");
  auto second = network.primary().create_rewarded("b");
  second->subscribe(rec.events());
  // Nothing has been loaded yet, so this show is refused and the handler gets an error instead of
  // an opening event.
  second->show();
  settle(network);
  EXPECT_EQ(rec.take(), Events{"failed_to_show: The ad is not loaded."});
  first->load(request());
  second->load(request());
  settle(network);
  rec.take();
  // The first ad stays up because no user action is set, which keeps the screen occupied when the
  // second is shown.
  first->show();
  second->show();
  settle(network);
  EXPECT_EQ(rec.take(), Events{"failed_to_show: Another ad is showing."});
  settings.fail_show = true;
  // Settings can be changed on a running network. The first card is still up, yet the next error
  // is the forced one, so fail_show takes precedence over the busy screen.
  network.set_settings(settings);
  second->show();
  settle(network);
  EXPECT_EQ(rec.take(), Events{"failed_to_show: The ad failed to show."});
  // A show that fails leaves a record too, with the result failed.
  EXPECT_EQ(network.shown().back().result, hv::ShownAd::Result::failed);
}

TEST(LocalBanner, LoadedBannerIsOnScreenUnlessHidden) {
  hv::LocalAdNetwork network;
  auto shown = network.primary().create_banner("ban", hv::AdSize::banner(), hv::AdPosition::bottom);
  auto hidden = network.primary().create_banner("rect", hv::AdSize::medium_rectangle(), hv::AdPosition::center);
  shown->load(request());
  hidden->load(request());
  hidden->hide();  // before its load completes: it stays hidden
  settle(network);
  // The list is fetched again after each change, and its entries follow the order in which the
  // banners were created.
  auto banners = network.banners();
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_TRUE(banners[0].visible);
  EXPECT_TRUE(banners[1].loaded);
  EXPECT_FALSE(banners[1].visible);
  hidden->show();
  hidden->show();  // already on screen: not shown twice
  // Destroying a banner removes it from the screen list, but its earlier showing stays in the
  // records checked below.
  shown->destroy();
  banners = network.banners();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].unit, "rect");
  EXPECT_TRUE(banners[0].visible);
  const auto records = network.shown();
  // One record belongs to the first banner and one to the second. The repeated show() call on a
  // visible banner adds none.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].unit, "ban");
  EXPECT_EQ(records[1].unit, "rect");
  EXPECT_EQ(records[1].result, hv::ShownAd::Result::displayed);
}

TEST(LocalBanner, DestroyedAdRaisesNothingMore) {
  hv::LocalAdNetwork network;
  Recorder rec;
  auto banner = network.primary().create_banner("ban", hv::AdSize::banner(), hv::AdPosition::top);
  banner->subscribe(rec.events());
  banner->load(request());
  // The load has been requested but not yet delivered, so destroying the banner has to cancel a
  // result that is still on its way.
  banner->destroy();
  settle(network);
  // The storm raises handlers without any load, so it would reach the subscriber if the destroyed
  // banner were still registered.
  network.storm(3);
  network.wait_idle();
  EXPECT_TRUE(rec.take().empty());
  banner->show();  // a destroyed banner does nothing
  EXPECT_TRUE(network.banners().empty());
}

TEST(LocalRewardedInterstitial, HandsTheAdOverAndPaysOnceOnAFinishedShow) {
  hv::LocalAdNetworkSettings settings;
  settings.fullscreen_seconds = 1.0f;
  hv::LocalAdNetwork network(settings);
  // The load callback writes held and load_error from the network's thread, so it and the test
  // take this lock before touching them.
  std::mutex mutex;
  std::unique_ptr<hv::RewardedInterstitialAd> held;
  // Success is reported as an empty text. Starting from other words separates a successful
  // callback from one that never ran.
  std::string load_error = "not called";
  network.primary().load_rewarded_interstitial("ri", request(),
                                               [&](std::unique_ptr<hv::RewardedInterstitialAd> ad, const std::string& e) {
                                                 std::lock_guard lock(mutex);
                                                 // The callback receives ownership of the ad and has
                                                 // to move it out, because the ad would otherwise be
                                                 // destroyed when the callback returns.
                                                 held = std::move(ad);
                                                 load_error = e;
                                               });
  settle(network);
  // The lock is held to the end of the test. That does not block the show's callbacks, since they
  // use only the recorder, which has its own lock.
  std::lock_guard lock(mutex);
  ASSERT_TRUE(held);
  EXPECT_EQ(load_error, "");
  Recorder rec;
  hv::FullScreenContentEvents events;
  events.presented = rec.note("presented");
  events.dismissed = rec.note("dismissed");
  held->subscribe(std::move(events));
  held->show([&](const hv::Reward&) { rec.add("reward"); });
  settle(network, 1.0f);
  // The card lasts one second and has ended by now. The extra second would reveal a second reward
  // or dismissal.
  settle(network, 1.0f);
  EXPECT_EQ(rec.take(), (Events{"presented", "reward", "dismissed"}));
}

TEST(LocalRewardedInterstitial, FailedLoadHandsOverNothing) {
  hv::LocalAdNetworkSettings settings;
  settings.fill.rewarded_interstitial = false;
  hv::LocalAdNetwork network(settings);
  // The flag starts as true, so reading false proves that the callback ran and was given no ad.
  std::atomic<bool> got_ad{true};
  std::string error;
  std::mutex mutex;
  network.primary().load_rewarded_interstitial("ri", request(), [&](auto ad, const std::string& e) {
    std::lock_guard lock(mutex);
    got_ad = ad != nullptr;
    error = e;
  });
  settle(network);
  std::lock_guard lock(mutex);
  EXPECT_FALSE(got_ad);
  EXPECT_EQ(error, "No fill.");
}

TEST(LocalPlacements, ReadyAfterInitialiseAndLatencyAndFinishCalledOnce) {
  hv::LocalAdNetworkSettings settings;
  settings.load_latency = 1.0f;
  settings.fullscreen_seconds = 2.0f;
  hv::LocalAdNetwork network(settings);
  hv::PlacementContentAds& video = network.placement_content();
  // Before initialize() no placement is ready, even though the network itself exists.
  EXPECT_FALSE(video.is_ready("video"));
  video.initialize("0000002", true);
  settle(network, 0.5f);
  EXPECT_FALSE(video.is_ready("video"));
  // A known placement that is still loading returns content of type no_fill, while an unknown name
  // returns no content at all, as checked below. Callers have to handle both answers.
  EXPECT_EQ(video.get_placement_content("video")->type, hv::PlacementContentType::no_fill);
  settle(network, 0.5f);
  EXPECT_TRUE(video.is_ready("video"));
  EXPECT_FALSE(video.get_placement_content("elsewhere").has_value());
  auto content = video.get_placement_content("rewardedVideo");
  ASSERT_EQ(content->type, hv::PlacementContentType::show_ad);

  Recorder rec;
  hv::ShowAdCallbacks callbacks;
  callbacks.started = rec.note("started");
  // The result is turned into text, so the finish callback appears in the events as "finished" and
  // its outcome is checked along with its order.
  callbacks.finished = [&](hv::ShowResult r) { rec.add(std::string(hv::to_string(r))); };
  video.show(*content, callbacks);
  EXPECT_FALSE(video.is_ready("rewardedVideo")) << "busy while its card is up";
  // The card lasts 2 seconds and the loop runs for 4, so a finish callback raised twice would
  // appear in the list.
  for (int i = 0; i < 4; ++i) settle(network, 1.0f);
  EXPECT_EQ(rec.take(), (Events{"started", "finished"}));
  ASSERT_EQ(network.video_inits().size(), 1u);
  EXPECT_EQ(network.video_inits()[0].game_id, "0000002");
  EXPECT_TRUE(network.video_inits()[0].test_mode);
}

// Each listener callback becomes one line of text holding the placement's name, so a single list
// shows the order of events over all placements.
class ListenerRecorder final : public hv::VideoAdListener {
public:
  void on_ready(std::string_view p) override { rec.add("ready " + std::string(p)); }
  void on_did_error(std::string_view m) override { rec.add("error " + std::string(m)); }
  void on_did_start(std::string_view p) override { rec.add("start " + std::string(p)); }
  void on_did_finish(std::string_view p, hv::ShowResult r) override {
    rec.add("finish " + std::string(p) + " " + std::string(hv::to_string(r)));
  }
  Recorder rec;
};

TEST(LocalDirectShow, ListenersHearReadyStartAndFinishUntilRemoved) {
  hv::LocalAdNetworkSettings settings;
  settings.fullscreen_seconds = 1.0f;
  hv::LocalAdNetwork network(settings);
  auto listener = std::make_shared<ListenerRecorder>();
  hv::DirectShowAds& direct = network.direct_show();
  direct.add_listener(listener);
  direct.initialize("0000001", false);
  // No load latency is set in this test, so advancing by zero is enough to make both placements
  // ready.
  settle(network);
  EXPECT_EQ(listener->rec.take(), (Events{"ready video", "ready rewardedVideo"}));
  EXPECT_TRUE(direct.is_ready());
  direct.show("rewardedVideo");
  // The card's single second is played out in this one call, so the start, the finish and the new
  // ready notices for both placements arrive together.
  settle(network, 1.0f);
  EXPECT_EQ(listener->rec.take(),
            (Events{"start rewardedVideo", "finish rewardedVideo finished", "ready video", "ready rewardedVideo"}));
  // The show that follows still runs on the network; the empty list shows that a removed listener
  // hears none of it.
  direct.remove_listener(*listener);
  direct.show("video");
  settle(network, 1.0f);
  EXPECT_TRUE(listener->rec.take().empty());
}

TEST(LocalDirectShow, ShowingAPlacementThatIsNotReadyFails) {
  hv::LocalAdNetwork network;
  auto listener = std::make_shared<ListenerRecorder>();
  network.direct_show().add_listener(listener);
  // The network was never initialized, so the placement is not ready. The listener hears an error
  // and then a finish with the result failed, so code that waits for the finish is not left
  // hanging.
  network.direct_show().show("video");
  settle(network);
  EXPECT_EQ(listener->rec.take(), (Events{"error The placement is not ready.", "finish video failed"}));
  EXPECT_EQ(network.shown().back().kind, hv::AdKind::direct_video);
  EXPECT_EQ(network.shown().back().result, hv::ShownAd::Result::failed);
}

TEST(LocalAdNetworkLifetime, HandlesOutlivingTheNetworkDoNothing) {
  // The handles are declared outside the inner block, so they are still alive when the network is
  // destroyed.
  std::unique_ptr<hv::BannerView> banner;
  std::unique_ptr<hv::RewardedAd> rewarded;
  {
    hv::LocalAdNetwork network;
    banner = network.primary().create_banner("b", hv::AdSize::banner(), hv::AdPosition::top);
    rewarded = network.primary().create_rewarded("r");
    // The load is never settled, so the network is also destroyed with a request outstanding.
    rewarded->load(request());
  }
  banner->load(request());
  banner->show();
  rewarded->show();
  EXPECT_FALSE(rewarded->is_loaded());
  // Releasing the handles explicitly makes their destructors part of the test, since they too run
  // without a network.
  banner.reset();
  rewarded.reset();
}

TEST(LocalAdStorm, RaisesEveryHandlerTheGivenNumberOfTimes) {
  hv::LocalAdNetwork network;
  std::atomic<int> rewards{0};
  std::atomic<int> closes{0};
  std::atomic<int> finishes{0};
  auto ad = network.primary().create_rewarded("r");
  hv::AdEvents events;
  events.user_earned_reward = [&](const hv::Reward&) { ++rewards; };
  events.closed = [&] { ++closes; };
  ad->subscribe(std::move(events));
  // Only the finish callback is overridden; the listener's other callbacks keep their defaults.
  // The count is a reference to the test's atomic, so it can be read after the listener has been
  // handed over.
  struct Counting final : hv::VideoAdListener {
    explicit Counting(std::atomic<int>& n) : count(n) {}
    void on_did_finish(std::string_view, hv::ShowResult) override { ++count; }
    std::atomic<int>& count;
  };
  network.direct_show().add_listener(std::make_shared<Counting>(finishes));
  // Nothing has been loaded, shown or initialized, because the storm calls the handlers directly.
  network.storm(500);
  // The counts are complete only once the worker has gone idle.
  network.wait_idle();
  EXPECT_EQ(rewards.load(), 500);
  EXPECT_EQ(closes.load(), 500);
  // The listener hears a finish for each of the two placements in every round, so 500 rounds give
  // 1000.
  EXPECT_EQ(finishes.load(), 1000) << "two placements";
  // The storm only raises callbacks; it must not leave records of ads that were never shown.
  EXPECT_TRUE(network.shown().empty());
}

TEST(MainThreadDispatch, RunsPostedActionsInTheNextStepUntilClosed) {
  hv::World world;
  auto dispatch = hv::make_dispatch(world.main_thread());
  int runs = 0;
  // Posting from another thread only queues the action. It runs inside world.step() on the test's
  // thread, so a plain int is enough for the count.
  std::thread([&] { EXPECT_TRUE(dispatch->post([&] { ++runs; })); }).join();
  EXPECT_EQ(runs, 0);
  world.step();
  EXPECT_EQ(runs, 1);
  dispatch->close();
  // After close() the post is refused with false and the action is dropped, so the step below
  // leaves the count at 1.
  EXPECT_FALSE(dispatch->post([&] { ++runs; }));
  world.step();
  EXPECT_EQ(runs, 1);
}

TEST(AdNetworkSystem, CountsDownOnUnscaledTimeSoAPausedGameStillEndsItsAd) {
  hv::World world;
  hv::AdNetworkSystemSettings settings;
  settings.network.fullscreen_seconds = 0.5f;
  hv::AdNetworkSystem system(world, settings);
  EXPECT_EQ(world.find_system<hv::AdNetworkSystem>(), &system);
  auto ad = system.primary().create_interstitial("i");
  ad->load(request());
  // The system advances its network as the world steps, so one step is enough to deliver the load
  // before show() is called.
  world.step();
  ad->show();
  // A time scale of zero stops scaled time, so a countdown based on it would never end the card.
  world.time().set_time_scale(0.0f);
  // At 60 frames a second the 0.5 second card lasts 30 frames. It is checked after 29 and again
  // after 31, which leaves a frame on either side for rounding.
  world.step_frames(29);
  EXPECT_TRUE(system.network().current_fullscreen().has_value());
  world.step_frames(2);
  EXPECT_FALSE(system.network().current_fullscreen().has_value());
}

}  // namespace
