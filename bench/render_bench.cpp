// Drawing the gameplay scene at 1280 × 720 on this machine's OpenGL (Mesa's llvmpipe software
// renderer where there is no GPU), through SDL's offscreen driver: whole frames, drawing alone,
// and the game and engine's own work per frame without drawing.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/core/log.hpp"
#include "engine/render/renderer.hpp"
#include "bench/bench_window.hpp"
#include "engine/render/window.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/ui_system.hpp"

namespace {

constexpr int k_width = bench::k_window_width;
constexpr int k_height = bench::k_window_height;


// The level's play view: scene 1 with its opening message closed, so the HUD and minimap show.
struct PlayView {
  explicit PlayView(bool draw) {
    hv::set_log_to_stderr(false);
    hopvale::HostSettings settings;
    settings.scenes_dir = hopvale::GameHost::default_scenes_dir();
    settings.in_memory_store = true;
    host = std::make_unique<hopvale::GameHost>(settings);
    if (draw) {
      auto made = hv::Renderer::create(host->world(), k_width, k_height);
      if (!made) {
        error = made.text();
        return;
      }
      renderer = std::move(made).value();
    }
    if (!(error = host->start(1).text()).empty()) return;
    host->world().step_frames(3);
    if (hv::GameObject* close = host->world().resolve_path("Canvas/Screen5_Message/CloseButton"))
      if (auto* button = close->get_component<hv::Button>()) error = host->world().find_system<hv::UiSystem>()->click(*button).text();
    host->world().step_frames(60);
    ok = true;
  }
  ~PlayView() {
    host->world().unload_all();
    renderer.reset();
    host.reset();
    hv::set_log_to_stderr(true);
  }
  std::unique_ptr<hopvale::GameHost> host;
  std::unique_ptr<hv::Renderer> renderer;
  std::string error;
  bool ok = false;
};

// Everything a windowed frame does: the game's step, drawing, and waiting for the pixels.
void BM_RenderGameplayFrame1280x720(benchmark::State& state) {
  std::string error;
  if (bench::window(error) == nullptr) {
    state.SkipWithError(("no OpenGL: " + error).c_str());
    return;
  }
  PlayView view(true);
  if (!view.ok) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  for (auto _ : state) {
    view.host->world().step();
    view.renderer->finish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  const hv::RenderStats& stats = view.renderer->stats();
  state.counters["meshes"] = stats.meshes;
  state.counters["draw_calls"] = stats.draw_calls;
  state.counters["vertices"] = stats.vertices;
  state.counters["shadow_vertices"] = stats.shadow_vertices;
  state.counters["merged_meshes"] = stats.merged_meshes;
  state.counters["static_batches"] = stats.static_batches;
}
BENCHMARK(BM_RenderGameplayFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drawing alone: the same frame drawn again without stepping the game.
void BM_RenderGameplayDrawOnly1280x720(benchmark::State& state) {
  std::string error;
  if (bench::window(error) == nullptr) {
    state.SkipWithError(("no OpenGL: " + error).c_str());
    return;
  }
  PlayView view(true);
  if (!view.ok) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  for (auto _ : state) {
    view.renderer->render(false);
    view.renderer->finish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderGameplayDrawOnly1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The game and engine's own work per frame of the same view, nothing drawn (CPU time).
void BM_RenderGameplayGameOnly(benchmark::State& state) {
  PlayView view(false);
  if (!view.ok) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  for (auto _ : state) view.host->world().step();
}
BENCHMARK(BM_RenderGameplayGameOnly)->Unit(benchmark::kMicrosecond);

// This thread's CPU time in seconds: llvmpipe's rasteriser threads are not the systems' cost.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Copies the scene's static props (World/Trees, Rocks and Cover) `copies - 1` more times, each
// set 200 units (the ground's size) along a ring round the play area, so most copies are behind
// the camera or outside its view. Returns the props now in the scene.
int multiply_props(hv::World& world, int copies) {
  static constexpr std::array<hv::Vec3, 9> k_offsets{{{200, 0, 0}, {-200, 0, 0}, {0, 0, 200}, {0, 0, -200}, {200, 0, 200},
                                                      {-200, 0, 200}, {200, 0, -200}, {-200, 0, -200}, {0, 0, 400}}};
  std::vector<hv::Transform*> props;
  for (const char* group : {"World/Trees", "World/Rocks", "World/Cover"})
    if (hv::GameObject* g = world.resolve_path(group))
      for (hv::Transform* child : g->transform().children()) props.push_back(child);
  for (int k = 0; k + 1 < copies && k < static_cast<int>(k_offsets.size()); ++k)
    for (hv::Transform* p : props)
      world.instantiate(p->game_object(), p->position() + k_offsets[static_cast<std::size_t>(k)], p->rotation(), p->parent());
  return static_cast<int>(props.size()) * copies;
}

// The animation, UI and render systems' work for a frame of scene 1's play view, with its props as
// authored (1) and ten times over (10), timed on the game thread: what they cost should follow the
// meshes drawn, not the props in the scene. The render time includes waiting for the GPU (finish),
// which with LP_NUM_THREADS=0 makes llvmpipe draw on this thread.
void BM_Scene1PropsSystems(benchmark::State& state) {
  std::string error;
  if (bench::window(error) == nullptr) {
    state.SkipWithError(("no OpenGL: " + error).c_str());
    return;
  }
  PlayView view(true);
  if (!view.ok) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  hv::World& world = view.host->world();
  const int props = multiply_props(world, static_cast<int>(state.range(0)));
  world.step_frames(10);
  auto* animation = world.find_system<hv::AnimationSystem>();
  auto* ui = world.find_system<hv::UiSystem>();
  if (animation == nullptr || ui == nullptr) {
    state.SkipWithError("scene 1 runs without an animation or UI system");
    return;
  }
  const float dt = world.time().delta_time();
  double anim_s = 0, ui_s = 0, render_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    animation->on_animate(dt);
    const double t1 = thread_seconds();
    ui->on_input(dt);
    const double t2 = thread_seconds();
    view.renderer->on_animate(dt);
    view.renderer->render(false);
    view.renderer->finish();
    const double t3 = thread_seconds();
    anim_s += t1 - t0;
    ui_s += t2 - t1;
    render_s += t3 - t2;
    state.SetIterationTime(t3 - t0);
  }
  const hv::RenderStats& stats = view.renderer->stats();
  const double n = static_cast<double>(state.iterations());
  state.counters["props"] = props;
  state.counters["meshes_drawn"] = stats.meshes;
  state.counters["culled"] = stats.culled;
  state.counters["draw_calls"] = stats.draw_calls;
  state.counters["anim_us"] = anim_s / n * 1e6;
  state.counters["ui_us"] = ui_s / n * 1e6;
  state.counters["render_us"] = render_s / n * 1e6;
}
BENCHMARK(BM_Scene1PropsSystems)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
