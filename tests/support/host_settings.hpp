#pragma once
// A game host's settings for tests: the shipped scenes (or another folder of them) and a store
// that lives in memory, so nothing a test does reaches the disk.

#include <filesystem>

#include "app/game_host.hpp"
#include "support/process.hpp"

namespace test_support {

inline hopvale::HostSettings in_memory_host(const std::filesystem::path& scenes = source_dir() / "scenes") {
  hopvale::HostSettings s;
  s.scenes_dir = scenes;
  s.in_memory_store = true;
  return s;
}

}  // namespace test_support
