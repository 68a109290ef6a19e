/*
 * Adds the seven ads behaviours to the class registry, each under its own class name. Scene
 * bindings name components by such strings ("component": "AdsController"), so changing one here
 * breaks the scenes that use it.
 */
#include "ads/register.hpp"

#include "ads/ad_triggers.hpp"
#include "ads/ads_controller.hpp"
#include "ads/personlized_ad_video.hpp"
#include "ads/personlized_rewarded.hpp"
#include "ads/rewarded_video_ad.hpp"
#include "engine/core/reflect.hpp"

void register_ads_types() {
  auto& registry = hv::ClassRegistry::instance();
  registry.add<AdsController>("AdsController");
  registry.add<PersonlizedADVideo>("PersonlizedADVideo");
  registry.add<PersonlizedRewarded>("PersonlizedRewarded");
  registry.add<RewardedVideoAD>("RewardedVideoAD");
  registry.add<Adcalling>("Adcalling");
  registry.add<hidebanner>("hidebanner");
  registry.add<AdsRelay>("AdsRelay");
}
