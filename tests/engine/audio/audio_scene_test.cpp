// Audio as a scene file sets it up: a WAV asset named by a source that plays when the scene wakes.

#include <cstdint>
#include <string>
#include <vector>

#include "audio_fixture.hpp"
#include "engine/scene/scene_loader.hpp"
#include "support/process.hpp"

namespace audio_test {
namespace {

// Loads a real scene directory through the scene loader and checks what reaches the recording
// backend. Each test first writes a WAV file into a temporary directory, then calls load, which
// writes the two JSON files, attaches a scene loader to the fixture's world and loads scene 0. The
// WAV must be in place before load, because the asset is read while the scene is being built.
class AudioScene : public AudioTest {
protected:
  void SetUp() override {
    AudioTest::SetUp();
    hv::register_asset_loader("AudioClip", hv::load_audio_clip);
  }

  bool load(std::string& error) {
    test_support::write_file(dir / "scenes/build.json", R"({"format": 1, "scenes": ["menu.json"]})");
    test_support::write_file(dir / "scenes/menu.json", R"({"format": 1, "name": "menu",
      "assets": [{"class": "AudioClip", "name": "tune", "file": "sounds/tune.wav"}],
      "objects": [
        {"name": "menubackground_music", "components": [{"class": "AudioSource",
          "fields": {"clip": "tune", "loop": true, "volume": 0.5}}]},
        {"name": "menuctrl", "components": [{"class": "AudioSource", "fields": {"play_on_awake": false}}]}]})");
    world.set_scene_source(std::make_unique<hv::SceneLoader>(dir.path() / "scenes"));
    // An empty status text means success, so one string serves as both result and message; error
    // is overwritten on success too.
    return (error = world.load_scene_now(0).text()).empty();
  }

  // Half a second of a 16-bit mono square wave at 8 kHz.
  static std::string tune_wav() {
    std::vector<std::uint8_t> b;
    auto put = [&](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t frames = 4000;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after itself: 36 header bytes plus 4000 frames of 2 bytes,
    // so 8036.
    put(36 + frames * 2, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(frames * 2, 4);
    // The level flips every 20 frames, so a period is 40 frames, or 200 Hz at 8 kHz. 0xE000 is
    // -8192 as a signed 16-bit sample, mirroring 0x2000.
    for (std::uint32_t i = 0; i < frames; ++i) put((i / 20) % 2 ? 0x2000u : 0xE000u, 2);
    return std::string(b.begin(), b.end());
  }

  test_support::TempDir dir;
};

TEST_F(AudioScene, ASourcePlaysTheWavClipItNamesWhenTheSceneWakes) {
  test_support::write_file(dir / "scenes/sounds/tune.wav", tune_wav());
  std::string error;
  ASSERT_TRUE(load(error)) << error;
  const hv::AudioEvent* play = backend.last_play("tune");
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->loop);
  EXPECT_EQ(play->volume, 0.5f);
  EXPECT_EQ(play->source(), "menubackground_music");
  EXPECT_EQ(backend.play_count(), 1u) << "menuctrl only plays one-shots";

  auto* clip = world.find_asset<hv::AudioClip>("tune");
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->length(), 0.5f);
  // Four times the clip's length, so only a looping voice can still be playing.
  run(2.0f);
  EXPECT_TRUE(world.find("menubackground_music")->get_component<hv::AudioSource>()->is_playing());
}

TEST_F(AudioScene, ABrokenWavStopsTheSceneNamingTheFile) {
  test_support::write_file(dir / "scenes/sounds/tune.wav", "RIFF....WAVEdata");
  std::string error;
  EXPECT_FALSE(load(error));
  EXPECT_NE(error.find("sounds/tune.wav: "), std::string::npos) << error;
  EXPECT_EQ(backend.play_count(), 0u);
}

}  // namespace
}  // namespace audio_test
