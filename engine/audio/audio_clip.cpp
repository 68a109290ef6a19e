/*
 * Holds a clip's samples and builds the built-in sounds from sine sweeps and filtered noise. A
 * request by name walks one table; the first request for a clip runs its recipe, scales the result
 * to a common peak and stores it through set_samples, and later requests return the same object.
 * Recipes mix parts into a buffer of fixed length, so the buffer decides how long the sound is.
 * Samples are published as a shared constant vector, which is replaced as a whole and not edited
 * in place.
 */
#include "engine/audio/audio_clip.hpp"

#include "engine/audio/detail/synth.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <cmath>
#include <functional>

namespace hv {

// Swaps in a new vector, so a holder of the earlier shared_samples() pointer goes on reading the
// old data unchanged.
void AudioClip::set_samples(int sample_rate, std::vector<float> samples) {
  // NaN is tested first because comparisons with it are false, so clamp would hand it back.
  for (float& s : samples) s = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
  // A rate of at least 1 keeps length() from dividing by zero.
  m_sample_rate = std::clamp(sample_rate, 1, 384000);
  m_samples = std::make_shared<const std::vector<float>>(std::move(samples));
}

namespace {

constexpr int k_rate = detail::k_builtin_rate;
constexpr double k_tau = 6.283185307179586;
constexpr float k_peak = 0.8f;

// A fixed-seed generator, so every run synthesises the same noise.
class Noise {
public:
  explicit Noise(std::uint32_t seed) : m_state(seed) {}
  float next() {
    m_state = m_state * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, giving a range from -1 up to but not including 1:
    // 12582912 / 8388608 - 1 = 0.5.
    return static_cast<float>(m_state >> 8) / static_cast<float>(1u << 23) - 1.0f;
  }

private:
  std::uint32_t m_state;
};

std::vector<float> blank(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * k_rate)); }

double t_of(std::size_t i) { return static_cast<double>(i) / k_rate; }

// Short attack, exponential decay: no click at either end.
double envelope(double t, double length, double decay) {
  // Attack rises over the first 4 ms and release falls over the last 10 ms: with length 0.1, t =
  // 0.002 gives attack 0.5 and t = 0.095 gives release 0.5.
  double attack = std::min(1.0, t / 0.004);
  double release = std::min(1.0, (length - t) / 0.01);
  return attack * std::max(0.0, release) * std::exp(-t * decay);
}

// A tone whose frequency glides linearly from f0 to f1; the phase is integrated so the glide is smooth.
std::vector<float> sweep(double seconds, double f0, double f1, double decay, double harmonics = 0.0) {
  auto s = blank(seconds);
  double phase = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double t = t_of(i);
    double f = f0 + (f1 - f0) * (t / seconds);
    // Each sample adds its own small phase step; sin(k_tau * f * t) with a changing f would glide
    // at the wrong rate.
    phase += k_tau * f / k_rate;
    // Overtones can push the sum past 1; normalise brings the finished sound back into range.
    double v = std::sin(phase) + harmonics * std::sin(2.0 * phase) * 0.5 + harmonics * std::sin(3.0 * phase) * 0.25;
    s[i] = static_cast<float>(v * envelope(t, seconds, decay));
  }
  return s;
}

// Noise through a one-pole low-pass: `smooth` near 1 gives a dull thud, near 0 a hiss.
std::vector<float> thud(double seconds, double smooth, double decay, std::uint32_t seed) {
  auto s = blank(seconds);
  Noise noise(seed);
  double y = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // With smooth 0.9, each output keeps 90% of the previous one and takes 10% of the new noise.
    y = smooth * y + (1.0 - smooth) * noise.next();
    s[i] = static_cast<float>(y * envelope(t_of(i), seconds, decay));
  }
  return s;
}

// Mixes part into an existing buffer and drops whatever runs past its end, so the buffer must be
// long enough beforehand. at_seconds must not be negative, as it becomes an unsigned index.
void add(std::vector<float>& into, const std::vector<float>& part, double at_seconds, double gain = 1.0) {
  auto start = static_cast<std::size_t>(at_seconds * k_rate);
  for (std::size_t i = 0; i < part.size() && start + i < into.size(); ++i)
    into[start + i] += static_cast<float>(part[i] * gain);
}

void normalise(std::vector<float>& s) {
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  // A silent buffer is left alone, which avoids dividing by zero; a peak of 1.6 scales everything
  // by 0.5.
  if (peak > 0.0f)
    for (float& v : s) v *= k_peak / peak;
}

// Twelve semitones double the frequency: 3 gives about 523 Hz, -21 about 131 Hz.
double note(int semitones_from_a4) { return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0); }

