/*
 * Shows a placement of the second network, passing no callbacks, so no result comes back. ShowAd
 * tests readiness, then hands over to ShowAdWhenReady, which looks the network up again because it
 * is also bound as a method of its own.
 */
#include "ads/personlized_ad_video.hpp"

#include "ads/ad_support.hpp"

void PersonlizedADVideo::ShowAd() {
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  if (networks != nullptr && networks->placement_content().is_ready(placementId)) ShowAdWhenReady();
}

void PersonlizedADVideo::ShowAdWhenReady() {
  hv::AdNetworkSystem* networks = ads::ad_networks(*this, m_warned_network);
  if (networks == nullptr) return;
  hv::PlacementContentAds& video = networks->placement_content();
  auto content = video.get_placement_content(placementId);
  // Content can be absent or of another kind; then nothing is shown.
  if (content && content->type == hv::PlacementContentType::show_ad) video.show(*content);
}

void PersonlizedADVideo::describe(hv::Describer<PersonlizedADVideo>& d) {
  d.field("placementId", &PersonlizedADVideo::placementId);
  d.method("ShowAd", &PersonlizedADVideo::ShowAd);
  d.method("ShowAdWhenReady", &PersonlizedADVideo::ShowAdWhenReady);
}
