// Bytes as a scene file: building it into a fresh world must never crash, hang or leak, and a
// file that passes the checks must also run a frame.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/scene/scene_loader.hpp"

namespace {

const std::filesystem::path& scene_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "hopvale-scene-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hv::set_log_to_stderr(false);
  // Every class the game registers, so the fuzzer reaches their fields and checks.
  hopvale::register_all_types();
  scene_dir();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(scene_dir(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = scene_dir() / "fuzz.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  hv::World world;
  world.begin_staging();
  std::vector<hv::Error> errors = hv::SceneLoader::build_file(file, "scenes/fuzz.json", world);
  if (errors.empty()) {
    world.commit_staging(0, "fuzz");
    world.step();
  } else {
    world.discard_staging();
    for (const hv::Error& e : errors)
      if (e.file.empty() || e.path.empty() || e.message.empty()) std::abort();  // a refused line always says where and why
  }
  return 0;
}
