// A crowd of scanning melee enemies: one headless frame of N soldier ants (four scanner rays each, a
// navigation agent, a rigid body and a box collider) on one ground with a navigation mesh, standing
// (the rabbit beyond their chase range) or chasing (the rabbit inside every ant's chase range).
// The per-actor figure shows how the frame grows with the crowd; the ratio benchmarks print it for
// 1,000 against 100 ants in one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "enemies/enemy.hpp"

namespace {

namespace fs = std::filesystem;
using hv::Json;

// A scenes folder holding one generated scene beside the game's shared templates and controllers.
struct CrowdScenes {
  explicit CrowdScenes(int actors) {
    std::random_device rd;
    path = fs::temp_directory_path() / ("hopvale-crowd-" + std::to_string(rd()));
    fs::create_directories(path);
    const fs::path source = hopvale::GameHost::default_scenes_dir();
    fs::create_directory_symlink(source / "shared", path / "shared");
    fs::create_directory_symlink(source / "controllers", path / "controllers");
    std::ofstream(path / "build.json") << Json{{"format", 1}, {"scenes", Json::array({"crowd.json"})}}.dump();
    std::ofstream(path / "crowd.json") << scene(actors).dump();
  }
  ~CrowdScenes() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  CrowdScenes(const CrowdScenes&) = delete;
  CrowdScenes& operator=(const CrowdScenes&) = delete;

  // The ground, its navigation surface, the ants' clan-member post and the rabbit; the ants are copied in
  // by code, since a scene file may copy only so much of its templates.
  static Json scene(int actors) {
    const float half = 0.5f * spacing * static_cast<float>(side(actors));
    Json objects = Json::array();
    objects.push_back({{"name", "Rabbit"},
                       {"tag", "Player"},
                       {"position", {half + 40.0f, 0, 0}},
                       {"components",
                        {{{"class", "Rigidbody"}, {"fields", {{"mass", 2}, {"freeze_rotation_x", true}, {"freeze_rotation_y", true}, {"freeze_rotation_z", true}}}},
                         {{"class", "CapsuleCollider"}, {"fields", {{"radius", 0.3}, {"height", 1}, {"center", {0, 0.5, 0}}}}}}}});
    const float ground = 2.0f * (half + 50.0f);
    objects.push_back({{"name", "Ground"},
                       {"position", {0, -0.5, 0}},
                       {"scale", {ground, 1, ground}},
                       {"components",
                        {{{"class", "BoxCollider"}, {"fields", {{"navigation_static", true}}}},
                         {{"class", "NavMeshSurface"}, {"fields", {{"agent_radius", 0.5}, {"cell_size", 0.5}, {"tile_size", 64}}}}}}});
    objects.push_back({{"name", "Post"}, {"position", {0, 0, 0}}});
    return Json{{"format", 1},
                {"name", "crowd"},
                {"includes", {"shared/rabbit.json", "shared/creatures.json"}},
                {"objects", std::move(objects)}};
  }

  static int side(int actors) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(actors)))); }
  static constexpr float spacing = 3.0f;

  fs::path path;
};

// How a crowd stands. Standing: ants 3 units apart on a square grid with the rabbit 40 units past its
// edge, out of every chase range, so each frame is the scan and its rays. Chasing: ants 1.6 units
// apart on a disk round the rabbit, every one inside the chase range (30) whatever the crowd's size,
// their clan-member post on the rabbit, so they walk in, their scanner rays meet neighbours and the
// rabbit, and the near ones bite.
enum class Workload { standing, chasing };

// CPU seconds of this thread: the figures hold on a busy machine.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Crowd {
  Crowd(int actors, Workload workload) : scenes(actors) {
    hv::set_log_to_stderr(false);
    hopvale::HostSettings settings;
    settings.scenes_dir = scenes.path;
    settings.in_memory_store = true;
    host = std::make_unique<hopvale::GameHost>(settings);
    if (!(error = host->start(0).text()).empty()) return;
    hv::World& world = host->world();
    const hv::GameObject* ant = world.find_template("SoldierAnt");
    hv::GameObject* post = world.find("Post");
    hv::GameObject* rabbit = world.find("Rabbit");
    if (ant == nullptr || post == nullptr || rabbit == nullptr) {
      error = "the crowd scene lacks the soldier ant, its post or the rabbit";
      return;
    }
    std::vector<hv::Vec3> spots;
    if (workload == Workload::standing) {
      const int side = CrowdScenes::side(actors);
      const float half = 0.5f * CrowdScenes::spacing * static_cast<float>(side);
      for (int i = 0; i < actors; ++i)
        spots.emplace_back(CrowdScenes::spacing * (static_cast<float>(i % side) + 0.5f) - half, 0.0f,
                           CrowdScenes::spacing * (static_cast<float>(i / side) + 0.5f) - half);
    } else {
      const hv::Vec3 centre(0.0f);
      rabbit->transform().set_position(centre);
      post->transform().set_position(centre);
      constexpr float k_gap = 1.6f;
      // Grid points by distance from the centre, nearest first, leaving the rabbit's own spot free.
      std::vector<hv::Vec3> grid;
      const int reach = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(actors)))) + 2;
      for (int x = -reach; x <= reach; ++x)
        for (int z = -reach; z <= reach; ++z)
          if (x != 0 || z != 0) grid.emplace_back(k_gap * static_cast<float>(x), 0.0f, k_gap * static_cast<float>(z));
      std::sort(grid.begin(), grid.end(), [](hv::Vec3 a, hv::Vec3 b) {
        const float da = glm::dot(a, a), db = glm::dot(b, b);
        return da != db ? da < db : (a.x != b.x ? a.x < b.x : a.z < b.z);
      });
      for (int i = 0; i < actors; ++i) spots.push_back(centre + grid[static_cast<std::size_t>(i)]);
      if (glm::length(spots.back() - centre) >= Enemy::k_chase_range) {
        error = "the chasing crowd does not fit inside the chase range";
        return;
      }
    }
    for (int i = 0; i < actors; ++i) {
      const hv::Quat turn = glm::angleAxis(glm::radians(static_cast<float>((i * 37) % 360)), hv::Vec3(0.0f, 1.0f, 0.0f));
      hv::GameObject* copy = world.instantiate(*ant, spots[static_cast<std::size_t>(i)], turn);
      if (Enemy* enemy = copy != nullptr ? copy->get_component<Enemy>() : nullptr) enemy->clan_member = post;
    }
    world.step_frames(30);  // agents placed, bodies settled
    ok = true;
  }
  ~Crowd() { hv::set_log_to_stderr(true); }

  CrowdScenes scenes;
  std::unique_ptr<hopvale::GameHost> host;
  std::string error;
  bool ok = false;
};

