// Bytes as the store's SQLite file: opening, reading, writing and committing must never crash,
// whatever the file holds; a file the store cannot use is moved aside and it starts on defaults.

#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace {

const std::filesystem::path& data_dir() {
  static const std::filesystem::path dir = [] {
    // Memory-backed when there is one: the store syncs its file, which on a disk costs most of a run.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "hopvale-store-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

// Keys the game uses and a few that a damaged file might hold.
constexpr const char* k_keys[] = {"Coins", "Level", "Selected", "Music", "volume", "", "kv", "Coins "};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hv::set_log_to_stderr(false);
  data_dir();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(data_dir(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = data_dir();
  std::error_code ec;
  // Start from the input alone: no journal or moved-aside file of an earlier run.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(entry.path(), ec);
  {
    std::ofstream out(dir / "hopvale.db", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  hv::StoreSettings settings;
  settings.directory = dir;
  {
    hv::Store store(settings);
    // Unsigned and by bits: a stored float may be NaN or huge, and converting that to an integer
    // would be our own undefined behaviour, not the store's.
    std::uint32_t sum = 0;
    for (const char* key : k_keys) {
      sum += std::bit_cast<std::uint32_t>(store.get_int(key, 7));
      sum += std::bit_cast<std::uint32_t>(store.get_float(key, 0.5f));
      sum += store.has(key) ? 1u : 0u;
      sum += static_cast<std::uint32_t>(store.type_of(key));
    }
    store.set_int("Coins", std::bit_cast<std::int32_t>(sum));
    store.set_float("volume", 0.25f);
    store.commit();
  }
  // What was committed reads back from the file the store left.
  hv::Store again(settings);
  if (again.is_persistent() && again.get_float("volume", 1.0f) != 0.25f) std::abort();
  return 0;
}
