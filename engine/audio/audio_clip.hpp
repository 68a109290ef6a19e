#pragma once
// Sound clips: mono float samples at their own sample rate. They come from the built-in set,
// synthesised in code (the stand-ins for recorded sound), or from WAV files that a scene names as
// assets: {"class": "AudioClip", "name": "btn_sound", "file": "sounds/click.wav"}.
// The samples are shared with the output backend, so a clip freed while it plays stays readable
// by the mixing thread until its voice ends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/result.hpp"

namespace hv {

class AudioClip final : public Asset {
public:
  /// Samples per second [Limits: 1 <= rate <= 384000].
  int sample_rate() const { return m_sample_rate; }
  /// Mono samples in [-1, 1].
  std::span<const float> samples() const { return *m_samples; }
  std::size_t sample_count() const { return m_samples->size(); }
  /// Seconds at pitch 1.
  float length() const { return static_cast<float>(static_cast<double>(m_samples->size()) / m_sample_rate); }
  /// Replaces the samples (values outside [-1, 1] are clamped, NaN becomes 0); a rate below 1 counts as 1.
  void set_samples(int sample_rate, std::vector<float> samples);
  /// The sample storage, for backends that keep it past this call.
  const std::shared_ptr<const std::vector<float>>& shared_samples() const { return m_samples; }

  // Nothing for scenes to set: a clip comes from its file or from code.
  static void describe(Describer<AudioClip>&) {}

private:
  int m_sample_rate = 22050;
  std::shared_ptr<const std::vector<float>> m_samples = std::make_shared<const std::vector<float>>();
};

/// The built-in clip of this name, synthesised on first use and kept for the program's life (game
/// thread); null for an unknown name. The same name always gives the same samples. Names:
/// "click" (UI button), "pick", "drop", "bite", "eat" (about 0.35 s of chewing), "step", "jump",
/// "hurt", "coin", "miss" (a bite that meets nothing), and "menu_music" (an 8 s tune that loops without a seam).
const AudioClip* builtin_clip(std::string_view name);
/// The names builtin_clip knows.
std::span<const std::string_view> builtin_clip_names();

/// Reads a RIFF/WAVE file held in memory: PCM, 8-bit unsigned or 16-bit signed, mono or stereo
/// (stereo is mixed down to mono). Fails naming the chunk and byte offset of the
/// first problem; every size in the file is checked against the bytes actually there.
Status parse_wav(std::span<const std::uint8_t> bytes, AudioClip& out);
/// Reads a WAV file [Limits: at most 64 MiB]; errors as parse_wav (the caller adds the file name).
Status load_wav(const std::filesystem::path& file, AudioClip& out);
/// load_wav for an asset made by the registry (the scene loader's file loader for "AudioClip").
Status load_audio_clip(const std::filesystem::path& file, Asset& asset);

}  // namespace hv
