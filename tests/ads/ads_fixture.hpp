#pragma once
// A world with the local ad network attached and the ads object built the way the scene files
// build it (AdsController, PersonlizedADVideo, PersonlizedRewarded, RewardedVideoAD on one
// object), loaded as a scene so awake runs as on a scene load.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ads/ad_triggers.hpp"
#include "ads/ads_controller.hpp"
#include "ads/personlized_ad_video.hpp"
#include "ads/personlized_rewarded.hpp"
#include "ads/register.hpp"
#include "ads/rewarded_video_ad.hpp"
#include "engine/adnet/ad_network_system.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/register.hpp"
#include "savekeys/keys.hpp"

namespace ads_test {

/// A scene-event listener that counts its calls and notes the thread they ran on.
class Probe final : public hv::Behaviour {
public:
  void hit() {
    ++hits;
    threads.push_back(std::this_thread::get_id());
  }
  static void describe(hv::Describer<Probe>& d) { d.method("hit", &Probe::hit); }

  int hits = 0;
  std::vector<std::thread::id> threads;
};

inline int count(const std::vector<hv::ShownAd>& shown, hv::AdKind kind, hv::ShownAd::Result result) {
  return static_cast<int>(std::count_if(shown.begin(), shown.end(), [&](const hv::ShownAd& ad) {
    return ad.kind == kind && ad.result == result;
  }));
}

class AdsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    hv::register_ui_types();
    register_ads_types();
    hv::ClassRegistry::instance().add<Probe>("AdsProbe");
    hv::set_log_to_stderr(false);
  }
  void TearDown() override {
    networks.reset();  // detaches while the world is still there
    world.reset();
    hv::set_log_to_stderr(true);
  }

  /// Short cards so tests step few frames; everything fills unless a test says otherwise.
  static hv::AdNetworkSystemSettings quick() {
    hv::AdNetworkSystemSettings s;
    s.network.fullscreen_seconds = 0.1f;
    s.network.skip_after_seconds = 0.05f;
    return s;
  }

  void make_world(hv::Platform platform = hv::Platform::android, hv::AdNetworkSystemSettings settings = quick()) {
    networks.reset();
    world.reset();  // one world at a time
    world = std::make_unique<hv::World>();
    auto recording = std::make_unique<hv::RecordingServices>();
    recording->set_platform(platform);
    world->set_services(std::move(recording));
    networks = std::make_unique<hv::AdNetworkSystem>(*world, std::move(settings));
  }

  hv::LocalAdNetwork& network() { return networks->network(); }

  /// Loads a scene holding the ads object, set up by `configure` before it wakes; returns its controller.
  AdsController& load_ads_scene(int index, const std::function<void(AdsController&)>& configure = {}) {
    world->begin_staging();
    auto& object = world->create_object("AdsManager");
    auto& controller = object.add_component<AdsController>();
    controller.rewardValue = 7;
    object.add_component<PersonlizedADVideo>();
    object.add_component<PersonlizedRewarded>();
    object.add_component<RewardedVideoAD>();
    if (configure) configure(controller);
    world->commit_staging(index, "ads" + std::to_string(index));
    return controller;
  }

  /// Loads a scene of one object carrying T.
  template <class T>
  T& load_scene_with(int index, const char* name) {
    world->begin_staging();
    auto& component = world->create_object(name).add_component<T>();
    world->commit_staging(index, name);
    return component;
  }

  /// A probe object (in the scene being built, or the running one) and a binding to its hit().
  hv::Binding probe_binding(Probe*& probe) {
    auto& object = world->create_object("Probe");
    probe = &object.add_component<Probe>();
    hv::Binding b;
    b.target = &object;
    b.component = "AdsProbe";
    b.method = "hit";
    return b;
  }

  std::int32_t key(keys::IntKey k) { return keys::read(world->store(), k); }

  std::unique_ptr<hv::World> world;
  std::unique_ptr<hv::AdNetworkSystem> networks;
};

}  // namespace ads_test
