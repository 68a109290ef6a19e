#pragma once
// A scene event: listeners bound in the scene file, called in order when it is raised. Written
// like a button's bindings:
//   "OnAdClosedEvent": [{"target": "AdsManager", "component": "AdsController", "method": "RequestAndLoadInterstitialAd"}]

#include <vector>

#include "engine/ui/binding.hpp"

using SceneEvent = std::vector<hv::Binding>;

/// Calls every bound listener in order; a binding that cannot be called logs once and is skipped.
void raise_event(const SceneEvent& event);
