/*
 * Connects the engine's audio interface to an SDL device whose callback pulls frames from a
 * software mixer. The constructor builds the mixer first, then starts SDL audio and opens the
 * device; if either step fails, the object stays usable and its playback calls do nothing. The
 * destructor undoes those steps in reverse.
 */
#include "engine/audio/sdl_audio_backend.hpp"

#include <SDL.h>

#include <cstdint>

#include "engine/audio/detail/mixer.hpp"
#include "engine/core/log.hpp"

namespace hv {

struct SdlAudioBackend::Impl {
  explicit Impl(const SdlAudioSettings& s) : mixer(s.frequency, s.channels), channels(s.channels) {}

  static void callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<Impl*>(user);
    // SDL counts bytes: 8192 bytes of stereo floats are 8192 / (4 x 2) = 1024 frames.
    auto frames = static_cast<std::size_t>(bytes) / (sizeof(float) * static_cast<std::size_t>(self->channels));
    self->mixer.mix(reinterpret_cast<float*>(stream), frames);
  }

  detail::Mixer mixer;
  // 0 means no open device, which is also what SDL returns when opening fails.
  SDL_AudioDeviceID device = 0;
  int channels = 2;
  // Set only after a successful init, so the destructor's quit call matches it.
  bool subsystem = false;
};

SdlAudioBackend::SdlAudioBackend(SdlAudioSettings settings) {
  settings.channels = settings.channels < 1 ? 1 : (settings.channels > 8 ? 8 : settings.channels);
  // Built after the clamp, so the mixer and the SDL spec below agree on the channel count.
  m_impl = std::make_unique<Impl>(settings);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_warning("audio: no sound (SDL audio did not start: ", SDL_GetError(), ")");
    return;
  }
  m_impl->subsystem = true;
  SDL_AudioSpec want{};
  want.freq = settings.frequency;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(settings.channels);
  want.samples = static_cast<Uint16>(settings.buffer_frames);
  want.callback = &Impl::callback;
  // The callback gets this raw pointer, so the Impl must outlive the device.
  want.userdata = m_impl.get();
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts our format to the device's, so the mixer's rate stays exact.
  m_impl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (m_impl->device == 0) {
    log_warning("audio: no sound (no audio device could be opened: ", SDL_GetError(), ")");
    return;
  }
  // SDL opens a device paused; callbacks begin only after this call.
  SDL_PauseAudioDevice(m_impl->device, 0);
}

SdlAudioBackend::~SdlAudioBackend() {
  // Closing joins the audio thread, so the mixer is no longer read after this line.
  if (m_impl->device != 0) SDL_CloseAudioDevice(m_impl->device);
  if (m_impl->subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioBackend::is_open() const { return m_impl->device != 0; }

std::size_t SdlAudioBackend::voice_count() const { return m_impl->mixer.voice_count(); }

void SdlAudioBackend::play(const VoiceStart& start) {
  // With no device nothing calls mix, so added voices would never run out.
  if (m_impl->device == 0 || start.clip == nullptr) return;
  m_impl->mixer.play(start.voice, start.clip->shared_samples(), start.clip->sample_rate(), start.volume, start.pitch,
                     start.loop);
}

void SdlAudioBackend::stop(std::uint64_t voice) {
  if (m_impl->device != 0) m_impl->mixer.stop(voice);
}

void SdlAudioBackend::set_volume(std::uint64_t voice, float volume) {
  if (m_impl->device != 0) m_impl->mixer.set_volume(voice, volume);
}

}  // namespace hv
