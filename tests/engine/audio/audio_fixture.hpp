#pragma once
// A world with an audio system over the recording backend, and sources built inactive so their
// fields are set before they first enable.

#include <gtest/gtest.h>

#include <string_view>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/audio/register.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace audio_test {

/// Steps of 1/16 s add up exactly.
inline constexpr float k_dt = 1.0f / 16.0f;

class AudioTest : public ::testing::Test {
protected:
  void SetUp() override {
    hv::register_audio_types();
    hv::set_log_to_stderr(false);
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  /// A source on a new object; the object becomes active only when `active`.
  hv::AudioSource& source(std::string_view name, std::string_view clip, bool loop = false, bool active = true) {
    auto& object = world.create_object(name);
    object.set_active(false);
    auto& s = object.add_component<hv::AudioSource>();
    s.clip = std::string(clip);
    s.loop = loop;
    if (active) object.set_active(true);
    return s;
  }

  void run(float seconds) {
    for (float t = 0.0f; t < seconds; t += k_dt) world.step(k_dt);
  }

  hv::World world;
  hv::RecordingAudioBackend backend;
  hv::AudioSystem audio{world, backend};
};

}  // namespace audio_test