std::vector<float> menu_music() {
  // 120 bpm, 16 beats of eighth-note melody over a root-fifth bass; every note dies out before
  // the next, and the last before the loop point, so the loop has no seam.
  constexpr double beat = 0.5;
  // Semitones from A4, where a negative entry is a rest. The 32 entries of 0.25 s fill the 8 s
  // buffer.
  constexpr int melody[] = {3, 7, 10, 7, 12, 10, 7, 5, 3, 5, 7, 10, 12, 15, 12, 10,
                            8, 12, 15, 12, 17, 15, 12, 10, 7, 10, 12, 10, 7, 5, 3, -1};
  // Negative values here are real pitches, not rests; 16 entries of 0.5 s match the melody's
  // length.
  constexpr int bass[] = {-21, -14, -21, -14, -16, -9, -16, -9, -13, -6, -13, -6, -14, -7, -14, -7};
  auto s = blank(16 * beat);
  for (std::size_t i = 0; i < std::size(melody); ++i) {
    if (melody[i] < 0) continue;
    double f = note(melody[i]);
    add(s, sweep(beat * 0.5, f, f, 6.0, 0.6), static_cast<double>(i) * beat * 0.5, 0.5);
  }
  for (std::size_t i = 0; i < std::size(bass); ++i) {
    double f = note(bass[i]);
    add(s, sweep(beat, f, f, 3.0, 0.3), static_cast<double>(i) * beat, 0.6);
  }
  return s;
}

// Each chew has its own seed, so the four differ. They start 85 ms apart and last 70 ms; the last
// ends at 0.345 s, inside the buffer.
std::vector<float> eat() {
  auto s = blank(0.36);
  for (int chew = 0; chew < 4; ++chew)
    add(s, thud(0.07, 0.35, 30.0, 77u + static_cast<std::uint32_t>(chew)), 0.02 + chew * 0.085);
  return s;
}

std::vector<float> bite() {
  auto s = thud(0.1, 0.2, 25.0, 13u);
  add(s, sweep(0.1, 180.0, 90.0, 30.0), 0.0, 0.8);
  return s;
}

std::vector<float> coin() {
  auto s = blank(0.4);
  add(s, sweep(0.09, 988.0, 988.0, 8.0, 0.2), 0.0);
  // Starts 10 ms before the first tone ends, so the two overlap during its release.
  add(s, sweep(0.3, 1319.0, 1319.0, 9.0, 0.2), 0.08);
  return s;
}

struct Builtin {
  std::string_view name;
  std::vector<float> (*make)();
};

// A row's index is also the index of its clip and its once_flag in builtin_clip.
constexpr std::array<Builtin, 11> k_builtins = {{
    {"click", [] { return sweep(0.03, 2000.0, 1800.0, 120.0); }},
    {"pick", [] { return sweep(0.12, 600.0, 1200.0, 18.0, 0.3); }},
    {"drop", [] { return sweep(0.15, 500.0, 200.0, 14.0, 0.3); }},
    {"bite", bite},
    {"eat", eat},
    {"step", [] { return thud(0.08, 0.9, 40.0, 5u); }},
    {"jump", [] { return sweep(0.2, 300.0, 900.0, 8.0, 0.5); }},
    {"menu_music", menu_music},
    {"hurt", [] { return sweep(0.3, 420.0, 150.0, 6.0, 0.9); }},
    {"coin", coin},
    {"miss", [] { return sweep(0.14, 900.0, 320.0, 22.0, 0.8); }},
}};

constexpr std::array<std::string_view, k_builtins.size()> k_names = [] {
  std::array<std::string_view, k_builtins.size()> names{};
  for (std::size_t i = 0; i < k_builtins.size(); ++i) names[i] = k_builtins[i].name;
  return names;
}();

}  // namespace

// Synthesises afresh on each call; an unknown name gives an empty vector.
std::vector<float> detail::synthesise_builtin(std::string_view name) {
  for (const Builtin& b : k_builtins)
    if (b.name == name) {
      std::vector<float> samples = b.make();
      normalise(samples);
      return samples;
    }
  return {};
}

const AudioClip* builtin_clip(std::string_view name) {
  // Shared by every world (they are the same sounds): their slots are the process's, whichever world
  // asks first, and each is made once even when worlds run on two threads.
  static const auto clips = [] {
    detail::ObjectRegistry::Scope outside_any_world(detail::ObjectRegistry::process());
    return std::make_unique<std::array<AudioClip, k_builtins.size()>>();
  }();
  // One flag per clip, so building a long one does not hold up requests for others; a second
  // thread asking for the same clip waits until its samples are in place.
  static std::array<std::once_flag, k_builtins.size()> made;
  for (std::size_t i = 0; i < k_builtins.size(); ++i) {
    if (k_builtins[i].name != name) continue;
    std::call_once(made[i], [&] {
      (*clips)[i].set_name(name);
      (*clips)[i].set_samples(k_rate, detail::synthesise_builtin(name));
    });
    // The array is never resized or moved, so the pointer stays good for later callers.
    return &(*clips)[i];
  }
  return nullptr;
}

std::span<const std::string_view> builtin_clip_names() { return k_names; }

}  // namespace hv
