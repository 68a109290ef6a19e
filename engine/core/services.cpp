/*
 * Holds the platform name table, an in-memory store, a cross-thread callback queue and a seeded
 * random generator, which share no state with one another. The store and the queue each lock their
 * own mutex in every call, while the generator has no lock. Every random draw advances the same
 * state through next, so results depend on the seed and on the order of draws.
 */
#include "engine/core/services.hpp"

#include <utility>

namespace hv {

namespace {
constexpr std::pair<Platform, std::string_view> k_platform_names[] = {
    {Platform::linux_player, "LinuxPlayer"}, {Platform::windows_player, "WindowsPlayer"},
    {Platform::osx_player, "OSXPlayer"},     {Platform::android, "Android"},
    {Platform::iphone, "IPhonePlayer"},      {Platform::editor, "Editor"},
};
}

std::string_view to_string(Platform platform) {
  for (auto [p, name] : k_platform_names)
    if (p == platform) return name;
  return "LinuxPlayer";
}

bool parse_platform(std::string_view text, Platform& out) {
  // Matching is exact, so "android" fails, and a failed parse leaves out untouched.
  for (auto [p, name] : k_platform_names)
    if (name == text) return out = p, true;
  return false;
}

std::int32_t MemoryStore::get_int(std::string_view key, std::int32_t fallback) const {
  std::lock_guard lock(m_mutex);
  auto it = m_values.find(key);
  // A key last set as a float yields the fallback here, although has still reports it.
  return it == m_values.end() || it->second.is_float ? fallback : it->second.i;
}

float MemoryStore::get_float(std::string_view key, float fallback) const {
  std::lock_guard lock(m_mutex);
  auto it = m_values.find(key);
  return it == m_values.end() || !it->second.is_float ? fallback : it->second.f;
}

bool MemoryStore::has(std::string_view key) const {
  std::lock_guard lock(m_mutex);
  return m_values.find(key) != m_values.end();
}

void MemoryStore::set_int(std::string_view key, std::int32_t value) {
  std::lock_guard lock(m_mutex);
  auto it = m_values.find(key);
  if (it == m_values.end()) it = m_values.emplace(std::string(key), Value{}).first;
  // Replacing the whole value also switches the key's type, so get_float then returns its
  // fallback.
  it->second = Value{false, value, 0.0f};
}

void MemoryStore::set_float(std::string_view key, float value) {
  std::lock_guard lock(m_mutex);
  auto it = m_values.find(key);
  if (it == m_values.end()) it = m_values.emplace(std::string(key), Value{}).first;
  it->second = Value{true, 0, value};
}

void MainThreadQueue::post(std::function<void()> callback) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(callback));
}

void MainThreadQueue::run() {
  {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) return;
    // Swapping under the lock lets the callbacks run without it, so one of them can call post
    // without deadlocking.
    std::swap(m_running, m_queue);
  }
  for (auto& callback : m_running) callback();
  m_running.clear();
}

std::size_t MainThreadQueue::pending() const {
  std::lock_guard lock(m_mutex);
  return m_queue.size();
}

// xoroshiro128+ seeded through splitmix64: small, fast and the same on every platform,
// unlike the standard distributions.
void Random::set_seed(std::uint64_t seed) {
  // The two words come from different inputs to a one-to-one mix, so they can't both be zero, a
  // state next would never leave.
  for (auto& s : m_state) {
    seed += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    s = z ^ (z >> 31);
  }
}

std::uint64_t Random::next() {
  std::uint64_t s0 = m_state[0];
  std::uint64_t s1 = m_state[1];
  std::uint64_t result = s0 + s1;
  s1 ^= s0;
  m_state[0] = ((s0 << 24) | (s0 >> 40)) ^ s1 ^ (s1 << 16);
  m_state[1] = (s1 << 37) | (s1 >> 27);
  return result;
}

// The top 24 bits fit a float exactly, so the largest result is 16777215/16777216, still below 1.
float Random::value() { return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24); }

int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  // Widened first because hi - lo can overflow an int. For lo -2 and hi 3 the span is 5, giving -2
  // to 2.
  auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
  return static_cast<int>(lo + static_cast<std::int64_t>(next() % span));
}

float Random::range(float lo, float hi) {
  // Dividing by 2^24 - 1 rather than 2^24 lets t reach exactly 1, and so hi.
  float t = static_cast<float>(next() >> 40) / static_cast<float>((1ull << 24) - 1);
  return lo + (hi - lo) * t;
}

}  // namespace hv
