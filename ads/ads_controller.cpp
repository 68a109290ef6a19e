/*
 * Loads banners and full-screen ads from the primary ad network, shows them on request, and turns
 * to the second network's video when a full-screen ad is not there to show. One controller serves
 * the world: awake or Instance registers it and keeps it across scene loads. start configures and
 * initializes the network, loads the full-screen ads at once and leaves the banners to the
 * initialization callback. Network callbacks change no controller state directly; they post an
 * action that finds the controller through a handle, so a destroyed one is skipped. Rewards become
 * additions to the Reward and Score keys of the store.
 */
#include "ads/ads_controller.hpp"

#include "ads/ad_support.hpp"
#include "ads/personlized_ad_video.hpp"
#include "ads/personlized_rewarded.hpp"
#include "engine/core/log.hpp"
#include "savekeys/keys.hpp"

namespace {
constexpr std::int32_t k_score_per_video = 10;

// A template because the two banner position enums are separate types with the same enumerator
// names. With no default case, a compiler that checks switches can point out an enumerator added
// later. Custom gives nullopt, which position_or_top turns into the top.
template <class E>
std::optional<hv::AdPosition> position_of(E position) {
  switch (position) {
    case E::Top: return hv::AdPosition::top;
    case E::Bottom: return hv::AdPosition::bottom;
    case E::Center: return hv::AdPosition::center;
    case E::TopRight: return hv::AdPosition::top_right;
    case E::TopLeft: return hv::AdPosition::top_left;
    case E::BottomRight: return hv::AdPosition::bottom_right;
    case E::BottomLeft: return hv::AdPosition::bottom_left;
    case E::Custom: break;
  }
  return std::nullopt;
}
}  // namespace

hv::AdSize banner_size(BannerAdType type) {
  switch (type) {
    case BannerAdType::Banner: return hv::AdSize::banner();
    case BannerAdType::SmartBanner: return hv::AdSize::smart_banner();
    case BannerAdType::Leaderboard: return hv::AdSize::leaderboard();
    case BannerAdType::IABBanner: return hv::AdSize::iab_banner();
    case BannerAdType::MediumRectangle: return hv::AdSize::medium_rectangle();
  }
  return hv::AdSize::banner();
}

std::optional<hv::AdPosition> banner_position(BannerAdPosition position) { return position_of(position); }
std::optional<hv::AdPosition> banner_position(BannerAdPositionRec position) { return position_of(position); }

AdsController::~AdsController() {
  // Pending callbacks share ownership of the dispatch, so it can outlive this object; it is closed
  // here rather than left to the last of them.
  if (m_dispatch) m_dispatch->close();
}

// Works even before the controller's own awake has run: the search finds and registers it, and
// awake then sees itself as the current one and does nothing. Callers must check for null, which
// means that the search found none.
AdsController* AdsController::Instance(hv::World& world) {
  if (AdsController* live = world.single_instance<AdsController>()) return live;
  AdsController* found = world.find_object_of_type<AdsController>(true);
  if (found == nullptr) return nullptr;
  world.set_single_instance(found);
  world.dont_destroy_on_load(found->game_object());
  return found;
}

// A scene arriving with its own ads object brings a second controller: the first one stays.
void AdsController::awake() {
  AdsController* current = world().single_instance<AdsController>();
  if (current == nullptr) {
    world().set_single_instance(this);
    world().dont_destroy_on_load(game_object());
  } else if (current != this) {
    // The whole game object goes, with any other behaviours on it, not just this component.
    world().destroy(game_object());
  }
}

