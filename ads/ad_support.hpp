#pragma once
// What the ads behaviours share: our own ids (all placeholders until the game has live
// accounts), the placement names, the second network's game id choice, and the look-up of the
// ad networks attached to the world.

#include <string_view>

#include "engine/adnet/ad_network_system.hpp"
#include "engine/core/component.hpp"
#include "engine/core/services.hpp"

namespace ads {

/// The second network's test game ids (7 digits, as its account ids are).
inline constexpr std::string_view k_test_game_id_android = "0000001";
inline constexpr std::string_view k_test_game_id_ios = "0000002";
/// The test device every request and the request configuration name after the simulator.
inline constexpr std::string_view k_test_device_hash = "0123456789ABCDEF0123456789ABCDEF";
inline constexpr std::string_view k_sample_keyword = "rabbit-adventure";

inline constexpr std::string_view k_video_placement = "video";
inline constexpr std::string_view k_rewarded_placement = "rewardedVideo";

/// The second network's game id: the test id of the platform in test mode, else its live id;
/// on a platform that is neither Android nor iOS, `current` stays.
std::string_view choose_video_game_id(bool test, hv::Platform platform, std::string_view android_live,
                                      std::string_view ios_live, std::string_view current);

/// The ad networks attached to the behaviour's world; null (logged once, through `warned`) when none is.
hv::AdNetworkSystem* ad_networks(const hv::Component& behaviour, bool& warned);

}  // namespace ads
