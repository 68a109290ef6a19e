#pragma once
// The local ad network's state and worker queue, shared by the network and every ad handle it
// gave out (a handle may outlive the network; its calls then do nothing).
//
// Locks, never held across another's acquisition except where listed:
// - m_mutex guards the network's state (clock, ads, card, records); work that falls due under it
//   is collected as jobs and queued after it is released;
// - m_queue_mutex guards the worker queue;
// - each AdSlot's handler_mutex guards that ad's handlers, copied out before they are called;
// - m_listener_mutex guards the direct-show listeners, copied out likewise.
// The worker holds none of them while it runs a handler, so a handler may call back in.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/adnet/local_ad_network.hpp"

namespace hv::adnet_detail {

using Job = std::function<void()>;

/// One ad the network knows: a banner, a full-screen ad or the legacy singleton.
struct AdSlot {
  enum class State { idle, loading, loaded, showing };

  // Guarded by the core's m_mutex.
  AdKind kind = AdKind::banner;
  std::string unit;
  AdSize size;
  AdPosition position = AdPosition::top;
  State state = State::idle;
  double load_due = 0.0;
  bool hidden = false;
  bool on_screen = false;
  bool released = false;
  /// A rewarded interstitial not yet handed over: its load callback.
  PrimaryAdNetwork::RewardedInterstitialLoaded on_interstitial_loaded;

  // Guarded by handler_mutex.
  std::mutex handler_mutex;
  AdEvents events;
  bool closed = false;
};

class LocalCore : public std::enable_shared_from_this<LocalCore> {
public:
  explicit LocalCore(LocalAdNetworkSettings settings);

  // Worker thread.
  void run_worker();
  void stop();
  void wait_idle();

  LocalAdNetworkSettings settings() const;
  void set_settings(const LocalAdNetworkSettings& settings);
  void advance(float seconds);
  bool close_fullscreen();
  bool skip_fullscreen();
  void storm(int rounds);

  std::optional<FullscreenCard> current_fullscreen() const;
  std::vector<BannerState> banners() const;
  std::vector<ShownAd> shown() const;
  std::vector<AdLoad> loads() const;
  std::vector<VideoInit> video_inits() const;
  RequestConfiguration request_configuration() const;
  bool ios_pause() const;
  int initializations_completed() const;

  // Primary network.
  void set_ios_pause(bool pause);
  void set_request_configuration(const RequestConfiguration& configuration);
  void initialize(std::function<void(const InitializationStatus&)> on_complete);
  std::shared_ptr<AdSlot> create_slot(AdKind kind, std::string_view unit, AdSize size, AdPosition position);
  void subscribe(const std::shared_ptr<AdSlot>& slot, AdEvents events);
  /// `unit` replaces the slot's ad unit (the legacy singleton takes it at each load).
  void load(const std::shared_ptr<AdSlot>& slot, const AdRequest& request, std::optional<std::string_view> unit = {});
  void load_rewarded_interstitial(std::string_view unit, const AdRequest& request,
                                  PrimaryAdNetwork::RewardedInterstitialLoaded on_loaded);
  bool is_loaded(const AdSlot& slot) const;
  void banner_set_hidden(const std::shared_ptr<AdSlot>& slot, bool hidden);
  void show(const std::shared_ptr<AdSlot>& slot, std::function<void(const Reward&)> on_reward = {});
  void release(const std::shared_ptr<AdSlot>& slot);
  const std::shared_ptr<AdSlot>& legacy_slot() const { return m_legacy; }

  // Second network.
  void video_initialize(AdKind interface_kind, std::string_view game_id, bool test_mode);
  bool placement_content_supported() const;
  bool video_ready(std::string_view placement) const;
  /// Whether the default placement (the first) is ready.
  bool default_video_ready() const;
  std::optional<PlacementContent> placement_content(std::string_view placement) const;
  void show_placement(const PlacementContent& content, ShowAdCallbacks callbacks);
  void show_direct(std::string_view placement);
  void add_listener(std::shared_ptr<VideoAdListener> listener);
  void remove_listener(const VideoAdListener& listener);

private:
  struct Card {
    AdKind kind = AdKind::interstitial;
    std::string unit;
    std::shared_ptr<AdSlot> slot;  // null for the second network's shows
    ShowAdCallbacks callbacks;
    std::function<void(const Reward&)> on_reward;
    double elapsed = 0.0;
  };
  struct PendingInit {
    double due = 0.0;
    std::function<void(const InitializationStatus&)> on_complete;
  };

  // All under m_mutex; each appends the events it produces to `jobs`.
  void complete_load(const std::shared_ptr<AdSlot>& slot, std::vector<Job>& jobs);
  void update_video_ready(std::vector<Job>& jobs);
  void end_card(ShownAd::Result result, std::vector<Job>& jobs);
  void record(AdKind kind, std::string_view unit, ShownAd::Result result);
  bool video_ready_locked(std::string_view placement) const;

  // Jobs that raise events (they run on the worker).
  Job raise_job(const std::shared_ptr<AdSlot>& slot, std::function<void()> AdEvents::*which);
  Job raise_error_job(const std::shared_ptr<AdSlot>& slot, std::function<void(const AdError&)> AdEvents::*which,
                      std::string message);
  Job raise_reward_job(const std::shared_ptr<AdSlot>& slot, Reward reward);
  Job listeners_job(std::function<void(VideoAdListener&)> call);
  std::vector<std::shared_ptr<VideoAdListener>> listener_snapshot() const;

  void enqueue(std::vector<Job>& jobs);
  bool on_worker() const { return std::this_thread::get_id() == m_worker_id.load(); }

  mutable std::mutex m_mutex;
  LocalAdNetworkSettings m_settings;
  double m_now = 0.0;
  std::vector<std::shared_ptr<AdSlot>> m_slots;  // live ads, creation order
  std::shared_ptr<AdSlot> m_legacy;
  std::vector<PendingInit> m_pending_inits;
  std::optional<Card> m_card;
  bool m_video_initialised = false;
  double m_video_ready_at = 0.0;
  bool m_ready_announced = false;
  RequestConfiguration m_configuration;
  bool m_ios_pause = false;
  int m_inits_completed = 0;
  std::vector<ShownAd> m_shown;
  std::vector<AdLoad> m_loads;
  std::vector<VideoInit> m_video_inits;

  mutable std::mutex m_listener_mutex;
  std::vector<std::shared_ptr<VideoAdListener>> m_listeners;

  std::mutex m_queue_mutex;
  std::condition_variable m_work_cv;   // worker: something queued, or stop
  std::condition_variable m_space_cv;  // producers: room in the queue
  std::condition_variable m_idle_cv;   // wait_idle: queue empty and nothing running
  std::deque<Job> m_queue;
  bool m_busy = false;
  bool m_stopping = false;
  std::size_t m_capacity;
  std::atomic<std::thread::id> m_worker_id{};
};

/// A rewarded interstitial handle over a loaded slot (local_ad_network.cpp).
std::unique_ptr<RewardedInterstitialAd> make_rewarded_interstitial(std::shared_ptr<LocalCore> core,
                                                                   std::shared_ptr<AdSlot> slot);

}  // namespace hv::adnet_detail
