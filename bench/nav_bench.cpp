// Navigation: building the mesh of a 200 x 200 world with 30 box obstacles, loading it baked,
// and the crowd's cost per frame with agents walking to random destinations.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/nav/nav_mesh.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/nav/nav_system.hpp"

namespace {

// Times three stages of navigation on one generated world: building its mesh, restoring a mesh
// from its serialised bytes, and advancing a crowd of agents over it. This function supplies the
// geometry to all three, and its fixed seed repeats the same obstacles from call to call, so the
// stages and tile sizes are compared on equal ground.
hv::NavGeometry world_200() {
  hv::NavGeometry g;
  g.add_box({0, -0.5f, 0}, {100, 0.5f, 100});
  std::mt19937 rng(30);
  std::uniform_real_distribution<float> place(-90.0f, 90.0f), size(1.0f, 5.0f), height(0.5f, 3.0f);
  for (int i = 0; i < 30; ++i) {
    const float h = height(rng);
    // Boxes are given as centre and half extents. Using h for both the centre's height and the
    // half height stands each box on the ground: h = 1.5 spans 0 to 3. Centres stay within 90 and
    // half widths within 5, so no box passes the ground's edge at 100.
    g.add_box({place(rng), h, place(rng)}, {size(rng), h, size(rng)});
  }
  return g;
}

hv::NavMeshSettings settings_with_tiles(int tile_size) {
  hv::NavMeshSettings s;
  s.tile_size = tile_size;
  return s;
}

// Argument: tile size in cells (0 = one tile).
void BM_NavMeshBuild200(benchmark::State& state) {
  const hv::NavGeometry geometry = world_200();
  const hv::NavMeshSettings settings = settings_with_tiles(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    hv::NavMeshResult r = hv::NavMesh::build(geometry, settings);
    if (!r) {
      state.SkipWithError(r.text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_NavMeshBuild200)->Arg(0)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_NavMeshLoadBaked200(benchmark::State& state) {
  hv::NavMeshResult built = hv::NavMesh::build(world_200(), settings_with_tiles(static_cast<int>(state.range(0))));
  if (!built) {
    state.SkipWithError(built.text().c_str());
    return;
  }
  // Serialised once outside the loop, so only the restoring is timed.
  const std::vector<std::uint8_t> bytes = built.value()->to_bytes();
  for (auto _ : state) {
    hv::NavMeshResult r = hv::NavMesh::from_bytes(bytes);
    benchmark::DoNotOptimize(r);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_NavMeshLoadBaked200)->Arg(0)->Arg(128)->Unit(benchmark::kMillisecond);

// One frame of `range(0)` agents on the 200 x 200 world, each sent to a new random point when it arrives.
void BM_NavCrowdFrame(benchmark::State& state) {
  hv::World world;
  hv::NavSystem nav(world);
  std::string error;
  if (!(error = nav.build(world_200(), {}).text()).empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const hv::NavMesh& mesh = *nav.mesh();
  std::mt19937 rng(50);
  std::uniform_real_distribution<float> place(-95.0f, 95.0f);
  auto random_point = [&] {
    hv::Vec3 p;
    // Draws again until the mesh has a point near the draw, so it relies on a mesh with walkable
    // ground. Starts and destinations share one generator, which makes their sequence repeatable.
    while (!mesh.nearest_point({place(rng), 0, place(rng)}, p)) {
    }
    return p;
  };
  std::vector<hv::NavMeshAgent*> agents;
  for (int i = 0; i < state.range(0); ++i) {
    hv::GameObject& go = world.create_object("Agent");
    go.transform().set_position(random_point());
    agents.push_back(&go.add_component<hv::NavMeshAgent>());
    agents.back()->set_destination(random_point());
  }
  // Gets the agents moving before timing; those still at zero velocity would be sent elsewhere in
  // the first timed frame.
  world.step_frames(30);
  for (auto _ : state) {
    // Zero velocity counts as arrival. Choosing new destinations is part of the timed frame and
    // keeps the crowd walking however many iterations run.
    for (hv::NavMeshAgent* a : agents)
      if (a->velocity() == hv::Vec3{0.0f}) a->set_destination(random_point());  // arrived
    // Calls the navigation system directly instead of stepping the world, so the rest of a world
    // frame stays out of the figure.
    nav.on_animate(1.0f / 60.0f);
  }
}
BENCHMARK(BM_NavCrowdFrame)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
