// The store's per-frame costs: a composite-key read, an unchanged write with its commit, and a
// real commit of one changed key to a file.

#include "engine/store/store.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

hv::StoreSettings memory_settings() {
  hv::StoreSettings settings;
  settings.in_memory = true;
  return settings;
}

// "unlock" + index, built in a fixed buffer as a behaviour does every frame.
std::string_view composite_key(char (&buffer)[32], std::string_view prefix, int index) {
  std::memcpy(buffer, prefix.data(), prefix.size());
  auto [end, ec] = std::to_chars(buffer + prefix.size(), buffer + sizeof buffer, index);
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

void StoreCompositeKeyRead(benchmark::State& state) {
  hv::Store store(memory_settings());
  char key[32];
  // A table about the size of a long-played save.
  for (int i = 0; i < 8; ++i) store.set_int(composite_key(key, "unlock", i), i % 2);
  for (int i = 0; i < 100; ++i) store.set_int(composite_key(key, "purchased", i), 1);
  store.commit();
  int index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.get_int(composite_key(key, "unlock", index)));
    index = (index + 1) & 7;
  }
}
BENCHMARK(StoreCompositeKeyRead);

// The menu writes its slider values every frame; the commit after it must run no SQL.
void StoreUnchangedSetThenCommit(benchmark::State& state) {
  hv::Store store(memory_settings());
  store.set_float("sound", 0.5f);
  store.set_float("music", 0.5f);
  store.commit();
  const std::uint64_t before = store.commit_count();
  for (auto _ : state) {
    store.set_float("sound", 0.5f);
    store.set_float("music", 0.5f);
    benchmark::DoNotOptimize(store.commit());
  }
  state.counters["commits"] = static_cast<double>(store.commit_count() - before);
}
BENCHMARK(StoreUnchangedSetThenCommit);

// One changed key per frame, committed to a real file (WAL, synchronous=NORMAL).
void StoreChangedSetThenCommitToFile(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "hopvale-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("cannot create a temporary directory");
    return;
  }
  {
    hv::StoreSettings settings;
    settings.directory = pattern;
    hv::Store store(settings);
    const std::uint64_t before = store.commit_count();
    std::int32_t coins = 0;
    for (auto _ : state) {
      store.set_int("coins", ++coins);
      benchmark::DoNotOptimize(store.commit());
    }
    state.counters["commits"] = static_cast<double>(store.commit_count() - before);
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}
BENCHMARK(StoreChangedSetThenCommitToFile);

}  // namespace
