#pragma once
// The software mixer behind the SDL backend: voices are added, stopped and re-voiced on the game
// thread and mixed on the audio thread. One mutex guards the voice list; it is held only for a
// buffer's mix or one list change, and no call under it allocates (the list is reserved), so the
// audio thread never waits on the heap for the game thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace hv::detail {

class Mixer {
public:
  static constexpr std::size_t k_max_voices = 64;

  /// Output of `output_rate` frames per second, `channels` interleaved samples per frame.
  Mixer(int output_rate, int channels);

  /// Adds a voice; a full mixer drops the new one. `pitch` scales the rate (negative plays backwards).
  void play(std::uint64_t id, std::shared_ptr<const std::vector<float>> samples, int sample_rate, float volume,
            float pitch, bool loop);
  void stop(std::uint64_t id);
  void set_volume(std::uint64_t id, float volume);
  std::size_t voice_count() const;

  /// Writes `frames` frames to `out` (frames x channels floats), mixed and clamped to [-1, 1];
  /// voices that run out of samples are removed. Audio thread.
  void mix(float* out, std::size_t frames);

private:
  struct Voice {
    std::uint64_t id;
    std::shared_ptr<const std::vector<float>> samples;
    double position;  // in source samples
    double step;      // source samples per output frame
    float volume;
    bool loop;
  };

  int m_rate;
  int m_channels;
  mutable std::mutex m_mutex;
  std::vector<Voice> m_voices;
};

}  // namespace hv::detail
