// Scene 1 in its story levels: a frame with the level's actors at work, and the load itself,
// navigation mesh included.

#include <benchmark/benchmark.h>

#include <string>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "levelflow/keys.hpp"

namespace {

hopvale::HostSettings level_settings() {
  hopvale::HostSettings settings;
  settings.scenes_dir = hopvale::GameHost::default_scenes_dir();
  settings.in_memory_store = true;
  return settings;
}

// One frame of scene 1 in the stored level given by the argument; the level's actors run their
// scans, chases and bites against the rabbit standing at its start.
void BM_Scene1LevelFrame(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  hopvale::GameHost host(level_settings());
  keys::write(host.store(), keys::level, static_cast<int>(state.range(0)));
  std::string error;
  if (!host.start(1, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  host.world().step_frames(30);  // past the start-ups and the first path requests
  for (auto _ : state) host.world().step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Scene1LevelFrame)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

// Loading scene 1 from its file: objects, templates, physics bodies and the baked navigation mesh.
void BM_Scene1Load(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  for (auto _ : state) {
    hopvale::GameHost host(level_settings());
    std::string error;
    if (!host.start(1, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    host.world().step();  // the first frame: awakes, starts and the level set-up
  }
}
BENCHMARK(BM_Scene1Load)->Unit(benchmark::kMillisecond);

}  // namespace
