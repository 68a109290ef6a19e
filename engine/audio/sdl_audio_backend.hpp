#pragma once
// Sound output through SDL2 for the windowed game: voices are mixed in software (mono clips to
// every output channel, resampled linearly, clamped) on SDL's audio thread. When no audio device
// can be opened the backend logs one warning and plays nothing, so a machine without sound runs
// the game the same way.

#include <memory>

#include "engine/audio/audio_system.hpp"

namespace hv {

struct SdlAudioSettings {
  int frequency = 48000;  ///< Output frames per second.
  int channels = 2;
  int buffer_frames = 1024;  ///< Frames per SDL callback; lower is quicker, higher is safer.
};

class SdlAudioBackend final : public AudioBackend {
public:
  explicit SdlAudioBackend(SdlAudioSettings settings = {});
  ~SdlAudioBackend() override;
  SdlAudioBackend(const SdlAudioBackend&) = delete;
  SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

  /// Whether a device is open (false: silent).
  bool is_open() const;
  /// Voices the mixer is playing now.
  std::size_t voice_count() const;

  void play(const VoiceStart& start) override;
  void stop(std::uint64_t voice) override;
  void set_volume(std::uint64_t voice, float volume) override;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace hv
