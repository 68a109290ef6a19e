// A crowd of scanning melee enemies: one headless frame of N soldier ants (four scanner rays each, a
// navigation agent, a rigid body and a box collider) on one ground with a navigation mesh, and the
// player's rabbit standing beyond their chase range, so every frame is the scan and its rays.
// The per-actor figure shows how the frame grows with the crowd.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

void BM_ScanningCrowdFrame(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  const int actors = static_cast<int>(state.range(0));
  CrowdScenes scenes(actors);
  hopvale::HostSettings settings;
  settings.scenes_dir = scenes.path;
  settings.in_memory_store = true;
  hopvale::GameHost host(settings);
  std::string error;
  if (!host.start(0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Ants 3 units apart on a square grid around the origin, each turned its own way.
  hv::World& world = host.world();
  const hv::GameObject* ant = world.find_template("SoldierAnt");
  hv::GameObject* post = world.find("Post");
  if (ant == nullptr || post == nullptr) {
    state.SkipWithError("the crowd scene lacks the soldier ant or its post");
    return;
  }
  const int side = CrowdScenes::side(actors);
  const float half = 0.5f * CrowdScenes::spacing * static_cast<float>(side);
  for (int i = 0; i < actors; ++i) {
    const hv::Vec3 at(CrowdScenes::spacing * (static_cast<float>(i % side) + 0.5f) - half, 0.0f,
                      CrowdScenes::spacing * (static_cast<float>(i / side) + 0.5f) - half);
    const hv::Quat turn = glm::angleAxis(glm::radians(static_cast<float>((i * 37) % 360)), hv::Vec3(0.0f, 1.0f, 0.0f));
    hv::GameObject* copy = world.instantiate(*ant, at, turn);
    if (Enemy* enemy = copy != nullptr ? copy->get_component<Enemy>() : nullptr) enemy->clan_member = post;
  }
  world.step_frames(30);  // agents placed, bodies settled
  for (auto _ : state) host.world().step();
  state.SetItemsProcessed(state.iterations() * actors);
  // Seconds of frame per actor: flat across crowd sizes when the cost grows linearly.
  state.counters["per_actor"] =
      benchmark::Counter(static_cast<double>(actors), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanningCrowdFrame)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
