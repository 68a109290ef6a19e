/*
 * Turns calls on a source into voices of the world's AudioSystem, keeping only the id of its main
 * clip's voice and a flag that something was started. Playing first passes through playable, which
 * checks that the source is active and a system exists, and then looks up the clip. Volume and
 * mute changes are forwarded to running voices, while disabling or destroying the source ends them
 * all through stop.
 */
#include "engine/audio/audio_source.hpp"

#include <cmath>

#include "engine/audio/audio_system.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace hv {
namespace {
constexpr char k_no_system[] = "audio: an AudioSource played but the world has no AudioSystem; there is no sound";  // once per world
}  // namespace

AudioSystem* AudioSource::system() const { return world().find_system<AudioSystem>(); }

void AudioSource::set_volume(float volume) {
  // Clamping comes before the comparison, so writing 5 to a source already at 1 changes nothing
  // and sends nothing.
  float clamped = clamp01(volume);
  if (clamped == m_volume) return;
  m_volume = clamped;
  if (m_started_voices)
    if (AudioSystem* s = system()) s->volume_changed(*this);
}

void AudioSource::set_mute(bool mute) {
  if (mute == m_mute) return;
  // m_volume is untouched, so unmuting brings back the old level, including one set while muted.
  m_mute = mute;
  if (m_started_voices)
    if (AudioSystem* s = system()) s->volume_changed(*this);
}

AudioSystem* AudioSource::playable(std::string_view what) {
  if (!is_active_and_enabled()) {
    if (!m_warned_inactive) {
      m_warned_inactive = true;
      log_warning("audio: ", what, " on the disabled or inactive AudioSource of '", game_object().name(),
                  "' does nothing");
    }
    return nullptr;
  }
  AudioSystem* s = system();
  if (s == nullptr && world().first_time(k_no_system)) log_warning(k_no_system);
  return s;
}

void AudioSource::play() {
  // A source with no clip of its own is a one-shot player; play-on-awake then has nothing to do.
  if (clip.empty()) return;
  AudioSystem* s = playable("play");
  if (s == nullptr) return;
  const AudioClip* c = s->find_clip(clip);
  if (c == nullptr) {
    if (!m_warned_clip) {
      m_warned_clip = true;
      log_warning("audio: the AudioSource of '", game_object().name(), "' has no clip named \"", clip, "\"");
    }
    return;
  }
  // Ends the previous run so that two copies don't overlap; if that voice has already finished,
  // the system finds no match and does nothing.
  if (m_voice != 0) s->stop(m_voice);
  m_voice = s->start(*this, *c, 1.0f, loop, false);
  m_started_voices = true;
}

void AudioSource::start_one_shot(AudioSystem& s, const AudioClip& one_shot_clip, float volume_scale) {
  // A bad scale still starts a voice, only a silent one. Scales above 1 pass through, so volume
  // 0.4 with scale 2 plays at 0.8.
  if (!std::isfinite(volume_scale) || volume_scale < 0.0f) volume_scale = 0.0f;
  s.start(*this, one_shot_clip, volume_scale, false, true);
  m_started_voices = true;
}

void AudioSource::play_one_shot(std::string_view clip_name, float volume_scale) {
  AudioSystem* s = playable("play_one_shot");
  if (s == nullptr) return;
  const AudioClip* c = s->find_clip(clip_name);
  if (c == nullptr) {
    // Logged on each failed call, unlike the missing-clip warning in play.
    log_warning("audio: play_one_shot on '", game_object().name(), "': no clip named \"", clip_name, "\"");
    return;
  }
  start_one_shot(*s, *c, volume_scale);
}

void AudioSource::play_one_shot(const AudioClip& one_shot_clip, float volume_scale) {
  if (AudioSystem* s = playable("play_one_shot")) start_one_shot(*s, one_shot_clip, volume_scale);
}

void AudioSource::stop() {
  if (!m_started_voices) return;
  // State is cleared before the lookup, so a second stop, as when disabling is followed by
  // destruction, returns at once.
  m_voice = 0;
  m_started_voices = false;
  if (AudioSystem* s = system()) s->stop_all_of(*this);
}

bool AudioSource::is_playing() const {
  // m_voice is not reset when a clip ends by itself or loses its place to another voice, so a
  // nonzero id still has to be checked with the system.
  if (m_voice == 0) return false;
  AudioSystem* s = system();
  return s != nullptr && s->is_active(m_voice);
}

void AudioSource::on_enable() {
  if (play_on_awake) play();
}

void AudioSource::on_disable() { stop(); }

void AudioSource::on_marked_for_destroy() { stop(); }

}  // namespace hv
