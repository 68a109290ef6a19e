/*
 * Adapts the SDK interfaces the game calls to one shared LocalCore, and gives the ad enums their
 * text names. Creating an ad makes a slot in the core and wraps it in a handle, which passes that
 * slot back with its calls; the two video interfaces work by placement instead. The adapters keep
 * no ad state, so the clock, loads, cards and records live in the core, and events come back
 * through handlers run on the worker thread. LocalAdNetwork builds the core, then the adapters,
 * then the thread, and stops the thread before the rest goes.
 */
#include "engine/adnet/local_ad_network.hpp"

#include "engine/adnet/detail/local_core.hpp"

namespace hv {

// The views point at string literals, so they stay valid for the whole run.
std::string_view to_string(AdKind kind) {
  switch (kind) {
    case AdKind::banner: return "banner";
    case AdKind::interstitial: return "interstitial";
    case AdKind::rewarded: return "rewarded";
    case AdKind::rewarded_interstitial: return "rewarded_interstitial";
    case AdKind::legacy_rewarded_video: return "legacy_rewarded_video";
    case AdKind::placement_video: return "placement_video";
    case AdKind::direct_video: return "direct_video";
  }
  // Reached only by a value outside the enumerators: static_cast<AdKind>(7) is one past
  // direct_video (6) and gives "banner". With no default label, a compiler can warn when a new
  // kind lacks a case.
  return "banner";
}

std::string_view to_string(ShownAd::Result result) {
  switch (result) {
    case ShownAd::Result::displayed: return "displayed";
    case ShownAd::Result::finished: return "finished";
    case ShownAd::Result::skipped: return "skipped";
    case ShownAd::Result::failed: return "failed";
  }
  // An out-of-range result reads as a failure, not as an ad that was seen.
  return "failed";
}

std::string_view to_string(ShowResult result) {
  switch (result) {
    case ShowResult::finished: return "finished";
    case ShowResult::skipped: return "skipped";
    case ShowResult::failed: return "failed";
  }
  return "failed";
}

namespace adnet_detail {
namespace {

using CorePtr = std::shared_ptr<LocalCore>;
using AdSlotPtr = std::shared_ptr<AdSlot>;

// Handles keep the core alive, so one dropped after the network is gone still has something to
// talk to; a released handle forgets its slot and does nothing from then on.
class LocalBanner final : public BannerView {
public:
  LocalBanner(CorePtr core, AdSlotPtr slot) : m_core(std::move(core)), m_slot(std::move(slot)) {}
  // Dropping the handle is the same as destroying it; after an explicit destroy() the slot is
  // already null, so nothing is released twice.
  ~LocalBanner() override { destroy(); }
  void subscribe(AdEvents events) override {
    if (m_slot) m_core->subscribe(m_slot, std::move(events));
  }
  void load(const AdRequest& request) override {
    if (m_slot) m_core->load(m_slot, request);
  }
  void show() override {
    // Showing a banner only clears its hidden flag. It does not go through the core's show(),
    // which the full-screen handles use.
    if (m_slot) m_core->banner_set_hidden(m_slot, false);
  }
  void hide() override {
    if (m_slot) m_core->banner_set_hidden(m_slot, true);
  }
  void destroy() override {
    // The exchange empties m_slot before release() runs, so a repeated destroy() finds null and
    // stops. m_slot has no lock of its own: calls on one handle must not overlap, which the
    // interface ensures by asking for the game thread.
    if (m_slot) m_core->release(std::exchange(m_slot, nullptr));
  }

private:
  CorePtr m_core;
  AdSlotPtr m_slot;
};

class LocalInterstitial final : public InterstitialAd {
public:
  LocalInterstitial(CorePtr core, AdSlotPtr slot) : m_core(std::move(core)), m_slot(std::move(slot)) {}
  ~LocalInterstitial() override { destroy(); }
  void subscribe(AdEvents events) override {
    if (m_slot) m_core->subscribe(m_slot, std::move(events));
  }
  void load(const AdRequest& request) override {
    if (m_slot) m_core->load(m_slot, request);
  }
  // The null test must come first: after destroy() it answers false without dereferencing the
  // slot.
  bool is_loaded() const override { return m_slot && m_core->is_loaded(*m_slot); }
  void show() override {
    if (m_slot) m_core->show(m_slot);
  }
  void destroy() override {
    if (m_slot) m_core->release(std::exchange(m_slot, nullptr));
  }

private:
  CorePtr m_core;
  AdSlotPtr m_slot;
};

// RewardedAd has no destroy(), so the slot is held until the handle dies and the calls need no
// null test. The constructor must therefore be given a real slot.
class LocalRewarded final : public RewardedAd {
public:
  LocalRewarded(CorePtr core, AdSlotPtr slot) : m_core(std::move(core)), m_slot(std::move(slot)) {}
  ~LocalRewarded() override { m_core->release(m_slot); }
  void subscribe(AdEvents events) override { m_core->subscribe(m_slot, std::move(events)); }
  void load(const AdRequest& request) override { m_core->load(m_slot, request); }
  bool is_loaded() const override { return m_core->is_loaded(*m_slot); }
  void show() override { m_core->show(m_slot); }

private:
  CorePtr m_core;
  AdSlotPtr m_slot;
};

// Wraps a slot that has already loaded, which is why there is no load() here.
class LocalRewardedInterstitial final : public RewardedInterstitialAd {
public:
  LocalRewardedInterstitial(CorePtr core, AdSlotPtr slot) : m_core(std::move(core)), m_slot(std::move(slot)) {}
  ~LocalRewardedInterstitial() override { m_core->release(m_slot); }
  void subscribe(FullScreenContentEvents events) override {
    // The full-screen handlers are renamed onto the common AdEvents, so the core raises one set of
    // events for every kind of ad. The load and reward handlers stay empty: loading is over by
    // now, and the reward goes to the callback given to show().
    AdEvents mapped;
    mapped.opening = std::move(events.presented);
    mapped.closed = std::move(events.dismissed);
    mapped.failed_to_show = std::move(events.failed_to_present);
    m_core->subscribe(m_slot, std::move(mapped));
  }
  void show(std::function<void(const Reward&)> on_reward) override { m_core->show(m_slot, std::move(on_reward)); }

private:
  CorePtr m_core;
  AdSlotPtr m_slot;
};

class LocalLegacy final : public LegacyRewardedVideo {
public:
  // Holds a plain reference, so it must not outlive the core; its owner, LocalPrimary, keeps the
  // core alive.
  explicit LocalLegacy(LocalCore& core) : m_core(core) {}
  void subscribe(AdEvents events) override { m_core.subscribe(m_core.legacy_slot(), std::move(events)); }
  void load(std::string_view ad_unit_id, const AdRequest& request) override {
    // The unit goes last here, filling the core's optional argument so that it replaces the slot's
    // unit. The other handles leave it out and keep the unit they were created with.
    m_core.load(m_core.legacy_slot(), request, ad_unit_id);
  }
  bool is_loaded() const override { return m_core.is_loaded(*m_core.legacy_slot()); }
  void show() override { m_core.show(m_core.legacy_slot()); }

private:
  LocalCore& m_core;
};

class LocalPrimary final : public PrimaryAdNetwork {
public:
  explicit LocalPrimary(CorePtr core) : m_core(std::move(core)), m_legacy(*m_core) {}
  void set_ios_app_pause_on_background(bool pause) override { m_core->set_ios_pause(pause); }
  void set_request_configuration(const RequestConfiguration& configuration) override {
    m_core->set_request_configuration(configuration);
  }
  void initialize(std::function<void(const InitializationStatus&)> on_complete) override {
    m_core->initialize(std::move(on_complete));
  }
  std::unique_ptr<BannerView> create_banner(std::string_view ad_unit_id, AdSize size, AdPosition position) override {
    return std::make_unique<LocalBanner>(m_core, m_core->create_slot(AdKind::banner, ad_unit_id, size, position));
  }
  std::unique_ptr<InterstitialAd> create_interstitial(std::string_view ad_unit_id) override {
    // A full-screen ad has no banner rectangle, so size and position are just defaults.
    return std::make_unique<LocalInterstitial>(m_core,
                                               m_core->create_slot(AdKind::interstitial, ad_unit_id, {}, AdPosition::top));
  }
  std::unique_ptr<RewardedAd> create_rewarded(std::string_view ad_unit_id) override {
    return std::make_unique<LocalRewarded>(m_core, m_core->create_slot(AdKind::rewarded, ad_unit_id, {}, AdPosition::top));
  }
  // No handle is returned: the caller gets ownership of the ad later, through on_loaded.
  void load_rewarded_interstitial(std::string_view ad_unit_id, const AdRequest& request,
                                  RewardedInterstitialLoaded on_loaded) override {
    m_core->load_rewarded_interstitial(ad_unit_id, request, std::move(on_loaded));
  }
  LegacyRewardedVideo& legacy_rewarded_video() override { return m_legacy; }
  std::string_view simulator_device_id() const override { return "hopvale-simulator"; }

private:
  // Must stay declared before m_legacy, whose initialiser dereferences it.
  CorePtr m_core;
  LocalLegacy m_legacy;
};

class LocalPlacements final : public PlacementContentAds {
public:
  explicit LocalPlacements(LocalCore& core) : m_core(core) {}
  bool is_supported() const override { return m_core.placement_content_supported(); }
  void initialize(std::string_view game_id, bool test_mode) override {
    // Both video interfaces start through the same core call; the kind passed is what tells them
    // apart.
    m_core.video_initialize(AdKind::placement_video, game_id, test_mode);
  }
  bool is_ready(std::string_view placement_id) const override { return m_core.video_ready(placement_id); }
  std::optional<PlacementContent> get_placement_content(std::string_view placement_id) const override {
    return m_core.placement_content(placement_id);
  }
  void show(const PlacementContent& content, ShowAdCallbacks callbacks) override {
    m_core.show_placement(content, std::move(callbacks));
  }

private:
  LocalCore& m_core;
};

class LocalDirect final : public DirectShowAds {
public:
  explicit LocalDirect(LocalCore& core) : m_core(core) {}
  void initialize(std::string_view game_id, bool test_mode) override {
    m_core.video_initialize(AdKind::direct_video, game_id, test_mode);
  }
  // Without a placement id, the core answers for the first one in the settings.
  bool is_ready() const override { return m_core.default_video_ready(); }
  bool is_ready(std::string_view placement_id) const override { return m_core.video_ready(placement_id); }
  void show(std::string_view placement_id) override { m_core.show_direct(placement_id); }
  void add_listener(std::shared_ptr<VideoAdListener> listener) override { m_core.add_listener(std::move(listener)); }
  void remove_listener(const VideoAdListener& listener) override { m_core.remove_listener(listener); }

private:
  LocalCore& m_core;
};

}  // namespace

// The handle class is local to this file, so other code makes one through this function.
std::unique_ptr<RewardedInterstitialAd> make_rewarded_interstitial(std::shared_ptr<LocalCore> core,
                                                                   std::shared_ptr<AdSlot> slot) {
  return std::make_unique<LocalRewardedInterstitial>(std::move(core), std::move(slot));
}

// Sits outside the anonymous namespace because the public header forward-declares it for
// LocalAdNetwork's unique_ptr. The video adapters hold bare references to the core, while primary
// shares ownership; being declared first, it is destroyed last.
struct LocalInterfaces {
  explicit LocalInterfaces(const CorePtr& core) : primary(core), placements(*core), direct(*core) {}
  LocalPrimary primary;
  LocalPlacements placements;
  LocalDirect direct;
};

}  // namespace adnet_detail

// Members are built in declaration order, so the worker starts only when the core and adapters are
// complete. The lambda takes its own shared_ptr, keeping the core alive for as long as the
// thread's function exists.
LocalAdNetwork::LocalAdNetwork(LocalAdNetworkSettings settings)
    : m_core(std::make_shared<adnet_detail::LocalCore>(std::move(settings))),
      m_interfaces(std::make_unique<adnet_detail::LocalInterfaces>(m_core)),
      m_worker([core = m_core] { core->run_worker(); }) {}

// Defined here, where LocalInterfaces is complete, because the unique_ptr has to delete it.
LocalAdNetwork::~LocalAdNetwork() {
  // Must precede the join, since the worker otherwise goes on waiting for jobs.
  m_core->stop();
  // A std::thread destroyed while still joinable terminates the program. The network must not be
  // destroyed from one of its own handlers, as a thread cannot join itself.
  m_worker.join();
}

// These references end with the network, unlike the ad handles, which share the core.
PrimaryAdNetwork& LocalAdNetwork::primary() { return m_interfaces->primary; }
PlacementContentAds& LocalAdNetwork::placement_content() { return m_interfaces->placements; }
DirectShowAds& LocalAdNetwork::direct_show() { return m_interfaces->direct; }

// Queries return copies, so a result is a snapshot that later calls leave unchanged.
LocalAdNetworkSettings LocalAdNetwork::settings() const { return m_core->settings(); }
void LocalAdNetwork::set_settings(const LocalAdNetworkSettings& settings) { m_core->set_settings(settings); }
// Returning does not mean the handlers have run, only that their events are queued; call
// wait_idle() before checking their effects.
void LocalAdNetwork::advance(float seconds) { m_core->advance(seconds); }
void LocalAdNetwork::wait_idle() { m_core->wait_idle(); }
bool LocalAdNetwork::close_fullscreen() { return m_core->close_fullscreen(); }
bool LocalAdNetwork::skip_fullscreen() { return m_core->skip_fullscreen(); }
std::optional<FullscreenCard> LocalAdNetwork::current_fullscreen() const { return m_core->current_fullscreen(); }
std::vector<BannerState> LocalAdNetwork::banners() const { return m_core->banners(); }
std::vector<ShownAd> LocalAdNetwork::shown() const { return m_core->shown(); }
std::vector<AdLoad> LocalAdNetwork::loads() const { return m_core->loads(); }
std::vector<VideoInit> LocalAdNetwork::video_inits() const { return m_core->video_inits(); }
RequestConfiguration LocalAdNetwork::request_configuration() const { return m_core->request_configuration(); }
bool LocalAdNetwork::ios_app_pause_on_background() const { return m_core->ios_pause(); }
int LocalAdNetwork::initializations_completed() const { return m_core->initializations_completed(); }
void LocalAdNetwork::storm(int rounds) { m_core->storm(rounds); }

}  // namespace hv
