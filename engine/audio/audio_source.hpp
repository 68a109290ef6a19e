#pragma once
// A sound emitter on an object. Its clip is named: an AudioClip asset of the scene, or a built-in.
//
// - play_on_awake: the source plays its clip each time it becomes active and enabled (object or
//   component); with loop set it then plays for as long as it stays enabled. Enabling an enabled
//   source does nothing, so it never restarts.
// - Disabling the source, or its object, or destroying it, stops everything it plays.
// - A disabled or inactive source plays nothing: play and play_one_shot log a warning (once per
//   source) and return.
// - play() restarts the clip; is_playing() is about that clip only, not one-shots, and holds until
//   it ends (see audio_system.hpp) or is stopped. stop() stops the clip and the one-shots.
// - One-shots overlap freely; each plays at volume x volume_scale (clamped to 0..1) and follows
//   later volume changes of the source.
// Without an AudioSystem in the world every call logs once and does nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

class AudioClip;
class AudioSystem;

class AudioSource final : public Component {
public:
  std::string clip;  ///< Name of the clip play() plays; empty plays nothing (a one-shot player).
  bool loop = false;
  bool play_on_awake = true;
  /// Playback rate, read when a clip starts [Limits: -3 <= pitch <= 3].
  float pitch = 1.0f;

  /// [Limits: 0 <= volume <= 1]; writes are clamped, NaN becomes 0.
  float volume() const { return m_volume; }
  void set_volume(float volume);
  /// A muted source keeps playing silently.
  bool mute() const { return m_mute; }
  void set_mute(bool mute);
  /// Volume as the voices hear it: 0 when muted.
  float effective_volume() const { return m_mute ? 0.0f : m_volume; }

  void play();
  /// Plays a clip by name once, over whatever else the source plays.
  void play_one_shot(std::string_view clip_name, float volume_scale = 1.0f);
  void play_one_shot(const AudioClip& one_shot_clip, float volume_scale = 1.0f);
  void stop();
  bool is_playing() const;

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<AudioSource>& d) {
    d.field("clip", &AudioSource::clip);
    d.property("volume", &AudioSource::volume, &AudioSource::set_volume);
    d.property("mute", &AudioSource::mute, &AudioSource::set_mute);
    d.field("loop", &AudioSource::loop);
    d.field("play_on_awake", &AudioSource::play_on_awake);
    d.field("pitch", &AudioSource::pitch).range(-3, 3);
    d.method("play", static_cast<void (AudioSource::*)()>(&AudioSource::play));
    d.method("play_one_shot", &AudioSource::play_one_shot_by_name);
    d.method("stop", &AudioSource::stop);
  }

private:
  void play_one_shot_by_name(std::string_view clip_name) { play_one_shot(clip_name); }
  // The system when the source may play; null (logged once) otherwise.
  AudioSystem* playable(std::string_view what);
  AudioSystem* system() const;
  void start_one_shot(AudioSystem& system, const AudioClip& one_shot_clip, float volume_scale);

  float m_volume = 1.0f;
  bool m_mute = false;
  std::uint64_t m_voice = 0;
  // Whether any voice may still play; a source that never played never looks up the system.
  bool m_started_voices = false;
  bool m_warned_inactive = false;
  bool m_warned_clip = false;
};

}  // namespace hv