void AdsController::start() {
  hv::PrimaryAdNetwork* network = primary();
  if (network == nullptr) return;
  network->set_ios_app_pause_on_background(true);
  // Set before initialize and before the requests below, so the ads that start asks for already
  // fall under this configuration.
  std::vector<std::string> test_devices{std::string(network->simulator_device_id()), std::string(ads::k_test_device_hash)};
  network->set_request_configuration(hv::RequestConfigurationBuilder()
                                         .set_tag_for_child_directed_treatment(hv::ChildDirectedTreatment::unspecified)
                                         .set_test_device_ids(std::move(test_devices))
                                         .build());
  // The callback holds a share of the dispatch and a handle instead of a raw pointer: the
  // controller may be destroyed before the network answers, and the handle then gives null.
  network->initialize([dispatch = dispatch(), self = hv::Ref<AdsController>(this)](const hv::InitializationStatus&) {
    dispatch->post([self] {
      if (AdsController* controller = self.get()) controller->on_initialized();
    });
  });
  // Full-screen ads load while the network is still starting.
  RequestAndLoadInterstitialAd();
  RequestAndLoadRewardedAd();
  RequestAndLoadRewardedInterstitialAd();
}

// Runs as a posted action once the network reports back; the status it reports is not looked at.
// Until then the banner Show and Hide calls find no view, unless a scene has requested one itself.
void AdsController::on_initialized() {
  RequestBannerAd();
  RequestBannerAdRectangle();
  if (bannerViewRec) bannerViewRec->hide();  // the rectangle waits for ShowRecBanner
}

// ---------------------------------------------------------------- requests

std::string_view AdsController::ad_unit(Format format) const {
  const hv::Platform platform = world().services().platform();
  const hv::TestAdUnits* test = nullptr;
  if (platform == hv::Platform::iphone) test = &hv::k_test_ad_units_ios;
  else if (platform == hv::Platform::android) test = &hv::k_test_ad_units_android;
  // Platforms other than iPhone and Android use the Desktop ids whatever Test says. On the phones
  // Test picks the test units over the scene's ids. Only the test units tell rewarded from
  // rewarded interstitial; the scene's ids give both the same unit.
  if (test == nullptr) {
    switch (format) {
      case Format::banner: return Desktop_Banner_ID;
      case Format::interstitial: return Desktop_Intertisial_ID;
      case Format::rewarded:
      case Format::rewarded_interstitial: return Desktop_Rewarded_ID;
    }
    return {};
  }
  if (Test) {
    switch (format) {
      case Format::banner: return test->banner;
      case Format::interstitial: return test->interstitial;
      case Format::rewarded: return test->rewarded;
      case Format::rewarded_interstitial: return test->rewarded_interstitial;
    }
    return {};
  }
  const bool ios = platform == hv::Platform::iphone;
  switch (format) {
    case Format::banner: return ios ? IOS_Banner_ID : Andriod_Banner_ID;
    case Format::interstitial: return ios ? IOS_Intertisial_ID : Andriod_Intertisial_ID;
    case Format::rewarded:
    case Format::rewarded_interstitial: return ios ? IOS_Rewarded_ID : Andriod_Rewarded_ID;
  }
  return {};
}

hv::AdRequest AdsController::build_request(const hv::PrimaryAdNetwork& network) const {
  return hv::AdRequestBuilder()
      .add_test_device(network.simulator_device_id())
      .add_test_device(ads::k_test_device_hash)
      .add_keyword(ads::k_sample_keyword)
      .tag_for_child_directed_treatment(false)
      .add_extra("color_bg", "9B30FF")
      .build();
}

hv::AdPosition AdsController::position_or_top(std::optional<hv::AdPosition> position, std::string_view field) {
  if (position) return *position;
  // One flag serves both banners: if both are Custom, only the first one requested is named in the
  // log.
  if (!m_warned_custom) {
    m_warned_custom = true;
    hv::log_warning("ads: ", field, " is Custom, which has no screen position; the banner goes to the top");
  }
  return hv::AdPosition::top;
}

