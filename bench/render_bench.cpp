// Drawing the gameplay scene at 1280 × 720 on this machine's OpenGL (Mesa's llvmpipe software
// renderer where there is no GPU), through SDL's offscreen driver: whole frames, drawing alone,
// and the game and engine's own work per frame without drawing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/ui_system.hpp"

namespace {

constexpr int k_width = 1280;
constexpr int k_height = 720;

hv::Window* window(std::string& error) {
  static std::string why;
  static std::unique_ptr<hv::Window> w = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    hv::WindowSettings settings;
    settings.width = k_width;
    settings.height = k_height;
    settings.vsync = false;
    settings.allow_offscreen = true;
    return hv::Window::open(settings, why);
  }();
  error = why;
  return w.get();
}

// The level's play view: scene 1 with its opening message closed, so the HUD and minimap show.
struct PlayView {
  explicit PlayView(bool draw) {
    hv::set_log_to_stderr(false);
    hopvale::HostSettings settings;
    settings.scenes_dir = hopvale::GameHost::default_scenes_dir();
    settings.in_memory_store = true;
    host = std::make_unique<hopvale::GameHost>(settings);
    if (draw) {
      renderer = hv::Renderer::create(host->world(), k_width, k_height, error);
      if (!renderer) return;
    }
    if (!host->start(1, error)) return;
    host->world().step_frames(3);
    if (hv::GameObject* close = host->world().resolve_path("Canvas/Screen5_Message/CloseButton"))
      if (auto* button = close->get_component<hv::Button>()) host->world().find_system<hv::UiSystem>()->click(*button, error);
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
  if (window(error) == nullptr) {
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
  if (window(error) == nullptr) {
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

}  // namespace
