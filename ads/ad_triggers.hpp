#pragma once
// Scene triggers of the ads: placed in a scene, they show or hide ads when it starts. AdsRelay
// forwards a scene's buttons to the persistent controller, which a scene cannot bind to by path
// (it arrived with an earlier scene, and a scene's own ads object removes itself).

#include "engine/core/world.hpp"

/// At scene start: the interstitial (or its video fallback), then the rectangle banner.
class Adcalling final : public hv::Behaviour {
public:
  void start() override;
  /// Hides the rectangle banner.
  void hiderectbanner();

  static void describe(hv::Describer<Adcalling>& d);

private:
  bool m_warned = false;
};

/// At scene start: hides the rectangle banner.
class hidebanner final : public hv::Behaviour {
public:
  void start() override;

  static void describe(hv::Describer<hidebanner>&) {}

private:
  bool m_warned = false;
};

/// Scene buttons' way to the controller reached through AdsController::Instance; each operation
/// does what the controller's operation of the same name does, or nothing (logged once) when
/// there is no controller.
class AdsRelay final : public hv::Behaviour {
public:
  void ShowRewardedAd();
  void ShowInterstitialAd();
  void ShowRewardedInterstitialAd();
  void ShowBanner();
  void HideBannerAd();
  void ShowRecBanner();
  void HideRecBannerAd();

  static void describe(hv::Describer<AdsRelay>& d);

private:
  bool m_warned = false;
};
