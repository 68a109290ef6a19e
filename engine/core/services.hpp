#pragma once
// Platform services a behaviour may call, and the small interfaces the world plugs modules into.
// Headless runs use the recording implementations so tests can read what happened.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hv {

enum class Platform { linux_player, windows_player, osx_player, android, iphone, editor };

/// Name of a platform as the runner reports it: "LinuxPlayer", "Android", "IPhonePlayer", ...
std::string_view to_string(Platform platform);
/// Parses the names of to_string; false when unknown.
bool parse_platform(std::string_view text, Platform& out);

/// Application quit, web links and the platform query.
class Services {
public:
  virtual ~Services() = default;
  virtual void quit() = 0;
  virtual void open_url(std::string_view url) = 0;
  virtual Platform platform() const = 0;
};

/// Records instead of acting; the headless runner and tests use it.
class RecordingServices final : public Services {
public:
  void quit() override { ++m_quits; }
  void open_url(std::string_view url) override { m_urls.emplace_back(url); }
  Platform platform() const override { return m_platform; }

  void set_platform(Platform platform) { m_platform = platform; }
  int quits() const { return m_quits; }
  const std::vector<std::string>& urls() const { return m_urls; }

private:
  Platform m_platform = Platform::linux_player;
  int m_quits = 0;
  std::vector<std::string> m_urls;
};

/// The persistent key-value store as behaviours see it: named 32-bit integers and floats.
/// Every read passes the value returned when the key is absent.
class KeyValueStore {
public:
  virtual ~KeyValueStore() = default;
  virtual std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const = 0;
  virtual float get_float(std::string_view key, float fallback = 0.0f) const = 0;
  virtual bool has(std::string_view key) const = 0;
  virtual void set_int(std::string_view key, std::int32_t value) = 0;
  virtual void set_float(std::string_view key, float value) = 0;
};

/// A store that lives only in memory; the world's default until a real one is attached.
class MemoryStore final : public KeyValueStore {
public:
  std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const override;
  float get_float(std::string_view key, float fallback = 0.0f) const override;
  bool has(std::string_view key) const override;
  void set_int(std::string_view key, std::int32_t value) override;
  void set_float(std::string_view key, float value) override;

private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Value {
    bool is_float = false;
    std::int32_t i = 0;
    float f = 0.0f;
  };
  mutable std::mutex m_mutex;
  std::unordered_map<std::string, Value, Hash, std::equal_to<>> m_values;
};

/// Callbacks queued from any thread, run on the game thread in step 2 of the next frame.
class MainThreadQueue {
public:
  void post(std::function<void()> callback);
  /// Runs what was queued before the call; callbacks posted while running wait for the next run.
  void run();
  std::size_t pending() const;

private:
  mutable std::mutex m_mutex;
  std::vector<std::function<void()>> m_queue;
  std::vector<std::function<void()>> m_running;
};

/// The engine's one random source, seeded so runs repeat. Not thread safe (game thread).
class Random {
public:
  explicit Random(std::uint64_t seed = 0x5EED) { set_seed(seed); }
  void set_seed(std::uint64_t seed);
  /// Uniform in [0, 1).
  float value();
  /// Uniform integer in [lo, hi); returns lo when hi <= lo.
  int range(int lo, int hi);
  /// Uniform float in [lo, hi] (both ends reachable, as the common engines do).
  float range(float lo, float hi);

private:
  std::uint64_t next();
  std::uint64_t m_state[2];
};

}  // namespace hv
