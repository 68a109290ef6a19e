/*
 * Turns scene starts and button presses into calls on the world's AdsController. Each operation
 * looks the controller up at the moment of the call and keeps no pointer to it, so one that
 * arrives later is still found.
 */
#include "ads/ad_triggers.hpp"

#include "ads/ads_controller.hpp"
#include "engine/core/log.hpp"

namespace {

// The flag belongs to the trigger, so each trigger logs a missing controller once, however many of
// its operations are called.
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
    // Neither call waits: an interstitial not yet loaded goes to the video fallback, and a
    // rectangle not yet requested stays unshown.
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

// Takes the controller's rewarded ad or, when that is not loaded, the second network's rewarded
// placement.
void AdsRelay::ShowRewardedAd() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->ShowRewardedAd();
}
void AdsRelay::ShowInterstitialAd() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->ShowInterstitialAd();
}
void AdsRelay::ShowRewardedInterstitialAd() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->ShowRewardedInterstitialAd();
}
void AdsRelay::ShowBanner() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->ShowBanner();
}
void AdsRelay::HideBannerAd() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->HideBannerAd();
}
void AdsRelay::ShowRecBanner() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->ShowRecBanner();
}
void AdsRelay::HideRecBannerAd() {
  if (AdsController* controller = controller_for(*this, m_warned)) controller->HideRecBannerAd();
}

// A new relay operation has to be listed here too, since scene buttons reach it by name.
void AdsRelay::describe(hv::Describer<AdsRelay>& d) {
  d.method("ShowRewardedAd", &AdsRelay::ShowRewardedAd);
  d.method("ShowInterstitialAd", &AdsRelay::ShowInterstitialAd);
  d.method("ShowRewardedInterstitialAd", &AdsRelay::ShowRewardedInterstitialAd);
  d.method("ShowBanner", &AdsRelay::ShowBanner);
  d.method("HideBannerAd", &AdsRelay::HideBannerAd);
  d.method("ShowRecBanner", &AdsRelay::ShowRecBanner);
  d.method("HideRecBannerAd", &AdsRelay::HideRecBannerAd);
}
