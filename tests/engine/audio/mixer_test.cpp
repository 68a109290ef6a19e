// The software mixer of the SDL backend, and the backend itself on SDL's dummy and missing drivers.
// The threaded cases are what ThreadSanitizer checks.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/detail/mixer.hpp"
#include "engine/audio/sdl_audio_backend.hpp"
#include "engine/core/log.hpp"

namespace audio_test {
namespace {

// Checks the mixer by giving it tiny sample lists and comparing the output with values worked out
// by hand, then drives it from two threads, and lastly runs the SDL backend under a chosen driver.
// Voices are addressed by ids the caller picks; play adds one, mix advances them and writes their
// sum, and a voice leaves when it is stopped or its non-looping clip runs out. Clips are handed to
// the mixer as shared, constant sample vectors.
std::shared_ptr<const std::vector<float>> samples(std::vector<float> values) {
  return std::make_shared<const std::vector<float>>(std::move(values));
}

TEST(Mixer, WritesAVoiceAtItsVolumeIntoEveryChannel) {
  hv::detail::Mixer mixer(8000, 2);
  mixer.play(1, samples({0.1f, 0.2f, 0.3f, 0.4f}), 8000, 0.5f, 1.0f, false);
  float out[8];
  mixer.mix(out, 4);
  // Four frames of two channels, interleaved: the first sample gives 0.1 * 0.5 = 0.05 on both
  // channels.
  const float expected[8] = {0.05f, 0.05f, 0.1f, 0.1f, 0.15f, 0.15f, 0.2f, 0.2f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(Mixer, EndsAVoiceWhenItsSamplesRunOutAndWrapsALoop) {
  hv::detail::Mixer mixer(8000, 1);
  mixer.play(1, samples({0.1f, 0.2f}), 8000, 1.0f, 1.0f, false);
  mixer.play(2, samples({0.5f, -0.5f}), 8000, 1.0f, 1.0f, true);
  float out[5];
  mixer.mix(out, 5);
  // Frames 0 and 1 hold both voices, 0.1 + 0.5 and 0.2 - 0.5; from frame 2 only the loop is left,
  // starting again at 0.5.
  const float expected[5] = {0.6f, -0.3f, 0.5f, -0.5f, 0.5f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(mixer.voice_count(), 1u);
  mixer.stop(2);
  EXPECT_EQ(mixer.voice_count(), 0u);
  mixer.mix(out, 5);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(Mixer, ResamplesByRateAndPitchAndPlaysBackwards) {
  struct Case {
    int clip_rate;
    float pitch;
    std::vector<float> expected;
  };
  // Each output frame moves clip_rate / 8000 * pitch samples. At 2 the positions are 0, 2, 4 and
  // then past the end, so the fourth frame is silence; at -1 they run 4, 3, 2, 1.
  const Case cases[] = {
      {4000, 1.0f, {0.0f, 0.5f, 1.0f, 0.5f}},   // half the output rate: every sample twice, halfway between
      {8000, 2.0f, {0.0f, 0.0f, 0.0f, 0.0f}},   // twice as fast: every other sample
      {8000, -1.0f, {0.0f, -1.0f, 0.0f, 1.0f}},  // backwards from the end
  };
  for (const Case& c : cases) {
    hv::detail::Mixer mixer(8000, 1);
    mixer.play(1, samples({0.0f, 1.0f, 0.0f, -1.0f, 0.0f}), c.clip_rate, 1.0f, c.pitch, false);
    float out[4];
    mixer.mix(out, 4);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << c.clip_rate << " " << c.pitch << " #" << i;
  }
}

TEST(Mixer, ClampsTheSumAndFollowsVolumeChanges) {
  hv::detail::Mixer mixer(8000, 1);
  mixer.play(1, samples({0.8f, 0.8f}), 8000, 1.0f, 1.0f, true);
  mixer.play(2, samples({0.8f, 0.8f}), 8000, 1.0f, 1.0f, true);
  float out[2];
  mixer.mix(out, 2);
  EXPECT_EQ(out[0], 1.0f);
  mixer.set_volume(2, 0.0f);
  mixer.mix(out, 2);
  EXPECT_FLOAT_EQ(out[0], 0.8f);
}

TEST(Mixer, AtTheVoiceLimitANewVoiceIsDroppedAndThePlayingOnesKept) {
  constexpr std::size_t k_max = hv::detail::Mixer::k_max_voices;
  hv::detail::Mixer mixer(8000, 1);
  // Each full voice at its own level, so the mix tells which voices play: voice i adds i / 4096.
  auto level = [](std::uint64_t id) { return static_cast<float>(id) / 4096.0f; };
  float full = 0.0f;
  for (std::uint64_t id = 1; id <= k_max; ++id) {
    mixer.play(id, samples({1.0f}), 8000, level(id), 1.0f, true);
    full += level(id);
  }
  // At 0.25 this voice would show plainly in the sum, and losing even voice 1, worth 1/4096 or
  // about 0.00024, would exceed the 1e-5 tolerance.
  mixer.play(1000, samples({1.0f}), 8000, 0.25f, 1.0f, true);
  EXPECT_EQ(mixer.voice_count(), k_max);
  float out = 0.0f;
  mixer.mix(&out, 1);
  EXPECT_NEAR(out, full, 1e-5f) << "the new voice is not heard and every playing one still is";

  mixer.stop(1000);  // the dropped voice is no voice to stop
  EXPECT_EQ(mixer.voice_count(), k_max);
  mixer.stop(7);
  mixer.play(1001, samples({1.0f}), 8000, 0.25f, 1.0f, true);
  mixer.mix(&out, 1);
  EXPECT_NEAR(out, full - level(7) + 0.25f, 1e-5f) << "a freed place takes the next voice";
}

TEST(MixerThreads, TheGameThreadChangesVoicesWhileTheAudioThreadMixes) {
  hv::detail::Mixer mixer(48000, 2);
  auto clip = samples(std::vector<float>(480, 0.25f));
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> buffer(2 * 256);
    while (!done.load()) mixer.mix(buffer.data(), 256);
  });
  for (std::uint64_t id = 1; id <= 2000; ++id) {
    mixer.play(id, clip, 48000, 0.5f, 1.0f, id % 7 == 0);
    // The ids given to set_volume and stop may belong to voices that have already ended or were
    // dropped at the limit, so both calls must accept an unknown id.
    if (id % 3 == 0) mixer.set_volume(id - 1, 0.1f);
    if (id % 5 == 0) mixer.stop(id - 2);
  }
  // Must be set before the join, or the mixing thread would never leave its loop.
  done = true;
  audio.join();
  EXPECT_LE(mixer.voice_count(), hv::detail::Mixer::k_max_voices);
}

// Sets an environment variable for a scope and then puts the earlier state back. It keeps only the
// pointer to the name, which must outlive the object. The tests declare it before the backend, so
// the driver choice is in place while the backend is built and until it is destroyed.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv; m_had
    // tells a variable that was empty from one that was not set.
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (m_had) setenv(m_name, m_old.c_str(), 1);
    else unsetenv(m_name);
  }

private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

TEST(SdlAudioBackend, WithoutADeviceWarnsOnceAndStaysSilent) {
  hv::set_log_to_stderr(false);
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
  hv::LogCapture log;
  hv::SdlAudioBackend backend;
  EXPECT_FALSE(backend.is_open());
  EXPECT_EQ(log.count(hv::LogLevel::warning), 1u);
  hv::VoiceStart start;
  start.voice = 1;
  start.clip = hv::builtin_clip("click");
  backend.play(start);
  backend.set_volume(1, 0.5f);
  backend.stop(1);
  EXPECT_EQ(backend.voice_count(), 0u);
  hv::set_log_to_stderr(true);
}

TEST(SdlAudioBackend, PlaysOnTheDummyDeviceFromTheGameThread) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  hv::SdlAudioBackend backend;
  if (!backend.is_open()) GTEST_SKIP() << "this SDL has no dummy audio driver";
  hv::VoiceStart start;
  start.clip = hv::builtin_clip("menu_music");
  start.loop = true;
  for (std::uint64_t id = 1; id <= 200; ++id) {
    start.voice = id;
    backend.play(start);
    backend.set_volume(id, 0.5f);
    if (id % 2 == 0) backend.stop(id);
  }
  // Even ids are stopped and the 100 odd ones loop on, less those dropped at the voice limit, so
  // the test asks only for more than zero.
  EXPECT_GT(backend.voice_count(), 0u) << "looping voices stay until stopped";
}

}  // namespace
}  // namespace audio_test
