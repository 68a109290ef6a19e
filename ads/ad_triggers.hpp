#pragma once
// Scene triggers of the ads: placed in a scene, they show or hide ads when it starts.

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