void AdsController::RequestBannerAd() {
  hv::PrimaryAdNetwork* network = primary();
  if (network == nullptr) return;
  const std::string_view unit = ad_unit(Format::banner);
  if (bannerView) bannerView->destroy();
  bannerView = network->create_banner(unit, banner_size(BannerType),
                                      position_or_top(banner_position(BannerPosition), "BannerPosition"));
  // Subscribed before load, so a result that arrives at once still reaches the scene's events; the
  // rectangle, interstitial and rewarded requests keep the same order.
  bannerView->subscribe(standard_events());
  bannerView->load(build_request(*network));
}

// BannerType has no say here, as the size is fixed, but the ad unit is the one the other banner
// uses.
void AdsController::RequestBannerAdRectangle() {
  hv::PrimaryAdNetwork* network = primary();
  if (network == nullptr) return;
  const std::string_view unit = ad_unit(Format::banner);
  if (bannerViewRec) bannerViewRec->destroy();
  bannerViewRec = network->create_banner(unit, hv::AdSize::medium_rectangle(),
                                         position_or_top(banner_position(BannerPositionRec), "BannerPositionRec"));
  bannerViewRec->subscribe(standard_events());
  bannerViewRec->load(build_request(*network));
}

void AdsController::RequestAndLoadInterstitialAd() {
  hv::PrimaryAdNetwork* network = primary();
  if (network == nullptr) return;
  const std::string_view unit = ad_unit(Format::interstitial);
  if (interstitialAd) interstitialAd->destroy();
  // The new interstitial replaces the held one at once, so until it has loaded ShowInterstitialAd
  // goes to the video fallback.
  interstitialAd = network->create_interstitial(unit);
  interstitialAd->subscribe(standard_events());
  interstitialAd->load(build_request(*network));
}

void AdsController::RequestAndLoadRewardedAd() {
  hv::PrimaryAdNetwork* network = primary();
  if (network == nullptr) return;
  // Releasing a handle ends its ad's events: an ad on show is kept until it ends, so the reward
  // the player is watching for still arrives.
  if (rewardedAd && m_rewarded_on_show) m_retired_rewarded.push_back({m_rewarded_serial, std::move(rewardedAd)});
  rewardedAd = network->create_rewarded(ad_unit(Format::rewarded));
  m_rewarded_on_show = false;
  // Ties the end callback to this ad alone. If ad 3 is on show when ad 4 is requested, the end of
  // ad 3 must remove the retired 3 and leave the on-show flag, which now speaks for ad 4, as it
  // is.
  const std::uint64_t serial = ++m_rewarded_serial;
  auto ended = [dispatch = dispatch(), self = hv::Ref<AdsController>(this), serial] {
    dispatch->post([self, serial] {
      if (AdsController* controller = self.get()) controller->rewarded_ended(serial);
    });
  };
  hv::AdEvents events;
  events.loaded = raise_later(&AdsController::OnAdLoadedEvent);
  events.failed_to_load = [raise = raise_later(&AdsController::OnAdFailedToLoadEvent)](const hv::AdError&) { raise(); };
  events.opening = raise_later(&AdsController::OnAdOpeningEvent);
  // The scene event is posted before the clean-up. With actions run in the order posted, a
  // listener that requests the next ad still finds this one marked as on show, so it is retired
  // first and then erased by rewarded_ended.
  events.failed_to_show = [raise = raise_later(&AdsController::OnAdFailedToShowEvent), ended](const hv::AdError&) {
    raise();
    ended();
  };
  events.closed = [raise = raise_later(&AdsController::OnAdClosedEvent), ended] {
    raise();
    ended();
  };
  // The network's reward is dropped, as the scene event carries no arguments; nothing is credited
  // here, only by what is bound to the event.
  events.user_earned_reward = [raise = raise_later(&AdsController::OnUserEarnedRewardEvent)](const hv::Reward&) {
    raise();
  };
  rewardedAd->subscribe(std::move(events));
  rewardedAd->load(build_request(*network));
}

