/*
 * Picks the second network's game id by platform and test mode, and finds the world's ad networks
 * for the ads behaviours.
 */
#include "ads/ad_support.hpp"

#include "engine/core/log.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"

namespace ads {

// The result may view one of the caller's strings, which must outlive it.
std::string_view choose_video_game_id(bool test, hv::Platform platform, std::string_view android_live,
                                      std::string_view ios_live, std::string_view current) {
  if (platform == hv::Platform::android) return test ? k_test_game_id_android : android_live;
  if (platform == hv::Platform::iphone) return test ? k_test_game_id_ios : ios_live;
  return current;
}

hv::AdNetworkSystem* ad_networks(const hv::Component& behaviour, bool& warned) {
  hv::AdNetworkSystem* networks = behaviour.world().find_system<hv::AdNetworkSystem>();
  // The look-up runs on every call, so a system attached later is found; the caller's flag limits
  // only the warning.
  if (networks == nullptr && !warned) {
    warned = true;
    hv::log_warning("ads: ", behaviour.class_info().name,
                    " found no ad network attached to the world (add an hv::AdNetworkSystem); it shows no ads");
  }
  return networks;
}

}  // namespace ads
