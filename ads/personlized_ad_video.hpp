#pragma once
// A plain video placement of the second network: the interstitial's fallback. It never pays.

#include <string>

#include "engine/core/world.hpp"

class PersonlizedADVideo final : public hv::Behaviour {
public:
  std::string placementId = "video";

  /// Shows the placement if it is ready.
  void ShowAd();
  /// Shows the placement's content when it is of the show-ad kind, with no callbacks.
  void ShowAdWhenReady();

  static void describe(hv::Describer<PersonlizedADVideo>& d);

private:
  bool m_warned_network = false;
};
