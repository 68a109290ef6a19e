#pragma once
// The audio system keeps the voices that audio sources start and hands them to a backend: the
// SDL output in the windowed game, or RecordingAudioBackend (silent) in headless runs and tests.
//
// Voices run in real time, like the common engines' audio: at each frame's end (step 10) every
// voice advances by the frame's unscaled time, so pausing the game with time scale 0 does not stop
// a sound. A voice's time starts with the frame in which it was started. A non-looping voice ends
// when its time reaches the clip's length / |pitch| (never at pitch 0); a looping one plays until
// stopped. At most k_max_voices play at once; one more stops the oldest one-shot (or the oldest).

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/core/world.hpp"

namespace hv {

class AudioSource;

/// What a backend needs to start a voice.
struct VoiceStart {
  std::uint64_t voice = 0;  ///< Unique per system, never 0.
  const AudioClip* clip = nullptr;  ///< Valid for the call; keep clip->shared_samples() to play on.
  float volume = 1.0f;  ///< Final volume 0..1 (source volume x volume scale, 0 when muted).
  float pitch = 1.0f;  ///< Playback rate [Limits: -3 <= pitch <= 3]; negative plays backwards.
  bool loop = false;
  bool one_shot = false;
  float volume_scale = 1.0f;  ///< A one-shot's scale, as asked (before clamping into volume).
  std::string_view source;  ///< Name of the source's object, valid for the call.
};

/// Where voices go. Called on the game thread only.
class AudioBackend {
public:
  virtual ~AudioBackend() = default;
  virtual void play(const VoiceStart& start) = 0;
  /// Stops a voice early; unknown or finished voices are ignored.
  virtual void stop(std::uint64_t voice) = 0;
  /// A new final volume 0..1 for a playing voice (its source's volume or mute changed).
  virtual void set_volume(std::uint64_t voice, float volume) = 0;
};

enum class AudioEventKind { play, stop, volume };

/// One thing a RecordingAudioBackend saw. Names are cut at 63 characters.
struct AudioEvent {
  AudioEventKind kind = AudioEventKind::play;
  std::uint64_t voice = 0;
  float volume = 0.0f;
  float volume_scale = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool one_shot = false;

  std::string_view clip() const { return {m_clip, m_clip_size}; }
  std::string_view source() const { return {m_source, m_source_size}; }
  void set_names(std::string_view clip, std::string_view source);

private:
  char m_clip[63] = {};
  std::uint8_t m_clip_size = 0;
  char m_source[63] = {};
  std::uint8_t m_source_size = 0;
};

/// Plays nothing and records every call (stops and volume changes carry the voice's names).
/// Keeps the last k_capacity events; recording allocates nothing.
class RecordingAudioBackend final : public AudioBackend {
public:
  static constexpr std::size_t k_capacity = 4096;

  RecordingAudioBackend();
  void play(const VoiceStart& start) override;
  void stop(std::uint64_t voice) override;
  void set_volume(std::uint64_t voice, float volume) override;

  const std::vector<AudioEvent>& events() const { return m_events; }
  /// How many plays of this clip were recorded (every clip with an empty name).
  std::size_t play_count(std::string_view clip = {}) const;
  /// The last play of this clip, or null.
  const AudioEvent* last_play(std::string_view clip) const;
  void clear() { m_events.clear(); }

private:
  AudioEvent& push();
  std::vector<AudioEvent> m_events;
};

class AudioSystem final : public System {
public:
  static constexpr std::size_t k_max_voices = 64;

  /// Attaches itself to `world`; `backend` must outlive the system, which must go before the world.
  AudioSystem(World& world, AudioBackend& backend);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  void on_frame_end() override;

  /// A clip by name: an AudioClip asset of the running scene first, then a built-in clip; or null.
  const AudioClip* find_clip(std::string_view name) const;
  std::size_t voice_count() const { return m_voices.size(); }
  AudioBackend& backend() { return m_backend; }

  // ---- For AudioSource ----
  /// Starts a voice for `source` and returns its id.
  std::uint64_t start(const AudioSource& source, const AudioClip& clip, float volume_scale, bool loop, bool one_shot);
  void stop(std::uint64_t voice);
  void stop_all_of(const AudioSource& source);
  bool is_active(std::uint64_t voice) const;
  /// Sends the source's new volume to its playing voices.
  void volume_changed(const AudioSource& source);

private:
  struct Voice {
    std::uint64_t id;
    std::uint32_t source_slot;
    std::uint32_t source_generation;
    double elapsed;
    double duration;  // seconds; infinite for loops and pitch 0
    float volume_scale;
    bool one_shot;
  };
  static bool owned_by(const Voice& v, const AudioSource& source);

  World& m_world;
  AudioBackend& m_backend;
  std::vector<Voice> m_voices;
  std::uint64_t m_next_voice = 1;
};

}  // namespace hv
