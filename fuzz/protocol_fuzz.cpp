// Bytes as control-protocol lines, answered by the headless runner against the real scenes with
// an in-memory store: every line gets one JSON answer and nothing crashes.
//
// One host and its loaded gameplay scene serve every input (building and loading them costs far
// more than a run); an input that left another scene active gets scene 1 back before the next.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"

namespace {

// Long runs teach the fuzzer nothing a short one does not, and would stall it.
constexpr long long k_max_frames = 120;
constexpr int k_max_lines = 64;

std::unique_ptr<hopvale::GameHost> g_host;

std::string bounded(std::string_view line) {
  hv::Json request = hv::Json::parse(line.begin(), line.end(), nullptr, false);
  if (!request.is_object()) return std::string(line);
  auto frames = request.find("frames");
  if (frames != request.end() && frames->is_number_integer() && frames->get<long long>() > k_max_frames) {
    *frames = k_max_frames;
    return request.dump(-1, ' ', false, hv::Json::error_handler_t::replace);
  }
  return std::string(line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hv::set_log_to_stderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_host) {
    hopvale::HostSettings settings;
    settings.scenes_dir = hopvale::GameHost::default_scenes_dir();
    settings.in_memory_store = true;
    g_host = std::make_unique<hopvale::GameHost>(settings);
    if (!g_host->ok()) std::abort();  // the authored build list must load
    std::string error;
    if (!(error = g_host->start(1).text()).empty()) std::abort();
    // Registered after the scene's objects exist, so it runs before the engine's own statics are
    // torn down at exit; a host left to static destruction would outlive them.
    std::atexit([] { g_host.reset(); });
  }
  hopvale::GameHost& host = *g_host;
  if (host.world().active_scene_index() != 1) {
    std::string error;
    if (!(error = host.start(1).text()).empty()) std::abort();
  }
  hopvale::Runner runner(host);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int n = 0; n < k_max_lines && !input.empty() && !runner.quit_requested(); ++n) {
    auto end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    std::string answer = runner.handle(bounded(line));
    hv::Json parsed = hv::Json::parse(answer, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("ok") || answer.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
