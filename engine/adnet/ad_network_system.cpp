/*
 * Ties a local ad network to a world's frames: it joins the world on construction, moves the
 * network's clock at each frame's end and leaves on destruction.
 */
#include "engine/adnet/ad_network_system.hpp"

namespace hv {

AdNetworkSystem::AdNetworkSystem(World& world, AdNetworkSystemSettings settings)
    : m_world(world), m_network(std::move(settings.network)), m_settle(settings.settle_each_frame) {
  m_world.add_system(*this);
}

AdNetworkSystem::~AdNetworkSystem() { m_world.remove_system(*this); }

void AdNetworkSystem::on_frame_end() {
  m_network.advance(m_world.time().unscaled_delta_time());
  if (m_settle) m_network.wait_idle();
}

}  // namespace hv
