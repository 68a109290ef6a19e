// Audio sources over the recording backend: volume, play-on-enable, loops, one-shots, disabled
// sources, and voices that run in real time.

#include <cmath>
#include <limits>
#include <memory>

#include "audio_fixture.hpp"

namespace audio_test {
namespace {

// Drives audio sources through enabling, playing, stopping and destruction, and reads the outcome
// from the recording backend's events and the audio system's voice count. Most tests build sources
// with the fixture's source(), which sets fields while the object is inactive, so play-on-enable
// sees them when the object turns active. Clips finish only as the world is stepped, by run() or
// directly. The first and last tests use a world without an audio system.
TEST(AudioSourceVolume, ClampsIntoZeroToOneAndNaNIsZero) {
  struct Case {
    float set;
    float expected;
  };
  const Case cases[] = {{0.25f, 0.25f},
                        {-1.0f, 0.0f},
                        {2.0f, 1.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                        {std::numeric_limits<float>::infinity(), 1.0f},
                        {1.0f, 1.0f}};
  hv::register_audio_types();
  hv::World world;
  auto& s = world.create_object("Menu").add_component<hv::AudioSource>();
  for (const Case& c : cases) {
    // Starting from 0.5, which no case expects, shows that every set took effect; a call that
    // ignored its input would leave 0.5 behind.
    s.set_volume(0.5f);
    s.set_volume(c.set);
    EXPECT_EQ(s.volume(), c.expected) << "set " << c.set;
  }
}

using AudioSourcePlayOnEnable = AudioTest;

TEST_F(AudioSourcePlayOnEnable, StartsOnceAndEnablingAnEnabledSourceDoesNothing) {
  hv::AudioSource& walking = source("Rabbit", "step", true);
  EXPECT_EQ(backend.play_count("step"), 1u);
  EXPECT_TRUE(walking.is_playing());
  walking.set_enabled(true);
  walking.game_object().set_active(true);
  world.step_frames(3);
  EXPECT_EQ(backend.play_count("step"), 1u);

  walking.set_enabled(false);
  EXPECT_FALSE(walking.is_playing());
  ASSERT_FALSE(backend.events().empty());
  EXPECT_EQ(backend.events().back().kind, hv::AudioEventKind::stop);
  EXPECT_EQ(backend.events().back().clip(), "step");
  walking.set_enabled(true);
  EXPECT_EQ(backend.play_count("step"), 2u) << "each enable after a disable starts it again";
}

TEST_F(AudioSourcePlayOnEnable, OffMeansEnablingPlaysNothing) {
  // Built inactive, because activating first would already have started the clip before
  // play_on_awake was cleared.
  hv::AudioSource& s = source("Menu", "menu_music", true, false);
  s.play_on_awake = false;
  s.game_object().set_active(true);
  EXPECT_EQ(backend.play_count(), 0u);
  EXPECT_FALSE(s.is_playing());
}

using AudioSourcePlayback = AudioTest;

TEST_F(AudioSourcePlayback, ALoopPlaysWhileEnabledAndAClipOnceUntilItsLength) {
  hv::AudioSource& looping = source("Eating", "eat", true);
  hv::AudioSource& once = source("Jumper", "jump", false);
  const float jump = hv::builtin_clip("jump")->length();
  run(jump * 0.5f);
  EXPECT_TRUE(once.is_playing());
  // After this at least one and a half clip lengths have passed, since run rounds up to whole
  // steps of 1/16 s.
  run(jump);
  EXPECT_FALSE(once.is_playing());
  run(3.0f);
  EXPECT_TRUE(looping.is_playing());
  EXPECT_EQ(backend.play_count("eat"), 1u) << "a loop is one voice, not a replay per cycle";
  EXPECT_EQ(audio.voice_count(), 1u);
}

TEST_F(AudioSourcePlayback, VoicesRunInRealTimeWhateverTheTimeScale) {
  world.time().set_time_scale(0.0f);
  hv::AudioSource& s = source("Button", "click");
  ASSERT_TRUE(s.is_playing()) << "enabled, it starts its clip";
  ASSERT_EQ(backend.play_count("click"), 1u);
  const float click = hv::builtin_clip("click")->length();
  // The bound makes the run(0.25f) below, four steps of 1/16 s, long enough to end the clip.
  ASSERT_LT(click, 0.25f);
  // A single step of half the length, since run would advance a full 1/16 s and could pass the end
  // of a short clip.
  world.step(click * 0.5f);
  EXPECT_TRUE(s.is_playing()) << "half its length in, the clip still plays";
  run(0.25f);
  EXPECT_FALSE(s.is_playing()) << "a paused game still finishes its sounds";
}

TEST_F(AudioSourcePlayback, PlayRestartsTheClipAndStopEndsEverything) {
  hv::AudioSource& s = source("Menu", "menu_music", true);
  s.play_one_shot("click");
  // play replaces the source's own clip voice but leaves the one-shot alone: two starts of the
  // music are recorded, yet two voices remain, one of each kind.
  s.play();
  EXPECT_EQ(backend.play_count("menu_music"), 2u);
  EXPECT_EQ(audio.voice_count(), 2u) << "the restarted clip and the one-shot";
  s.stop();
  EXPECT_FALSE(s.is_playing());
  EXPECT_EQ(audio.voice_count(), 0u);
}

TEST_F(AudioSourcePlayback, PitchShortensTheClipAndIsRecorded) {
  hv::AudioSource& s = source("Critter", "hurt", false, false);
  s.pitch = 2.0f;
  s.game_object().set_active(true);
  run(hv::builtin_clip("hurt")->length() * 0.5f + k_dt);
  EXPECT_FALSE(s.is_playing());
  EXPECT_EQ(backend.last_play("hurt")->pitch, 2.0f);
}

using AudioSourceOneShot = AudioTest;

TEST_F(AudioSourceOneShot, IsRecordedWithItsVolumeScaleAndOverlaps) {
  hv::AudioSource& s = source("btn_sound", "");
  s.set_volume(0.5f);
  s.play_one_shot("pick", 0.5f);
  s.play_one_shot("pick");
  s.play_one_shot("drop", 4.0f);
  ASSERT_EQ(backend.play_count(), 3u);
  const hv::AudioEvent& first = backend.events()[0];
  EXPECT_TRUE(first.one_shot);
  EXPECT_FALSE(first.loop);
  EXPECT_EQ(first.volume_scale, 0.5f);
  // The recorded volume is the source's times the scale: 0.5 * 0.5 = 0.25. For the drop, 0.5 * 4 =
  // 2 is cut to 1.
  EXPECT_EQ(first.volume, 0.25f);
  EXPECT_EQ(first.source(), "btn_sound");
  EXPECT_EQ(backend.last_play("drop")->volume, 1.0f) << "the product is clamped";
  EXPECT_EQ(audio.voice_count(), 3u);
  EXPECT_FALSE(s.is_playing()) << "one-shots are not the source's clip";
}

TEST_F(AudioSourceOneShot, FollowsLaterVolumeChangesOfItsSource) {
  hv::AudioSource& s = source("Menu", "");
  s.play_one_shot("coin", 0.5f);
  s.set_volume(0.5f);
  s.set_volume(0.5f);
  // Muting reaches a playing voice as a volume change to 0, not as a stop, so it is the second
  // volume event after the first set to 0.5.
  s.set_mute(true);
  std::size_t volume_events = 0;
  for (const hv::AudioEvent& e : backend.events())
    if (e.kind == hv::AudioEventKind::volume) ++volume_events;
  EXPECT_EQ(volume_events, 2u) << "an unchanged volume sends nothing";
  EXPECT_EQ(backend.events().back().volume, 0.0f);
  EXPECT_EQ(backend.events().back().clip(), "coin");
}

using AudioSourceDisabled = AudioTest;

TEST_F(AudioSourceDisabled, PlaysNothingAndWarnsOnce) {
  hv::LogCapture log;
  hv::AudioSource& hidden = source("Hidden", "click", false, false);
  hidden.play();
  hidden.play_one_shot("pick");
  hv::AudioSource& off = source("Off", "click", false, false);
  // Here the object is active but the component is off, the other way a source can be unable to
  // play. Disabling comes before activation, otherwise the clip would start.
  off.set_enabled(false);
  off.game_object().set_active(true);
  off.play();
  EXPECT_EQ(backend.play_count(), 0u);
  EXPECT_EQ(log.count(hv::LogLevel::warning), 2u) << "once per source";
}

TEST_F(AudioTest, DestroyingASourceStopsItsVoicesAtOnce) {
  hv::AudioSource& s = source("Snake", "menu_music", true);
  s.play_one_shot("bite");
  ASSERT_TRUE(s.is_playing());
  ASSERT_EQ(audio.voice_count(), 2u) << "the loop and the one-shot play before the source goes";
  world.destroy(s.game_object());
  // Read before any step, so the voices must end inside destroy rather than when the object is
  // freed; s is not used from here on.
  EXPECT_EQ(audio.voice_count(), 0u);
  world.step();
  EXPECT_EQ(audio.voice_count(), 0u);
}

TEST_F(AudioTest, SceneClipsShadowBuiltInClipsOfTheSameName) {
  auto own = std::make_unique<hv::AudioClip>();
  own->set_name("click");
  own->set_samples(8000, std::vector<float>(8000, 0.1f));
  const hv::AudioClip* scene_click = static_cast<hv::AudioClip*>(&world.add_asset(std::move(own)));
  EXPECT_EQ(audio.find_clip("click"), scene_click);
  EXPECT_EQ(audio.find_clip("coin"), hv::builtin_clip("coin"));
  EXPECT_EQ(audio.find_clip("no_such_sound"), nullptr);

  // The capture has to exist before the source, as the warning is logged while source() enables
  // it.
  hv::LogCapture log;
  hv::AudioSource& s = source("Menu", "no_such_sound");
  EXPECT_FALSE(s.is_playing());
  EXPECT_TRUE(log.contains("no_such_sound"));
}

TEST(AudioSourceWithoutSystem, DoesNothingAndSaysSoOnce) {
  hv::register_audio_types();
  hv::set_log_to_stderr(false);
  hv::LogCapture log;
  hv::World world;
  auto& s = world.create_object("Lonely").add_component<hv::AudioSource>();
  // The object is active from creation, so the source was enabled before it had a clip; enabling
  // and both play calls together may log just one warning.
  s.clip = "click";
  s.play();
  s.play();
  EXPECT_FALSE(s.is_playing());
  EXPECT_EQ(log.count(hv::LogLevel::warning), 1u);
  EXPECT_TRUE(log.contains("no AudioSystem"));
  hv::set_log_to_stderr(true);
}

}  // namespace
}  // namespace audio_test
