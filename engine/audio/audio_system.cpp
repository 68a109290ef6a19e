/*
 * Tracks which voices are sounding and tells a backend when to start, stop or change them; a
 * second backend here just records those calls. AudioSystem keeps its own list with a computed
 * duration per voice and learns nothing back from the backend, so a voice's end is decided by
 * elapsed time alone. The list stays in start order, which is what makes choosing the oldest voice
 * a simple front-to-back search. The recorder keeps a bounded log and copies details from a
 * voice's play event into its later events.
 */
#include "engine/audio/audio_system.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/audio/audio_source.hpp"
#include "engine/core/game_object.hpp"

namespace hv {

// ---------------------------------------------------------------- recording backend

void AudioEvent::set_names(std::string_view clip_name, std::string_view source_name) {
  // Cutting to the array size also keeps the length within a uint8_t; no terminator is stored, so
  // readers must use the size.
  m_clip_size = static_cast<std::uint8_t>(std::min(clip_name.size(), sizeof m_clip));
  std::memcpy(m_clip, clip_name.data(), m_clip_size);
  m_source_size = static_cast<std::uint8_t>(std::min(source_name.size(), sizeof m_source));
  std::memcpy(m_source, source_name.data(), m_source_size);
}

RecordingAudioBackend::RecordingAudioBackend() { m_events.reserve(k_capacity); }

// At 4096 events the oldest 1024 go, leaving 3072. The erase shifts the rest, so pointers and
// references into the log must not be held across a push.
AudioEvent& RecordingAudioBackend::push() {
  // Drop the oldest quarter in one go; the vector never grows past its reserve.
  if (m_events.size() == k_capacity)
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(k_capacity / 4));
  return m_events.emplace_back();
}

void RecordingAudioBackend::play(const VoiceStart& start) {
  AudioEvent& e = push();
  e.kind = AudioEventKind::play;
  e.voice = start.voice;
  e.volume = start.volume;
  e.volume_scale = start.volume_scale;
  e.pitch = start.pitch;
  e.loop = start.loop;
  e.one_shot = start.one_shot;
  e.set_names(start.clip != nullptr ? std::string_view(start.clip->name()) : std::string_view{}, start.source);
}

void RecordingAudioBackend::stop(std::uint64_t voice) {
  const AudioEvent* started = nullptr;
  for (auto it = m_events.rbegin(); it != m_events.rend() && started == nullptr; ++it)
    if (it->kind == AudioEventKind::play && it->voice == voice) started = &*it;
  // Copied by value because push may shift the events that started points at. If the play event
  // has already been dropped, the stop is recorded with empty names.
  AudioEvent copy = started != nullptr ? *started : AudioEvent{};
  AudioEvent& e = push();
  e = copy;
  e.kind = AudioEventKind::stop;
  e.voice = voice;
}

void RecordingAudioBackend::set_volume(std::uint64_t voice, float volume) {
  const AudioEvent* started = nullptr;
  for (auto it = m_events.rbegin(); it != m_events.rend() && started == nullptr; ++it)
    if (it->kind == AudioEventKind::play && it->voice == voice) started = &*it;
  AudioEvent copy = started != nullptr ? *started : AudioEvent{};
  AudioEvent& e = push();
  // Takes the names, pitch and scale from the play event, then overwrites the kind and volume
  // below.
  e = copy;
  e.kind = AudioEventKind::volume;
  e.voice = voice;
  e.volume = volume;
}

// Counts only events still in the log, so dropped or cleared plays are missing.
std::size_t RecordingAudioBackend::play_count(std::string_view clip) const {
  std::size_t n = 0;
  for (const AudioEvent& e : m_events)
    if (e.kind == AudioEventKind::play && (clip.empty() || e.clip() == clip)) ++n;
  return n;
}

const AudioEvent* RecordingAudioBackend::last_play(std::string_view clip) const {
  for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
    if (it->kind == AudioEventKind::play && it->clip() == clip) return &*it;
  return nullptr;
}

// ---------------------------------------------------------------- system

AudioSystem::AudioSystem(World& world, AudioBackend& backend) : m_world(world), m_backend(backend) {
  // start makes room before it appends, so the list never outgrows this reserve.
  m_voices.reserve(k_max_voices);
  m_world.add_system(*this);
}

