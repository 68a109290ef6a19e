#pragma once
// The ad networks as a world system: owns the local ad network, moves its clock once a frame
// and lets behaviours reach the SDK interfaces with world().find_system<hv::AdNetworkSystem>().

#include "engine/adnet/local_ad_network.hpp"
#include "engine/core/world.hpp"

namespace hv {

struct AdNetworkSystemSettings {
  LocalAdNetworkSettings network;
  /// Waits at each frame's end until the worker thread has raised that frame's events, so their
  /// callbacks are queued for the next frame's step 2 and runs repeat exactly. Off, callbacks
  /// arrive whenever the worker gets to them (as on a device).
  bool settle_each_frame = true;
};

class AdNetworkSystem final : public System {
public:
  /// Attaches itself to `world`; detaches when destroyed. The world must outlive it.
  explicit AdNetworkSystem(World& world, AdNetworkSystemSettings settings = {});
  ~AdNetworkSystem() override;
  AdNetworkSystem(const AdNetworkSystem&) = delete;
  AdNetworkSystem& operator=(const AdNetworkSystem&) = delete;

  PrimaryAdNetwork& primary() { return m_network.primary(); }
  PlacementContentAds& placement_content() { return m_network.placement_content(); }
  DirectShowAds& direct_show() { return m_network.direct_show(); }
  /// The network itself: settings, the user's actions, what was shown.
  LocalAdNetwork& network() { return m_network; }
  const LocalAdNetwork& network() const { return m_network; }

  /// Step 10: moves the network's clock by the unscaled frame time, so a paused game still
  /// plays its ads.
  void on_frame_end() override;

private:
  World& m_world;
  LocalAdNetwork m_network;
  bool m_settle;
};

}  // namespace hv
