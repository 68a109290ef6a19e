// CPU skinning of the rabbit model: N rabbits each sampled in its walk at its own time, the joint
// palette built and every vertex blended. The measure the GPU path will be compared against.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/game_host.hpp"
#include "engine/model/skinned_model.hpp"

namespace {

void BM_CpuSkinRabbits(benchmark::State& state) {
  const auto path = (hopvale::GameHost::default_scenes_dir().parent_path() / "assets/rabbit.glb").string();
  const hv::SkinnedModelResult loaded = hv::load_skinned_model(path);
  if (!loaded) {
    state.SkipWithError(loaded.error.c_str());
    return;
  }
  const hv::SkinnedModel& m = loaded.model;
  const hv::SkinClip& walk = *m.clip("walk");
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<hv::JointPose> pose(m.joints.size());
  std::vector<hv::Mat4> palette(m.joints.size());
  std::vector<hv::Vec3> positions(m.mesh.positions.size()), normals(m.mesh.positions.size());
  float t = 0.0f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      hv::sample_clip(m, walk, hv::repeat(t + 0.013f * static_cast<float>(i), walk.duration), pose);
      hv::joint_matrices(m, pose, palette);
      hv::skin_mesh(m.mesh, palette, positions, normals);
      benchmark::DoNotOptimize(positions.data());
    }
    t += 1.0f / 60.0f;
  }
  state.counters["vertices"] = static_cast<double>(m.mesh.positions.size());
}
BENCHMARK(BM_CpuSkinRabbits)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
