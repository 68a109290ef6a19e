#pragma once
// The second, simpler rewarded-video path over the second network's direct-show interface. Its
// listener callbacks act only when `registerListener` is on (the game leaves it off): then a
// placement that becomes ready is shown at once, and a finished video pays through the
// AdsController on the same object. Callbacks are handled on the game thread in the next frame.

#include <memory>
#include <string>
#include <string_view>

#include "ads/ad_support.hpp"
#include "engine/adnet/main_thread_dispatch.hpp"
#include "engine/adnet/video_network.hpp"
#include "engine/core/world.hpp"

class RewardedVideoAD final : public hv::Behaviour {
public:
  std::string myPlacementId = "rewardedVideo";
  /// Registers this behaviour as a direct-show listener at start.
  bool registerListener = false;

  ~RewardedVideoAD() override;

  /// Picks the game id from the AdsController on this object and initialises the direct-show interface.
  void start() override;
  void on_destroy() override;
  /// Shows `myPlacementId` if the default placement is ready; no result handling.
  void ShowVideoRewardAd();

  const std::string& game_id() const { return gameId; }

  static void describe(hv::Describer<RewardedVideoAD>& d);

private:
  class Listener;

  void ready(std::string_view placement_id);
  void did_finish(hv::ShowResult result);

  std::string gameId{ads::k_test_game_id_ios};
  std::shared_ptr<hv::MainThreadDispatch> m_dispatch;
  std::shared_ptr<Listener> m_listener;
  bool m_warned_network = false;
  bool m_warned_controller = false;
};
