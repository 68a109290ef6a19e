#pragma once
// Small helpers for the menu tests: a world whose scene loads are recorded instead of built from
// files, a silent audio system that records what plays, and staged building so a rig wakes the
// way a loaded scene does (every object awake before any start).

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/audio/audio_system.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/binding.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "menus/register.hpp"

namespace menus_test {

/// Builds each requested scene as one empty object named "Scene<index>".
class EmptyScenes final : public hv::SceneSource {
public:
  int scene_count() const override { return 5; }
  hv::Status build(int index, hv::World& world) override {
    world.create_object("Scene" + std::to_string(index));
    return {};
  }
};

class MenuTest : public ::testing::Test {
protected:
  MenuTest() {
    register_menus_types();
    hv::set_log_to_stderr(false);
    auto services = std::make_unique<hv::RecordingServices>();
    services_ = services.get();
    world.set_services(std::move(services));
    world.set_scene_source(std::make_unique<EmptyScenes>());
  }
  ~MenuTest() override {
    world.unload_all();
    hv::set_log_to_stderr(true);
  }

  hv::GameObject& make(std::string_view name, hv::GameObject* parent = nullptr, bool active = true) {
    auto& o = world.create_object(name, parent ? &parent->transform() : nullptr);
    if (!active) o.set_active(false);
    return o;
  }
  hv::Image& bar(std::string_view name, hv::GameObject* parent) {
    auto& image = make(name, parent).add_component<hv::Image>();
    image.type = hv::ImageType::filled;
    image.set_fill_amount(0.0f);
    return image;
  }
  hv::Text& label(std::string_view name, hv::GameObject* parent) { return make(name, parent).add_component<hv::Text>(); }

  static hv::Binding call(hv::GameObject& target, std::string_view component, std::string_view method) {
    hv::Binding b;
    b.target = hv::Ref<hv::GameObject>(&target);
    b.component = std::string(component);
    b.method = std::string(method);
    return b;
  }

  static bool shown(const hv::GameObject* o) { return o != nullptr && o->active_self(); }

  /// Steps until `done` holds (at most `limit` frames); the number of frames taken, or -1.
  template <class Done>
  int frames_until(Done done, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      world.step();
      if (done()) return frame;
    }
    return -1;
  }

  hv::RecordingServices& services() { return *services_; }

  // Declared in teardown order: the audio system goes before its backend and the world.
  hv::World world;
  hv::RecordingAudioBackend audio_backend;
  hv::AudioSystem audio{world, audio_backend};

private:
  hv::RecordingServices* services_ = nullptr;
};

}  // namespace menus_test
