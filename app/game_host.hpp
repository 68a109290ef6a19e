#pragma once
// Everything a running Hopvale needs, put together once: the world with its systems, the store,
// the scene files and the registered classes. The headless runner, the windowed game, the
// end-to-end tests and the benchmarks all start the game through this.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/adnet/ad_network_system.hpp"
#include "engine/core/world.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/store/store.hpp"

namespace hopvale {

/// Registers every engine and game class with the class registry (idempotent).
void register_all_types();

/// Headless ad defaults: everything fills, short latencies, the user watches every ad to its end.
hv::AdNetworkSystemSettings default_ad_settings();

struct HostSettings {
  std::filesystem::path scenes_dir;               ///< Folder holding build.json.
  std::optional<std::filesystem::path> data_dir;  ///< --data-dir; else HOPVALE_DATA_DIR, else the XDG default.
  bool in_memory_store = false;                   ///< Tests: nothing touches the disk.
  float frame_time = 1.0f / 60.0f;                ///< Fixed frame time of headless frames, seconds.
  std::uint64_t seed = 0x5EED;
  hv::AdNetworkSystemSettings ads = default_ad_settings();  ///< The local ad network's fill, latencies and user.
  bool sound = false;  ///< Play through the sound device (windowed play); else silent, every sound recorded.
};

class GameHost {
public:
  explicit GameHost(const HostSettings& settings);
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  /// False with one line when the build list cannot be read.
  bool ok() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }

  /// Loads scene `index` now; fails with the scene's error lines when it is bad.
  hv::Status start(int index);

  hv::World& world() { return *m_world; }
  hv::Store& store() { return *m_store; }
  hv::RecordingServices& services() { return *m_services; }
  /// The ad networks the ads behaviours reach; what they showed is in ads().network().shown().
  hv::AdNetworkSystem& ads();
  const HostSettings& settings() const { return m_settings; }

  /// The default scenes folder: HOPVALE_SCENES_DIR, else scenes/ beside the source tree the binary was built from.
  static std::filesystem::path default_scenes_dir();

private:
  class Systems;

  HostSettings m_settings;
  std::string m_error;
  std::unique_ptr<hv::Store> m_store;
  std::unique_ptr<hv::World> m_world;
  hv::RecordingServices* m_services = nullptr;
  std::unique_ptr<Systems> m_systems;
};

}  // namespace hopvale
