#pragma once
// The game's one advertising manager, on the persistent ads object. It sets up the primary ad
// network, requests two banners and three full-screen ads, shows them on request (falling back
// to the second video network when a full-screen ad is not ready) and pays rewards into "Reward"
// and "Score".
//
// Every network callback is moved to the game thread through a MainThreadDispatch and runs in
// step 2 of the next frame, checking first that the controller still exists. Scene events are
// therefore raised, and reward keys written, on the game thread only.
//
// A rewarded ad replaced by a new request while it is on show is kept, with its events, until it
// closes or fails to show, so a reward earned on it is still paid; one not on show is dropped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/scene_event.hpp"
#include "engine/adnet/ad_network_system.hpp"
#include "engine/adnet/main_thread_dispatch.hpp"
#include "engine/core/world.hpp"

enum class BannerAdType { Banner, SmartBanner, Leaderboard, IABBanner, MediumRectangle };
enum class BannerAdPosition { Top, Bottom, Center, TopRight, TopLeft, BottomRight, BottomLeft, Custom };
enum class BannerAdPositionRec { Top, Bottom, Center, TopRight, TopLeft, BottomRight, BottomLeft, Custom };

template <>
struct hv::EnumNames<BannerAdType> {
  static constexpr std::pair<std::string_view, BannerAdType> entries[] = {{"Banner", BannerAdType::Banner},
                                                                          {"SmartBanner", BannerAdType::SmartBanner},
                                                                          {"Leaderboard", BannerAdType::Leaderboard},
                                                                          {"IABBanner", BannerAdType::IABBanner},
                                                                          {"MediumRectangle", BannerAdType::MediumRectangle}};
};

namespace ads::detail {
template <class E>
struct PositionNames {
  static constexpr std::pair<std::string_view, E> entries[] = {
      {"Top", E::Top},         {"Bottom", E::Bottom},           {"Center", E::Center},
      {"TopRight", E::TopRight}, {"TopLeft", E::TopLeft},       {"BottomRight", E::BottomRight},
      {"BottomLeft", E::BottomLeft}, {"Custom", E::Custom}};
};
}  // namespace ads::detail

template <>
struct hv::EnumNames<BannerAdPosition> : ads::detail::PositionNames<BannerAdPosition> {};
template <>
struct hv::EnumNames<BannerAdPositionRec> : ads::detail::PositionNames<BannerAdPositionRec> {};

/// The network size of a banner type (MediumRectangle is 300×250).
hv::AdSize banner_size(BannerAdType type);
/// The network position of a banner position; Custom, which has none, gives nullopt (a banner
/// request then puts the banner at the top and logs it once).
std::optional<hv::AdPosition> banner_position(BannerAdPosition position);
std::optional<hv::AdPosition> banner_position(BannerAdPositionRec position);

class AdsController final : public hv::Behaviour {
public:
  bool Test = true;
  std::string Andriod_Banner_ID;
  std::string Andriod_Intertisial_ID;
  std::string Andriod_Rewarded_ID;
  std::string Andriod_VideoAD_ID;
  std::string IOS_Banner_ID;
  std::string IOS_Intertisial_ID;
  std::string IOS_Rewarded_ID;
  std::string IOS_VideoAD_ID;
  /// Ad units on a platform that is neither Android nor iOS (the desktop game on the local ad
  /// network), in test mode too: the network publishes no test units there. Empty ids load nothing.
  std::string Desktop_Banner_ID;
  std::string Desktop_Intertisial_ID;
  std::string Desktop_Rewarded_ID;
  BannerAdType BannerType = BannerAdType::Banner;
  BannerAdPosition BannerPosition = BannerAdPosition::Top;
  BannerAdPositionRec BannerPositionRec = BannerAdPositionRec::Top;
  SceneEvent OnAdLoadedEvent;
  SceneEvent OnAdFailedToLoadEvent;
  SceneEvent OnAdOpeningEvent;
  SceneEvent OnAdFailedToShowEvent;
  SceneEvent OnUserEarnedRewardEvent;
  SceneEvent OnAdClosedEvent;
  SceneEvent OnAdLeavingApplicationEvent;
  int rewardValue = 0;
  // Set in the scene like the ids above; the network takes app ids from the build, so nothing reads them.
  std::string Andriod_App_ID;
  std::string IOS_App_ID;
  std::string Andriod_NativeAD_ID;
  std::string IOS_NativeAD_ID;

