/*
 * Sums the playing clips into one interleaved float buffer. Each voice is a fractional read
 * position in its clip plus a step per output frame: play works out both, and mix reads between
 * samples, moves the position on and drops voices that have run out. The list operations share a
 * mutex with mix, so a change lands between two buffers.
 */
#include "engine/audio/detail/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace hv::detail {

// The rate is at least 1 because play divides by it.
Mixer::Mixer(int output_rate, int channels) : m_rate(std::max(1, output_rate)), m_channels(std::max(1, channels)) {
  m_voices.reserve(k_max_voices);
}

void Mixer::play(std::uint64_t id, std::shared_ptr<const std::vector<float>> samples, int sample_rate, float volume,
                 float pitch, bool loop) {
  // mix relies on this check: it dereferences the samples unchecked, and a zero length would break
  // its wrap by fmod.
  if (!samples || samples->empty()) return;
  // A 22050 Hz clip on a 48000 Hz output at pitch 1 steps 0.459375 samples per frame.
  double step = static_cast<double>(sample_rate) / m_rate * static_cast<double>(pitch);
  double start = step < 0.0 ? static_cast<double>(samples->size() - 1) : 0.0;
  std::lock_guard lock(m_mutex);
  if (m_voices.size() >= k_max_voices) return;
  m_voices.push_back(Voice{id, std::move(samples), start, step, volume, loop});
}

void Mixer::stop(std::uint64_t id) {
  // Locals are destroyed in reverse order, so this must stay declared before the guard.
  std::shared_ptr<const std::vector<float>> released;  // freed after the lock, on this thread
  std::lock_guard lock(m_mutex);
  for (std::size_t i = 0; i < m_voices.size(); ++i)
    if (m_voices[i].id == id) {
      released = std::move(m_voices[i].samples);
      m_voices[i] = std::move(m_voices.back());
      m_voices.pop_back();
      return;
    }
}

void Mixer::set_volume(std::uint64_t id, float volume) {
  std::lock_guard lock(m_mutex);
  for (Voice& v : m_voices)
    if (v.id == id) v.volume = volume;
}

std::size_t Mixer::voice_count() const {
  std::lock_guard lock(m_mutex);
  return m_voices.size();
}

void Mixer::mix(float* out, std::size_t frames) {
  const auto channels = static_cast<std::size_t>(m_channels);
  std::fill(out, out + frames * channels, 0.0f);
  std::lock_guard lock(m_mutex);
  for (std::size_t vi = 0; vi < m_voices.size();) {
    Voice& v = m_voices[vi];
    const std::vector<float>& s = *v.samples;
    const auto count = static_cast<double>(s.size());
    bool ended = false;
    for (std::size_t f = 0; f < frames; ++f) {
      if (v.position >= count || v.position < 0.0) {
        if (!v.loop) {
          ended = true;
          break;
        }
        // With 4 samples, position 9.25 wraps to 1.25 and -0.5 to 3.5; fmod also copes with a step
        // longer than the clip.
        v.position = std::fmod(v.position, count);
        if (v.position < 0.0) v.position += count;
      }
      // Linear interpolation between neighbours; a loop's last sample leads into its first.
      auto i = static_cast<std::size_t>(v.position);
      double frac = v.position - static_cast<double>(i);
      std::size_t j = i + 1 < s.size() ? i + 1 : (v.loop ? 0 : i);
      float value = static_cast<float>(s[i] + (s[j] - s[i]) * frac) * v.volume;
      for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] += value;
      v.position += v.step;
    }
    // A voice that finishes exactly on the buffer's last frame goes now, so voice_count does not
    // report it until the next mix.
    if (!ended && !v.loop && (v.position >= count || v.position < 0.0)) ended = true;
    if (ended) {
      // Swap-remove; the samples may be freed here if the clip itself is already gone.
      m_voices[vi] = std::move(m_voices.back());
      m_voices.pop_back();
    } else {
      // Only a kept voice advances the index, since a removal puts another voice in this slot.
      ++vi;
    }
  }
  for (std::size_t k = 0; k < frames * channels; ++k) out[k] = std::clamp(out[k], -1.0f, 1.0f);
}

}  // namespace hv::detail
