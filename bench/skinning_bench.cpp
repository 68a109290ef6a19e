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

// ---- The engine's skinned meshes: 100 rabbits, each a SkinnedMeshRenderer walking from its own
//      Animation, posed by the AnimationSystem (CPU: clips sampled, joints written, palette built)
//      and, windowed, drawn skinned on the GPU in the shadow and the lit pass. ----

#include <cstdlib>
#include <memory>

#include "engine/anim/animation.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/register.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/transform.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/register.hpp"
#include "engine/render/renderer.hpp"
#include "bench/bench_window.hpp"
#include "engine/render/window.hpp"

namespace {


struct Herd {
  explicit Herd(int count) {
    hv::set_log_to_stderr(false);
    hv::register_anim_types();
    hv::register_render_types();
    hv::set_model_directory(hopvale::GameHost::default_scenes_dir().parent_path() / "assets");
    const int side = 10;
    for (int i = 0; i < count; ++i) {
      auto& go = world.create_object("Rabbit");
      go.transform().set_position(hv::Vec3(static_cast<float>(i % side - side / 2) * 1.2f, 0.0f,
                                           static_cast<float>(i / side - side / 2) * 1.2f));
      go.add_component<hv::SkinnedMeshRenderer>().model = "rabbit";
      auto& clips = go.add_component<hv::Animation>();
      clips.clips.push_back({"walk", 0.8f, 0, hv::AnimationWrap::loop, 1.0f});
      clips.play("walk");
      clips.set_clip_time("walk", 0.013f * static_cast<float>(i));
    }
    auto& camera = world.create_object("Camera");
    camera.set_tag("MainCamera");
    camera.transform().set_position(hv::Vec3(0.0f, 9.0f, -12.0f));
    camera.transform().look_at(hv::Vec3(0.0f, 0.0f, 0.0f));
    camera.add_component<hv::Camera>();
    world.create_object("Sun").add_component<hv::Light>();
  }
  ~Herd() { world.unload_all(); }
  hv::World world;
  hv::AnimationSystem animation{world};
};

void BM_SkinnedPose100(benchmark::State& state) {
  Herd herd(100);
  herd.world.step_frames(2);  // joints built, buffers sized
  for (auto _ : state) herd.world.step();
  state.counters["creatures"] = 100;
}
BENCHMARK(BM_SkinnedPose100)->Unit(benchmark::kMicrosecond);

void BM_SkinnedDraw100(benchmark::State& state) {
  std::string error;
  if (bench::window(error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  Herd herd(100);
  auto made = hv::Renderer::create(herd.world, 1280, 720);
  if (!made) {
    state.SkipWithError(made.text().c_str());
    return;
  }
  std::unique_ptr<hv::Renderer> renderer = std::move(made).value();
  herd.world.step_frames(2);
  for (auto _ : state) {
    herd.world.step();  // poses, then draws (the renderer's step)
    renderer->finish();
  }
  state.counters["draw_calls"] = renderer->stats().draw_calls;
  state.counters["vertices"] = renderer->stats().vertices;
  state.counters["shadow_vertices"] = renderer->stats().shadow_vertices;
  herd.world.unload_all();
  renderer.reset();
}
BENCHMARK(BM_SkinnedDraw100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
