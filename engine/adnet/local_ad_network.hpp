#pragma once
// A local ad network behind both SDK interfaces: it serves house ads drawn by the game instead of
// fetching anything. Banners sit at their size and position; a full-screen ad is a card with a
// countdown and a skip or close control.
//
// Time: the network has its own clock, moved by advance(seconds) (AdNetworkSystem calls it once
// a frame with the unscaled frame time), so latencies and countdowns follow the frames a test
// steps, never a wall clock. Work falls due inside advance() on the calling thread; the events
// it produces are raised on the network's own worker thread, as a real network's are.
//
// Headless runs let the settings act for the user: each full-screen ad is finished at the end
// of its countdown, or skipped as soon as it can be. With UserAction::none a player (or a test)
// ends it with close_fullscreen() / skip_fullscreen().
//
// Thread safety: every member may be called from any thread. The worker thread is joined when
// the network is destroyed; events not yet raised then are dropped. Ad handles may outlive the
// network; their calls then do nothing.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/adnet/primary_network.hpp"
#include "engine/adnet/video_network.hpp"

namespace hv {

enum class AdKind {
  banner,
  interstitial,
  rewarded,
  rewarded_interstitial,
  legacy_rewarded_video,
  placement_video,  ///< Second network, placement-content interface.
  direct_video,     ///< Second network, direct-show interface.
};

std::string_view to_string(AdKind kind);

/// What the user does with a full-screen ad when nobody is there to do it.
enum class UserAction {
  finish,  ///< Watches to the end of the countdown.
  skip,    ///< Skips (or closes) as soon as the control appears.
  none,    ///< Waits for close_fullscreen() or skip_fullscreen().
};

/// Which loads succeed.
struct FillSettings {
  bool banner = true;
  bool interstitial = true;
  bool rewarded = true;
  bool rewarded_interstitial = true;
  bool legacy_rewarded_video = true;
  /// The second network's placements.
  bool video = true;
};

struct LocalAdNetworkSettings {
  FillSettings fill;
  /// Seconds from initialise() to its completion. [Limits: >= 0]
  float init_latency = 0.0f;
  /// Seconds from a load to its result, and from a second-network initialise or show to the
  /// placements being ready. [Limits: >= 0]
  float load_latency = 0.0f;
  /// Length of a full-screen ad's countdown, seconds. [Limits: >= 0]
  float fullscreen_seconds = 5.0f;
  /// Seconds into a full-screen ad after which it may be skipped. [Limits: >= 0]
  float skip_after_seconds = 2.0f;
  /// Every show fails instead of opening.
  bool fail_show = false;
  UserAction user_action = UserAction::finish;
  /// Whether the placement-content interface works on this device.
  bool placement_content_supported = true;
  /// The second network's placements; the first is the direct-show default.
  std::vector<std::string> placements{"video", "rewardedVideo"};
  /// What a rewarded ad reports as its reward.
  Reward reward{"coins", 1.0};
  /// Screen size in points, for banner rectangles.
  int screen_width = 390;
  int screen_height = 844;
  /// Events waiting for the worker thread; a full queue makes the caller wait (calls made from
  /// a handler, on the worker itself, never wait). Read once, when the network is made. [Limits: >= 1]
  std::size_t queue_capacity = 1024;
};

/// One ad that was shown (or failed to show), for the runner and tests.
struct ShownAd {
  enum class Result { displayed, finished, skipped, failed };
  AdKind kind = AdKind::banner;
  /// Ad unit id, or placement id on the second network.
  std::string unit;
  /// Banners are `displayed` each time they appear on screen.
  Result result = Result::displayed;
};

std::string_view to_string(ShownAd::Result result);

/// One load as it reached the network.
struct AdLoad {
  AdKind kind = AdKind::banner;
  std::string unit;
  AdRequest request;
};

/// One initialisation of a second-network interface.
struct VideoInit {
  AdKind kind = AdKind::placement_video;  ///< placement_video or direct_video.
  std::string game_id;
  bool test_mode = false;
};

/// A banner as a renderer would draw it.
struct BannerState {
  std::string unit;
  AdSize size;
  AdPosition position = AdPosition::top;
  ScreenRect rect;
  bool loaded = false;
  /// Loaded and not hidden: on screen now.
  bool visible = false;
};

/// The full-screen card on show.
struct FullscreenCard {
  AdKind kind = AdKind::interstitial;
  std::string unit;
  /// Seconds of the countdown left.
  float seconds_left = 0.0f;
  /// Whether the skip control is up.
  bool skippable = false;
  bool rewarded = false;
};

namespace adnet_detail {
class LocalCore;
struct LocalInterfaces;
}  // namespace adnet_detail

class LocalAdNetwork {
public:
  explicit LocalAdNetwork(LocalAdNetworkSettings settings = {});
  ~LocalAdNetwork();
  LocalAdNetwork(const LocalAdNetwork&) = delete;
  LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

  // ---- The SDK interfaces ----
  PrimaryAdNetwork& primary();
  PlacementContentAds& placement_content();
  DirectShowAds& direct_show();

  // ---- Settings and time ----
  LocalAdNetworkSettings settings() const;
  /// Takes effect for what happens from now on (a load already under way keeps its due time).
  void set_settings(const LocalAdNetworkSettings& settings);
  /// Moves the network's clock by `seconds` and raises what fell due. [Limits: >= 0]
  void advance(float seconds);
  /// Waits until the worker thread has raised every event queued so far.
  void wait_idle();

  // ---- The user ----
  /// Ends the full-screen ad as watched, once its countdown is over; false if nothing was closed.
  bool close_fullscreen();
  /// Skips the full-screen ad, once it is skippable; false if nothing was skipped.
  bool skip_fullscreen();

  // ---- What a renderer draws ----
  std::optional<FullscreenCard> current_fullscreen() const;
  /// Every live banner, in creation order.
  std::vector<BannerState> banners() const;

  // ---- Records ----
  std::vector<ShownAd> shown() const;
  std::vector<AdLoad> loads() const;
  std::vector<VideoInit> video_inits() const;
  /// The last configuration set, and whether the iOS pause option is on.
  RequestConfiguration request_configuration() const;
  bool ios_app_pause_on_background() const;
  /// How many primary-network initialisations have completed.
  int initializations_completed() const;

  // ---- Stress ----
  /// Has the worker thread raise, `rounds` times over and as fast as it can: on every live ad,
  /// loaded, opening and closed (presented and dismissed on a rewarded interstitial), plus
  /// user_earned_reward on rewarded ads (legacy included); and on every direct-show listener,
  /// did_start and did_finish (finished) for each placement. Nothing is recorded and no ad
  /// changes state. Returns at once; wait_idle() waits for the storm to end.
  void storm(int rounds);

private:
  std::shared_ptr<adnet_detail::LocalCore> m_core;
  std::unique_ptr<adnet_detail::LocalInterfaces> m_interfaces;
  std::thread m_worker;
};

}  // namespace hv