AudioSystem::~AudioSystem() {
  // Goes through the backend, which must therefore still be alive here.
  for (const Voice& v : m_voices) m_backend.stop(v.id);
  m_world.remove_system(*this);
}

const AudioClip* AudioSystem::find_clip(std::string_view name) const {
  if (name.empty()) return nullptr;
  // A scene asset hides a built-in clip of the same name.
  if (const AudioClip* asset = m_world.find_asset<AudioClip>(name)) return asset;
  return builtin_clip(name);
}

bool AudioSystem::owned_by(const Voice& v, const AudioSource& source) {
  // Both parts must match, so a source with the same slot but another generation does not count as
  // the owner.
  return v.source_slot == source.slot() && v.source_generation == source.generation();
}

std::uint64_t AudioSystem::start(const AudioSource& source, const AudioClip& clip, float volume_scale, bool loop,
                                 bool one_shot) {
  if (m_voices.size() >= k_max_voices) {
    // Voices are appended, so the first one-shot found is the oldest.
    std::size_t victim = 0;
    // With a loop, one-shot A and one-shot B in the list, A is chosen; with no one-shot at all,
    // victim stays 0, the oldest voice.
    for (std::size_t i = 0; i < m_voices.size(); ++i)
      if (m_voices[i].one_shot) {
        victim = i;
        break;
      }
    m_backend.stop(m_voices[victim].id);
    m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(victim));
  }
  float pitch = std::isfinite(source.pitch) ? std::clamp(source.pitch, -3.0f, 3.0f) : 1.0f;
  // A 2 s clip at pitch -2 lasts 1 s; the zero test also keeps the division valid.
  double duration = (loop || pitch == 0.0f) ? std::numeric_limits<double>::infinity()
                                            : static_cast<double>(clip.length()) / std::fabs(static_cast<double>(pitch));
  // Counting starts at 1, which leaves 0 free to mean "no voice" in AudioSource.
  std::uint64_t id = m_next_voice++;
  m_voices.push_back(Voice{id, source.slot(), source.generation(), 0.0, duration, volume_scale, one_shot});

  VoiceStart start;
  start.voice = id;
  start.clip = &clip;
  // Only the product is clamped, and the voice keeps the raw scale: volume 0.5 with scale 3 plays
  // at 1, and lowering the source to 0.2 later gives 0.6.
  start.volume = clamp01(source.effective_volume() * volume_scale);
  start.pitch = pitch;
  start.loop = loop;
  start.one_shot = one_shot;
  start.volume_scale = volume_scale;
  start.source = source.game_object().name();
  m_backend.play(start);
  return id;
}

// An id that is no longer listed is ignored, and the backend is not called.
void AudioSystem::stop(std::uint64_t voice) {
  for (std::size_t i = 0; i < m_voices.size(); ++i)
    if (m_voices[i].id == voice) {
      m_backend.stop(voice);
      // Order matters for picking the oldest one-shot, so no swap here.
      m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void AudioSystem::stop_all_of(const AudioSource& source) {
  for (std::size_t i = 0; i < m_voices.size();) {
    if (owned_by(m_voices[i], source)) {
      m_backend.stop(m_voices[i].id);
      // The next voice slides into index i, so i must not advance here.
      m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool AudioSystem::is_active(std::uint64_t voice) const {
  for (const Voice& v : m_voices)
    if (v.id == voice) return true;
  return false;
}

void AudioSystem::volume_changed(const AudioSource& source) {
  // Each voice applies its own scale, so one change can send different volumes to the voices of
  // one source.
  for (const Voice& v : m_voices)
    if (owned_by(v, source)) m_backend.set_volume(v.id, clamp01(source.effective_volume() * v.volume_scale));
}

void AudioSystem::on_frame_end() {
  double dt = m_world.time().unscaled_delta_time();
  for (std::size_t i = 0; i < m_voices.size();) {
    Voice& v = m_voices[i];
    v.elapsed += dt;
    // The backend ends its own copy when the samples run out; here the voice is only forgotten.
    if (v.elapsed >= v.duration)
      m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

}  // namespace hv