  AdsController() = default;
  ~AdsController() override;

  /// The world's single live controller; when none is set, the first found (inactive ones included)
  /// becomes it and is kept across scene loads. Null when the world has none. Each world has its
  /// own: a second controller in the same world destroys itself at awake, one in another world is that world's.
  static AdsController* Instance(hv::World& world);

  void awake() override;
  void start() override;

  void RequestBannerAd();
  void RequestBannerAdRectangle();
  void DestroyBannerAd();
  void ShowBanner();
  void HideBannerAd();
  void DestroyRecBannerAd();
  void ShowRecBanner();
  void HideRecBannerAd();
  void RequestAndLoadInterstitialAd();
  /// The interstitial if loaded, else the second network's "video" placement if ready.
  void ShowInterstitialAd();
  void DestroyInterstitialAd();
  void RequestAndLoadRewardedAd();
  /// The rewarded ad if loaded, else the second network's "rewardedVideo" placement if ready.
  void ShowRewardedAd();
  void RequestAndLoadRewardedInterstitialAd();
  /// The rewarded interstitial if one is held, else the "video" placement if ready (no reward).
  void ShowRewardedInterstitialAd();
  /// "Reward" += rewardValue, then "Score" += 10.
  void GivenRewardVideo();
  /// "Score" += 10, then "Reward" += rewardValue; the argument is not used.
  void OnRewardVideoCompleted(int rewardgiven);

  static void describe(hv::Describer<AdsController>& d);

private:
  enum class Format { banner, interstitial, rewarded, rewarded_interstitial };

  std::string_view ad_unit(Format format) const;
  hv::AdRequest build_request(const hv::PrimaryAdNetwork& network) const;
  const std::shared_ptr<hv::MainThreadDispatch>& dispatch();
  /// A handler that raises `event` on the game thread in the next frame.
  std::function<void()> raise_later(SceneEvent AdsController::*event);
  /// The five events banners and the interstitial raise, each to its scene event.
  hv::AdEvents standard_events();
  void on_initialized();
  void adopt_rewarded_interstitial(std::unique_ptr<hv::RewardedInterstitialAd> ad);
  /// The rewarded ad `serial` closed or failed to show: it is no longer on show.
  void rewarded_ended(std::uint64_t serial);
  hv::AdPosition position_or_top(std::optional<hv::AdPosition> position, std::string_view field);
  hv::PrimaryAdNetwork* primary();
  hv::PlacementContentAds* placements();
  void show_video_fallback();

  std::unique_ptr<hv::BannerView> bannerView;
  std::unique_ptr<hv::BannerView> bannerViewRec;
  std::unique_ptr<hv::InterstitialAd> interstitialAd;
  std::unique_ptr<hv::RewardedAd> rewardedAd;
  std::unique_ptr<hv::RewardedInterstitialAd> rewardedInterstitialAd;

  struct RetiredRewarded {
    std::uint64_t serial;
    std::unique_ptr<hv::RewardedAd> ad;
  };
  std::uint64_t m_rewarded_serial = 0;
  bool m_rewarded_on_show = false;
  std::vector<RetiredRewarded> m_retired_rewarded;

  std::shared_ptr<hv::MainThreadDispatch> m_dispatch;
  bool m_warned_network = false;
  bool m_warned_fallback = false;
  bool m_warned_custom = false;
};
