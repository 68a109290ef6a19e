#pragma once
// The primary ad network's SDK as the game calls it: global set-up and initialisation, then one
// object per ad (banner view, interstitial, rewarded, rewarded interstitial) with load, show and
// event handlers, plus the legacy rewarded-video singleton.
//
// Threads: call every operation from the game thread. Event handlers and completion callbacks
// run on the network's own thread, one at a time, never inside the call that caused them. After
// destroy() returns (or the handle is dropped) no further handler call of that ad starts; one
// that had already begun runs to its end on copies of what it captured. So a handler captures
// only shared, thread-safe state (a MainThreadDispatch and a Ref), never a raw pointer, and does
// its work on the game thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/adnet/ad_request.hpp"

namespace hv {

/// Handlers of one ad's events; leave out the ones you do not need. Which an ad raises:
/// - banner: loaded, failed_to_load, opening, closed, leaving_application;
/// - interstitial: loaded, failed_to_load, opening, closed, leaving_application, failed_to_show;
/// - rewarded: loaded, failed_to_load, opening, failed_to_show, closed, user_earned_reward;
/// - legacy rewarded video: the same as rewarded.
struct AdEvents {
  std::function<void()> loaded;
  std::function<void(const AdError&)> failed_to_load;
  /// A full-screen ad opened, or a tapped banner opened its overlay.
  std::function<void()> opening;
  std::function<void()> closed;
  /// The user tapped through to another app.
  std::function<void()> leaving_application;
  std::function<void(const AdError&)> failed_to_show;
  std::function<void(const Reward&)> user_earned_reward;
};

/// Handlers of a rewarded interstitial's full-screen content.
struct FullScreenContentEvents {
  std::function<void()> presented;
  std::function<void()> dismissed;
  std::function<void(const AdError&)> failed_to_present;
};

class BannerView {
public:
  virtual ~BannerView() = default;
  /// Replaces the handlers; set them before load().
  virtual void subscribe(AdEvents events) = 0;
  /// A loaded banner appears at once unless hidden.
  virtual void load(const AdRequest& request) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  /// Removes the banner; later calls do nothing.
  virtual void destroy() = 0;
};

class InterstitialAd {
public:
  virtual ~InterstitialAd() = default;
  virtual void subscribe(AdEvents events) = 0;
  virtual void load(const AdRequest& request) = 0;
  /// Loaded and not yet shown: an ad shows once.
  virtual bool is_loaded() const = 0;
  virtual void show() = 0;
  virtual void destroy() = 0;
};

class RewardedAd {
public:
  virtual ~RewardedAd() = default;
  virtual void subscribe(AdEvents events) = 0;
  virtual void load(const AdRequest& request) = 0;
  virtual bool is_loaded() const = 0;
  virtual void show() = 0;
};

/// Handed over by the network once loaded (see PrimaryAdNetwork::load_rewarded_interstitial).
class RewardedInterstitialAd {
public:
  virtual ~RewardedInterstitialAd() = default;
  virtual void subscribe(FullScreenContentEvents events) = 0;
  /// Shows the ad; `on_reward` runs on the network's thread when the user earned the reward.
  virtual void show(std::function<void(const Reward&)> on_reward) = 0;
};

/// The older rewarded-video interface: one shared instance per network.
class LegacyRewardedVideo {
public:
  virtual ~LegacyRewardedVideo() = default;
  virtual void subscribe(AdEvents events) = 0;
  virtual void load(std::string_view ad_unit_id, const AdRequest& request) = 0;
  virtual bool is_loaded() const = 0;
  virtual void show() = 0;
};

class PrimaryAdNetwork {
public:
  using RewardedInterstitialLoaded =
      std::function<void(std::unique_ptr<RewardedInterstitialAd> ad, const std::string& error)>;

  virtual ~PrimaryAdNetwork() = default;

  /// iOS only: pause the app while a full-screen ad is up.
  virtual void set_ios_app_pause_on_background(bool pause) = 0;
  virtual void set_request_configuration(const RequestConfiguration& configuration) = 0;
  /// Starts the network; `on_complete` runs once it has finished (on the network's thread).
  virtual void initialize(std::function<void(const InitializationStatus&)> on_complete) = 0;

  virtual std::unique_ptr<BannerView> create_banner(std::string_view ad_unit_id, AdSize size, AdPosition position) = 0;
  virtual std::unique_ptr<InterstitialAd> create_interstitial(std::string_view ad_unit_id) = 0;
  virtual std::unique_ptr<RewardedAd> create_rewarded(std::string_view ad_unit_id) = 0;
  /// Loads a rewarded interstitial; `on_loaded` gets the ad and an empty error, or null and the error.
  virtual void load_rewarded_interstitial(std::string_view ad_unit_id, const AdRequest& request,
                                          RewardedInterstitialLoaded on_loaded) = 0;
  virtual LegacyRewardedVideo& legacy_rewarded_video() = 0;

  /// The id this network gives the simulator in test device lists.
  virtual std::string_view simulator_device_id() const = 0;
};

/// Ad units the network publishes for testing; they serve test ads to anyone.
struct TestAdUnits {
  std::string_view banner;
  std::string_view interstitial;
  std::string_view rewarded;
  std::string_view rewarded_interstitial;
};

inline constexpr TestAdUnits k_test_ad_units_android{
    "hopvale-test-banner-android", "hopvale-test-interstitial-android", "hopvale-test-rewarded-android",
    "hopvale-test-rewarded-interstitial-android"};
inline constexpr TestAdUnits k_test_ad_units_ios{"hopvale-test-banner-ios", "hopvale-test-interstitial-ios",
                                                 "hopvale-test-rewarded-ios", "hopvale-test-rewarded-interstitial-ios"};

}  // namespace hv
