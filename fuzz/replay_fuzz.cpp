// Bytes as a recording given to --replay: the header is checked, every line answered or the
// replay stopped with "FILE:LINE: why", and nothing crashes. Frame counts and times are bounded
// so one input cannot stall the fuzzer.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/game_host.hpp"
#include "app/replay.hpp"
#include "engine/core/log.hpp"

namespace {

constexpr long long k_max_frames = 120;
constexpr int k_max_lines = 64;

std::string bounded(std::string_view line) {
  hv::Json request = hv::Json::parse(line.begin(), line.end(), nullptr, false);
  if (!request.is_object()) return std::string(line);
  bool changed = false;
  if (auto frames = request.find("frames"); frames != request.end() && frames->is_number_integer() && frames->get<long long>() > k_max_frames) {
    *frames = k_max_frames;
    changed = true;
  }
  if (auto dt = request.find("dt"); dt != request.end() && dt->is_number() && dt->get<double>() > 1.0) {
    *dt = 1.0;
    changed = true;
  }
  return changed ? request.dump(-1, ' ', false, hv::Json::error_handler_t::replace) : std::string(line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hv::set_log_to_stderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("hopvale-replay-fuzz-" + std::to_string(::getpid()) + ".jsonl");
  static const hopvale::HostSettings settings = [] {
    hopvale::HostSettings s;
    s.scenes_dir = hopvale::GameHost::default_scenes_dir();
    return s;
  }();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (int n = 0; n < k_max_lines && !input.empty(); ++n) {
      auto end = input.find('\n');
      out << bounded(input.substr(0, end)) << '\n';
      input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    }
  }
  hv::Result<std::unique_ptr<hopvale::Replay>> replay = hopvale::Replay::open(file, settings);
  if (!replay) {
    if (replay.error().message.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (hv::Status played = (*replay)->run({}); !played && played.text().find(file.string() + ":") != 0)
    std::abort();  // and where
  return 0;
}
