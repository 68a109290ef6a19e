#include "ads/ad_triggers.hpp"

#include "ads/ads_controller.hpp"
#include "engine/core/log.hpp"

namespace {

AdsController* controller_for(const hv::Behaviour& trigger, bool& warned) {
  AdsController* controller = AdsController::Instance(trigger.world());
  if (controller == nullptr && !warned) {
    warned = true;
    hv::log_warning("ads: ", trigger.class_info().name, " on \"", trigger.game_object().name(),
                    "\" found no AdsController; it does nothing");
  }
  return controller;
}

}  // namespace

void Adcalling::start() {
  if (AdsController* controller = controller_for(*this, m_warned)) {
    controller->ShowInterstitialAd();
    controller->ShowRecBanner();
  }
}

void Adcalling::hiderectbanner() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->HideRecBannerAd();
}

void Adcalling::describe(hv::Describer<Adcalling>& d) { d.method("hiderectbanner", &Adcalling::hiderectbanner); }

void hidebanner::start() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->HideRecBannerAd();
}
