/*
 * Plays a placement video on the second network and pays for it once it finishes. start picks the
 * game id and initialises the network. ShowAd passes a callback that posts the result through
 * m_dispatch to the game thread, where HandleShowResult pays through the AdsController on the same
 * object. rewardVideocaller tries the primary network's legacy video first.
 */
#include "ads/personlized_rewarded.hpp"

#include "ads/ad_support.hpp"
#include "ads/ads_controller.hpp"
#include "engine/core/log.hpp"

namespace {

// Null when the object has no AdsController. `warned` is the calling behaviour's own flag, so each
// behaviour logs the lack once, however often it asks.
AdsController* own_controller(const hv::Behaviour& behaviour, bool& warned) {
  AdsController* controller = behaviour.game_object().get_component<AdsController>();
  if (controller == nullptr && !warned) {
    warned = true;
    hv::log_error("ads: ", behaviour.class_info().name, " on \"", behaviour.game_object().name(),
                  "\" needs an AdsController on the same object");
  }
  return controller;
}

}  // namespace

PersonlizedRewarded::~PersonlizedRewarded() {
  // Callbacks share ownership of the dispatch, so it can outlive this object and has to be closed,
  // not just released. It is null if no video was ever shown.
  if (m_dispatch) m_dispatch->close();
}

void PersonlizedRewarded::start() {
  AdsController* controller = own_controller(*this, m_warned_controller);
  if (controller == nullptr) return;
  gameId = ads::choose_video_game_id(controller->Test, world().services().platform(), controller->Andriod_VideoAD_ID,
                                     controller->IOS_VideoAD_ID, gameId);
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  if (networks == nullptr) return;
  if (networks->placement_content().is_supported()) networks->placement_content().initialize(gameId, controller->Test);
}

void PersonlizedRewarded::ShowAd() {
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  if (networks == nullptr) return;
  hv::PlacementContentAds& video = networks->placement_content();
  auto content = video.get_placement_content(placementId);
  if (!content || content->type != hv::PlacementContentType::show_ad) return;
  if (!m_dispatch) m_dispatch = hv::make_dispatch(world().main_thread());
  hv::ShowAdCallbacks callbacks;
  // Captures a Ref instead of `this`, since the result can arrive after this object is gone. The
  // Ref is resolved inside the posted task, on the game thread.
  callbacks.finished = [dispatch = m_dispatch, self = hv::Ref<PersonlizedRewarded>(this)](hv::ShowResult result) {
    dispatch->post([self, result] {
      if (PersonlizedRewarded* rewarded = self.get()) rewarded->HandleShowResult(result);
    });
  };
  video.show(*content, std::move(callbacks));
}

void PersonlizedRewarded::HandleShowResult(hv::ShowResult result) {
  switch (result) {
    case hv::ShowResult::finished:
      // Only a finished video pays: with rewardValue 5, "Reward" grows by 5 and "Score" by 10. The
      // other results just log.
      if (AdsController* controller = own_controller(*this, m_warned_controller)) controller->GivenRewardVideo();
      break;
    case hv::ShowResult::skipped: hv::log_warning("The player skipped the video - DO NOT REWARD!"); break;
    case hv::ShowResult::failed: hv::log_error("Video failed to show"); break;
  }
}

void PersonlizedRewarded::rewardVideocaller() {
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  if (networks == nullptr) return;
  hv::LegacyRewardedVideo& legacy = networks->primary().legacy_rewarded_video();
  if (legacy.is_loaded()) {
    legacy.show();  // the game pays nothing for this one
    // Without this return the second network's video could be started as well.
    return;
  }
  if (networks->placement_content().is_ready(ads::k_rewarded_placement)) ShowAd();
}

void PersonlizedRewarded::describe(hv::Describer<PersonlizedRewarded>& d) {
  d.field("placementId", &PersonlizedRewarded::placementId);
  d.method("ShowAd", &PersonlizedRewarded::ShowAd);
  d.method("rewardVideocaller", &PersonlizedRewarded::rewardVideocaller);
}
