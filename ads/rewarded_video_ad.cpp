/*
 * Runs rewarded videos through the second network's direct-show interface. start picks the game
 * id, initialises the interface and, with registerListener on, adds a Listener. The Listener posts
 * each callback through the dispatch to ready, which shows the placement, or did_finish, which
 * pays. on_destroy takes the listener off again, and the destructor closes the dispatch.
 */
#include "ads/rewarded_video_ad.hpp"

#include "ads/ads_controller.hpp"
#include "engine/core/log.hpp"

// Runs on the network's thread: it only forwards, through the dispatch, to the behaviour.
class RewardedVideoAD::Listener final : public hv::VideoAdListener {
public:
  Listener(std::shared_ptr<hv::MainThreadDispatch> dispatch, hv::Ref<RewardedVideoAD> owner)
      : m_dispatch(std::move(dispatch)), m_owner(owner) {}

  void on_ready(std::string_view placement_id) override {
    // The id is only a view and the task runs later, so the task keeps its own string copy. If the
    // owner is gone by then, the task does nothing.
    m_dispatch->post([owner = m_owner, placement = std::string(placement_id)] {
      if (RewardedVideoAD* ad = owner.get()) ad->ready(placement);
    });
  }
  void on_did_finish(std::string_view, hv::ShowResult result) override {
    m_dispatch->post([owner = m_owner, result] {
      if (RewardedVideoAD* ad = owner.get()) ad->did_finish(result);
    });
  }

private:
  std::shared_ptr<hv::MainThreadDispatch> m_dispatch;
  hv::Ref<RewardedVideoAD> m_owner;
};

RewardedVideoAD::~RewardedVideoAD() {
  if (m_dispatch) m_dispatch->close();
}

void RewardedVideoAD::start() {
  AdsController* controller = game_object().get_component<AdsController>();
  if (controller == nullptr) {
    if (!m_warned_controller) {
      m_warned_controller = true;
      hv::log_error("ads: RewardedVideoAD on \"", game_object().name(), "\" needs an AdsController on the same object");
    }
    return;
  }
  gameId = ads::choose_video_game_id(controller->Test, world().services().platform(), controller->Andriod_VideoAD_ID,
                                     controller->IOS_VideoAD_ID, gameId);
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  if (networks == nullptr) return;
  networks->direct_show().initialize(gameId, controller->Test);
  // With the flag off, dispatch and listener both stay null: ShowVideoRewardAd can still play a
  // video, but its result never reaches did_finish and nothing is paid.
  if (registerListener) {
    m_dispatch = hv::make_dispatch(world().main_thread());
    m_listener = std::make_shared<Listener>(m_dispatch, hv::Ref<RewardedVideoAD>(this));
    networks->direct_show().add_listener(m_listener);
  }
}

void RewardedVideoAD::on_destroy() {
  if (!m_listener) return;
  // Asks the world directly, so a network system that is already gone is passed over without a
  // warning. Removal comes before the reset because it needs the listener object.
  if (hv::AdNetworkSystem* networks = world().find_system<hv::AdNetworkSystem>())
    networks->direct_show().remove_listener(*m_listener);
  m_listener.reset();
}

void RewardedVideoAD::ShowVideoRewardAd() {
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  if (networks != nullptr && networks->direct_show().is_ready()) networks->direct_show().show(myPlacementId);
}

void RewardedVideoAD::ready(std::string_view placement_id) {
  // Other placements can become ready too: with "rewardedVideo" set here, a ready "video" is
  // ignored.
  if (placement_id != myPlacementId) return;
  if (hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network))
    networks->direct_show().show(myPlacementId);
}

void RewardedVideoAD::did_finish(hv::ShowResult result) {
  switch (result) {
    case hv::ShowResult::failed: hv::log_warning("The ad did not finish due to an error."); break;
    case hv::ShowResult::finished:
      // The controller is looked up again at payment time; if it has been removed since start, the
      // video pays nothing.
      if (AdsController* controller = game_object().get_component<AdsController>()) controller->GivenRewardVideo();
      break;
    case hv::ShowResult::skipped: break;
  }
}

void RewardedVideoAD::describe(hv::Describer<RewardedVideoAD>& d) {
  d.field("myPlacementId", &RewardedVideoAD::myPlacementId);
  d.field("registerListener", &RewardedVideoAD::registerListener);
  d.method("ShowVideoRewardAd", &RewardedVideoAD::ShowVideoRewardAd);
}