// The network hands this format over only when its load ends, so a held ad counts as ready and
// ShowRewardedInterstitialAd needs no is_loaded check.
void AdsController::RequestAndLoadRewardedInterstitialAd() {
  hv::PrimaryAdNetwork* network = primary();
  if (network == nullptr) return;
  network->load_rewarded_interstitial(
      ad_unit(Format::rewarded_interstitial), build_request(*network),
      [dispatch = dispatch(), self = hv::Ref<AdsController>(this)](std::unique_ptr<hv::RewardedInterstitialAd> ad,
                                                                   const std::string& error) {
        if (!error.empty() || !ad) return;  // the ad held before (if any) stays
        // std::function wants a copyable action; the ad rides in a shared holder.
        auto holder = std::make_shared<std::unique_ptr<hv::RewardedInterstitialAd>>(std::move(ad));
        dispatch->post([self, holder] {
          if (AdsController* controller = self.get()) controller->adopt_rewarded_interstitial(std::move(*holder));
        });
      });
}

void AdsController::rewarded_ended(std::uint64_t serial) {
  if (serial == m_rewarded_serial) m_rewarded_on_show = false;
  std::erase_if(m_retired_rewarded, [serial](const RetiredRewarded& r) { return r.serial == serial; });
}

// Takes ownership and drops any ad held before. Its end, dismissed or failed, empties the slot, so
// the next show goes to the video fallback until another load succeeds; nothing here starts that
// load.
void AdsController::adopt_rewarded_interstitial(std::unique_ptr<hv::RewardedInterstitialAd> ad) {
  rewardedInterstitialAd = std::move(ad);
  // The reset is posted, not done in the callback, so the ad is not destroyed while it is still
  // calling its own handler.
  auto clear_later = [dispatch = dispatch(), self = hv::Ref<AdsController>(this)] {
    dispatch->post([self] {
      if (AdsController* controller = self.get()) controller->rewardedInterstitialAd.reset();
    });
  };
  hv::FullScreenContentEvents events;
  events.dismissed = clear_later;
  events.failed_to_present = [clear_later](const hv::AdError&) { clear_later(); };
  rewardedInterstitialAd->subscribe(std::move(events));
}

// ---------------------------------------------------------------- events

const std::shared_ptr<hv::MainThreadDispatch>& AdsController::dispatch() {
  if (!m_dispatch) m_dispatch = hv::make_dispatch(world().main_thread());
  return m_dispatch;
}

// Binds a pointer to member rather than the event's address, so the event is looked up on the live
// controller when the action runs and a destroyed controller's event is never touched.
std::function<void()> AdsController::raise_later(SceneEvent AdsController::*event) {
  return [dispatch = dispatch(), self = hv::Ref<AdsController>(this), event] {
    dispatch->post([self, event] {
      if (AdsController* controller = self.get()) raise_event(controller->*event);
    });
  };
}

// For the two banners and the interstitial. The rewarded ad builds its own set, since it also has
// to report a failed show, the earned reward and its end.
hv::AdEvents AdsController::standard_events() {
  hv::AdEvents events;
  events.loaded = raise_later(&AdsController::OnAdLoadedEvent);
  events.failed_to_load = [raise = raise_later(&AdsController::OnAdFailedToLoadEvent)](const hv::AdError&) { raise(); };
  events.opening = raise_later(&AdsController::OnAdOpeningEvent);
  events.closed = raise_later(&AdsController::OnAdClosedEvent);
  events.leaving_application = raise_later(&AdsController::OnAdLeavingApplicationEvent);
  return events;
}

// ---------------------------------------------------------------- showing

void AdsController::DestroyBannerAd() {
  if (bannerView) bannerView->destroy();
}
void AdsController::ShowBanner() {
  if (bannerView) bannerView->show();
}
void AdsController::HideBannerAd() {
  if (bannerView) bannerView->hide();
}
void AdsController::DestroyRecBannerAd() {
  if (bannerViewRec) bannerViewRec->destroy();
}
// on_initialized hides the rectangle it requests, so a call made before then has no lasting effect
// and must be repeated.
void AdsController::ShowRecBanner() {
  if (bannerViewRec) bannerViewRec->show();
}
void AdsController::HideRecBannerAd() {
  if (bannerViewRec) bannerViewRec->hide();
}
void AdsController::DestroyInterstitialAd() {
  if (interstitialAd) interstitialAd->destroy();
}

