// Scene 1 in its story levels: a frame with the level's actors at work, and the load itself,
// navigation mesh included.

#include <benchmark/benchmark.h>

#include <string>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "savekeys/keys.hpp"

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
  if (!(error = host.start(1).text()).empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  host.world().step_frames(30);  // past the start-ups and the first path requests
  for (auto _ : state) host.world().step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Scene1LevelFrame)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

// Level 4's fight alone: frames 30 to 900 of the level (the spider, the turtle and the snake against
// the clan member and the rabbit, before the clan member wins), timed as one run per iteration and
// reported per frame. Stepping past the fight would average in the quiet frames after it.
void BM_Scene1Level4FightFrame(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  constexpr int k_first = 30, k_last = 900;
  for (auto _ : state) {
    state.PauseTiming();
    hopvale::GameHost host(level_settings());
    keys::write(host.store(), keys::level, 4);
    std::string error;
    if (!(error = host.start(1).text()).empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    host.world().step_frames(k_first);
    state.ResumeTiming();
    host.world().step_frames(k_last - k_first);
    state.PauseTiming();
    host.world().unload_all();
    state.ResumeTiming();
  }
  // Seconds per fight frame.
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(k_last - k_first),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scene1Level4FightFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

// Loading scene 1 from its file: objects, templates, physics bodies and the baked navigation mesh.
void BM_Scene1Load(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  for (auto _ : state) {
    hopvale::GameHost host(level_settings());
    std::string error;
    if (!(error = host.start(1).text()).empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    host.world().step();  // the first frame: awakes, starts and the level set-up
  }
}
BENCHMARK(BM_Scene1Load)->Unit(benchmark::kMillisecond);

}  // namespace
