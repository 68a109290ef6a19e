// Frames of the real scenes, played headless as the runner plays them.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "savekeys/keys.hpp"

namespace {

// Times whole frames of a started game host, with and without a behaviour that keeps rewriting the
// same store values, and a lone keyed read from an in-memory store. Both frame benchmarks keep
// their data in a temporary folder, step a few frames untimed so that start-up work stays out of
// the figures, then step one frame per iteration. A host that fails to start skips the benchmark
// with its error text.
std::filesystem::path scenes_dir() { return hopvale::GameHost::default_scenes_dir(); }

// A data folder of its own for each benchmark run, with a random suffix to keep runs apart.
// Declare it before the host that uses it: locals are destroyed in reverse order, so the host is
// gone before its folder is deleted.
struct TempData {
  TempData() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("hopvale-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempData() {
    std::error_code ec;
    // The error_code overload reports a failed delete in ec; a filesystem exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

void BM_GameplaySceneFrame(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  TempData data;
  hopvale::HostSettings settings;
  settings.scenes_dir = scenes_dir();
  settings.data_dir = data.path;
  hopvale::GameHost host(settings);
  std::string error;
  if (!(error = host.start(1).text()).empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  host.world().step_frames(10);
  for (auto _ : state) host.world().step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameplaySceneFrame)->Unit(benchmark::kMicrosecond);

// The menu writes its settings every frame; unchanged values must not reach the disk.
class UnchangedWriter final : public hv::Behaviour {
public:
  void update() override {
    auto& store = world().store();
    keys::write(store, keys::sound, 0.5f);
    keys::write(store, keys::music, 0.5f);
    keys::write(store, keys::sound_, 0.5f);
    keys::write(store, keys::music_, 0.5f);
    keys::write(store, keys::selected, 2);
    keys::write(store, keys::unlock, 2, 1);
  }
};

void BM_FrameWritingUnchangedValues(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  TempData data;
  hopvale::HostSettings settings;
  settings.scenes_dir = scenes_dir();
  settings.data_dir = data.path;
  hopvale::GameHost host(settings);
  std::string error;
  if (!(error = host.start(1).text()).empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  host.world().create_object("Writer").add_component<UnchangedWriter>();
  host.world().step_frames(3);  // the first frame writes the values once and commits them
  // Read after the warm-up, so the commit of the first values is not counted. The counter below is
  // a total over all timed frames, not a rate.
  std::uint64_t before = host.store().commit_count();
  for (auto _ : state) host.world().step();
  // Zero: a frame whose writes change nothing runs no transaction.
  state.counters["commits"] = static_cast<double>(host.store().commit_count() - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameWritingUnchangedValues)->Unit(benchmark::kMicrosecond);

void BM_CompositeKeyRead(benchmark::State& state) {
  hv::Store store(hv::StoreSettings{.directory = {}, .file_name = "bench.db", .in_memory = true});
  for (int i = 1; i <= 3; ++i) keys::write(store, keys::unlock, i, 1);
  int index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(keys::read(store, keys::unlock, 1 + index));
    // Cycles 0, 1, 2, 0, so the reads ask for keys 1, 2, 3, 1: just the ones written above.
    index = (index + 1) % 3;
  }
}
BENCHMARK(BM_CompositeKeyRead);

}  // namespace
