// The store off the game thread's critical path: the latency of a frame's commit to a real file
// (the log's checkpoints and their syncs run on the store's own thread), and what a frame costs
// while another process holds the file's write lock (no frame waits on it).
//
//   ./build/bench/hopvale_bench --benchmark_filter='StoreCommitLatency|StoreFrame'

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

class BenchDir {
public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hopvale-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

// 20,000 frames that each change one key, each commit timed alone: p50, p99, p99.9 and the worst.
void StoreCommitLatency(benchmark::State& state) {
  constexpr int k_commits = 20000;
  BenchDir dir;
  std::vector<double> micros;
  micros.reserve(k_commits);
  for (auto _ : state) {
    hv::StoreSettings settings;
    settings.directory = dir.path();
    hv::Store store(settings);
    for (int i = 0; i < 8; ++i) store.set_int("unlock" + std::to_string(i), 0);
    store.commit();
    micros.clear();
    for (int i = 0; i < k_commits; ++i) {
      store.set_int("coins", i);
      store.set_float("sound", static_cast<float>(i & 1023) / 1024.0f);
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(store.commit());
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * static_cast<double>(micros.size())))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["p99.9_us"] = at(0.999);
  state.counters["max_us"] = micros.back();
  state.counters["over_1ms"] = static_cast<double>(micros.end() - std::upper_bound(micros.begin(), micros.end(), 1000.0));
}
BENCHMARK(StoreCommitLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// A gameplay frame that changes a stored key, with the store on a real file; state.range(0) = 1
// while another connection holds the file's write lock for the whole run.
void StoreFrame(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  BenchDir dir;
  hopvale::HostSettings settings;
  settings.scenes_dir = hopvale::GameHost::default_scenes_dir();
  settings.data_dir = dir.path();
  hopvale::GameHost host(settings);
  std::string error;
  if (!host.ok() || !(error = host.start(1).text()).empty()) {
    state.SkipWithError("cannot load scene 1");
    return;
  }
  for (int i = 0; i < 30; ++i) host.world().step();
  sqlite3* other = nullptr;
  if (state.range(0) != 0) {
    sqlite3_open(host.store().path().c_str(), &other);
    if (sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("cannot take the write lock");
      sqlite3_close(other);
      return;
    }
  }
  std::int32_t frame = 0;
  for (auto _ : state) {
    host.store().set_int("bench_frames", ++frame);
    host.world().step();
  }
  if (other != nullptr) {
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  hv::set_log_to_stderr(true);
}
BENCHMARK(StoreFrame)->ArgName("write_lock_held")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