void crowd_frame(benchmark::State& state, Workload workload) {
  const int actors = static_cast<int>(state.range(0));
  Crowd crowd(actors, workload);
  if (!crowd.ok) {
    state.SkipWithError(crowd.error.c_str());
    return;
  }
  for (auto _ : state) crowd.host->world().step();
  state.SetItemsProcessed(state.iterations() * actors);
  // Seconds of frame per actor: flat across crowd sizes when the cost grows linearly.
  state.counters["per_actor"] =
      benchmark::Counter(static_cast<double>(actors), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScanningCrowdFrame(benchmark::State& state) { crowd_frame(state, Workload::standing); }
BENCHMARK(BM_ScanningCrowdFrame)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// A chasing crowd changes as it walks in, so each iteration times the same frames 30..330 of a fresh crowd.
constexpr int k_window = 300;

// The mean distance from each ant to its nearest neighbour, centre to centre: how tightly a
// chasing crowd packs round the rabbit, which sets how many neighbours a scanner ray crosses.
double mean_gap(const hv::World& world) {
  std::vector<hv::GameObject*> ants;
  world.find_all_with_tag("enemy", ants);
  if (ants.size() < 2) return 0.0;
  double sum = 0.0;
  for (const hv::GameObject* a : ants) {
    float nearest = std::numeric_limits<float>::max();
    for (const hv::GameObject* b : ants)
      if (a != b) nearest = std::min(nearest, glm::distance(a->transform().position(), b->transform().position()));
    sum += nearest;
  }
  return sum / static_cast<double>(ants.size());
}

void BM_ChasingCrowdFrame(benchmark::State& state) {
  const int actors = static_cast<int>(state.range(0));
  double gap = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto crowd = std::make_unique<Crowd>(actors, Workload::chasing);
    if (!crowd->ok) {
      state.SkipWithError(crowd->error.c_str());
      return;
    }
    state.ResumeTiming();
    crowd->host->world().step_frames(k_window);
    state.PauseTiming();
    gap += mean_gap(crowd->host->world());
    crowd.reset();
    state.ResumeTiming();
  }
  state.counters["per_frame"] =
      benchmark::Counter(k_window, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["per_actor"] = benchmark::Counter(static_cast<double>(actors) * k_window,
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["gap"] = gap / static_cast<double>(state.iterations());
}
// 1,000 ants at this spacing fill the chase range's disk; 3,000 would not fit in it.
BENCHMARK(BM_ChasingCrowdFrame)->Arg(100)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The growth per actor in one run: frames 30..330 of a crowd of 100 and of 1,000, one after the other,
// CPU time of the game thread; `ratio` is the per-ant cost at 1,000 over that at 100 (1 is linear
// growth). Microseconds per ant and frame.
void crowd_ratio(benchmark::State& state, Workload workload) {
  double per_ant[2] = {0.0, 0.0};
  for (auto _ : state) {
    const int sizes[2] = {100, 1000};
    for (int k = 0; k < 2; ++k) {
      Crowd crowd(sizes[k], workload);
      if (!crowd.ok) {
        state.SkipWithError(crowd.error.c_str());
        return;
      }
      const double t0 = thread_seconds();
      crowd.host->world().step_frames(k_window);
      per_ant[k] += (thread_seconds() - t0) * 1e6 / k_window / sizes[k];
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["per_ant_100_us"] = per_ant[0] / n;
  state.counters["per_ant_1000_us"] = per_ant[1] / n;
  state.counters["ratio"] = per_ant[1] / per_ant[0];
}

void BM_CrowdRatioStanding(benchmark::State& state) { crowd_ratio(state, Workload::standing); }
BENCHMARK(BM_CrowdRatioStanding)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_CrowdRatioChasing(benchmark::State& state) { crowd_ratio(state, Workload::chasing); }
BENCHMARK(BM_CrowdRatioChasing)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
