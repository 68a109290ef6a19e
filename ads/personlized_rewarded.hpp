#pragma once
// A rewarded video placement of the second network: the rewarded ad's fallback. A finished video
// pays through the AdsController on the same object; the result arrives from the network and is
// handled on the game thread in the next frame.

#include <memory>
#include <string>

#include "ads/ad_support.hpp"
#include "engine/adnet/main_thread_dispatch.hpp"
#include "engine/adnet/video_network.hpp"
#include "engine/core/world.hpp"

class PersonlizedRewarded final : public hv::Behaviour {
public:
  std::string placementId = "rewardedVideo";

  ~PersonlizedRewarded() override;

  /// Picks the game id from the AdsController on this object and initialises the
  /// placement-content interface where it is supported.
  void start() override;
  /// Shows the placement's content when it is of the show-ad kind; readiness is the caller's test.
  void ShowAd();
  /// The primary network's legacy rewarded video if loaded, else ShowAd if "rewardedVideo" is ready.
  void rewardVideocaller();

  /// The game id chosen at start (the iOS test id until then).
  const std::string& game_id() const { return gameId; }

  static void describe(hv::Describer<PersonlizedRewarded>& d);

private:
  void HandleShowResult(hv::ShowResult result);

  std::string gameId{ads::k_test_game_id_ios};
  std::shared_ptr<hv::MainThreadDispatch> m_dispatch;
  bool m_warned_network = false;
  bool m_warned_controller = false;
};