void AdsController::ShowInterstitialAd() {
  if (interstitialAd && interstitialAd->is_loaded()) {
    interstitialAd->show();
    return;
  }
  show_video_fallback();
}

// The second network's video, where the primary network has nothing loaded.
void AdsController::show_video_fallback() {
  hv::PlacementContentAds* video = placements();
  // Readiness is checked before the scene search, so a missing behaviour is logged only when a
  // video was ready. The flag is shared with the rewarded fallback: whichever lacks its behaviour
  // first is the only one logged.
  if (video == nullptr || !video->is_ready(ads::k_video_placement)) return;
  if (auto* fallback = world().find_object_of_type<PersonlizedADVideo>()) {
    fallback->ShowAdWhenReady();
  } else if (!m_warned_fallback) {
    m_warned_fallback = true;
    hv::log_warning("ads: no PersonlizedADVideo in the scene, so the video fallback shows nothing");
  }
}

void AdsController::ShowRewardedAd() {
  if (rewardedAd && rewardedAd->is_loaded()) {
    // Set before show, so that a request made from now on retires this ad instead of releasing it;
    // rewarded_ended clears it.
    m_rewarded_on_show = true;
    rewardedAd->show();
    return;
  }
  hv::PlacementContentAds* video = placements();
  if (video == nullptr || !video->is_ready(ads::k_rewarded_placement)) return;
  if (auto* fallback = world().find_object_of_type<PersonlizedRewarded>()) {
    fallback->ShowAd();
  } else if (!m_warned_fallback) {
    m_warned_fallback = true;
    hv::log_warning("ads: no PersonlizedRewarded in the scene, so the rewarded video fallback shows nothing");
  }
}

void AdsController::ShowRewardedInterstitialAd() {
  if (rewardedInterstitialAd) {
    // Credits the Reward key directly and leaves Score alone, unlike the rewarded ad, which only
    // raises OnUserEarnedRewardEvent. rewardValue is read when the posted action runs, not when
    // the ad is shown.
    rewardedInterstitialAd->show([dispatch = dispatch(), self = hv::Ref<AdsController>(this)](const hv::Reward&) {
      dispatch->post([self] {
        if (AdsController* controller = self.get())
          keys::add(controller->world().store(), keys::Reward, controller->rewardValue);
      });
    });
    return;
  }
  show_video_fallback();
}

// ---------------------------------------------------------------- rewards

void AdsController::GivenRewardVideo() {
  // Each call pays again: with a rewardValue of 5, two calls add 10 to Reward and 20 to Score.
  keys::add(world().store(), keys::Reward, rewardValue);
  keys::add(world().store(), keys::Score, k_score_per_video);
}

// The argument has no effect: the amounts are those of GivenRewardVideo whatever is passed.
void AdsController::OnRewardVideoCompleted(int /*rewardgiven*/) {
  keys::add(world().store(), keys::Score, k_score_per_video);
  keys::add(world().store(), keys::Reward, rewardValue);
}

// ---------------------------------------------------------------- networks

hv::PrimaryAdNetwork* AdsController::primary() {
  // Looked up afresh on each call. m_warned_network is shared with placements, so a missing system
  // is logged once for both.
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  return networks != nullptr ? &networks->primary() : nullptr;
}

hv::PlacementContentAds* AdsController::placements() {
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  return networks != nullptr ? &networks->placement_content() : nullptr;
}

void AdsController::describe(hv::Describer<AdsController>& d) {
  d.field("Test", &AdsController::Test);
  // The spellings Andriod and Intertisial are part of the registered names, so scene data that
  // uses them depends on these strings staying as they are.
  d.field("Andriod_Banner_ID", &AdsController::Andriod_Banner_ID);
  d.field("Andriod_Intertisial_ID", &AdsController::Andriod_Intertisial_ID);
  d.field("Andriod_Rewarded_ID", &AdsController::Andriod_Rewarded_ID);
  d.field("Andriod_VideoAD_ID", &AdsController::Andriod_VideoAD_ID);
  d.field("IOS_Banner_ID", &AdsController::IOS_Banner_ID);
  d.field("IOS_Intertisial_ID", &AdsController::IOS_Intertisial_ID);
  d.field("IOS_Rewarded_ID", &AdsController::IOS_Rewarded_ID);
  d.field("IOS_VideoAD_ID", &AdsController::IOS_VideoAD_ID);
  d.field("Desktop_Banner_ID", &AdsController::Desktop_Banner_ID);
  d.field("Desktop_Intertisial_ID", &AdsController::Desktop_Intertisial_ID);
  d.field("Desktop_Rewarded_ID", &AdsController::Desktop_Rewarded_ID);
  d.field("BannerType", &AdsController::BannerType);
  d.field("BannerPosition", &AdsController::BannerPosition);
  d.field("BannerPositionRec", &AdsController::BannerPositionRec);
  d.field("OnAdLoadedEvent", &AdsController::OnAdLoadedEvent);
  d.field("OnAdFailedToLoadEvent", &AdsController::OnAdFailedToLoadEvent);
  d.field("OnAdOpeningEvent", &AdsController::OnAdOpeningEvent);
  d.field("OnAdFailedToShowEvent", &AdsController::OnAdFailedToShowEvent);
  d.field("OnUserEarnedRewardEvent", &AdsController::OnUserEarnedRewardEvent);
  d.field("OnAdClosedEvent", &AdsController::OnAdClosedEvent);
  d.field("OnAdLeavingApplicationEvent", &AdsController::OnAdLeavingApplicationEvent);
  d.field("rewardValue", &AdsController::rewardValue);
  d.field("Andriod_App_ID", &AdsController::Andriod_App_ID);
  d.field("IOS_App_ID", &AdsController::IOS_App_ID);
  d.field("Andriod_NativeAD_ID", &AdsController::Andriod_NativeAD_ID);
  d.field("IOS_NativeAD_ID", &AdsController::IOS_NativeAD_ID);
  // Operations open to callers by name. Steps that belong to callbacks or to other methods, such
  // as on_initialized and show_video_fallback, are left out.
  d.method("RequestBannerAd", &AdsController::RequestBannerAd);
  d.method("RequestBannerAdRectangle", &AdsController::RequestBannerAdRectangle);
  d.method("DestroyBannerAd", &AdsController::DestroyBannerAd);
  d.method("ShowBanner", &AdsController::ShowBanner);
  d.method("HideBannerAd", &AdsController::HideBannerAd);
  d.method("DestroyRecBannerAd", &AdsController::DestroyRecBannerAd);
  d.method("ShowRecBanner", &AdsController::ShowRecBanner);
  d.method("HideRecBannerAd", &AdsController::HideRecBannerAd);
  d.method("RequestAndLoadInterstitialAd", &AdsController::RequestAndLoadInterstitialAd);
  d.method("ShowInterstitialAd", &AdsController::ShowInterstitialAd);
  d.method("DestroyInterstitialAd", &AdsController::DestroyInterstitialAd);
  d.method("RequestAndLoadRewardedAd", &AdsController::RequestAndLoadRewardedAd);
  d.method("ShowRewardedAd", &AdsController::ShowRewardedAd);
  d.method("RequestAndLoadRewardedInterstitialAd", &AdsController::RequestAndLoadRewardedInterstitialAd);
  d.method("ShowRewardedInterstitialAd", &AdsController::ShowRewardedInterstitialAd);
  d.method("GivenRewardVideo", &AdsController::GivenRewardVideo);
  d.method("OnRewardVideoCompleted", &AdsController::OnRewardVideoCompleted);
}
