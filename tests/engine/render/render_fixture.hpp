#pragma once
// Tests that draw: the test program's offscreen window (support/gpu.hpp), a world with UI and
// renderer per test, and helpers to build a scene, take a frame and look at its pixels.
// HOPVALE_TEST_SHOTS=DIR saves every frame a test looks at as DIR/<test>.png, to see what it saw.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/particle_effect.hpp"
#include "engine/render/pixels.hpp"
#include "engine/render/register.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/register.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_system.hpp"
#include "support/gpu.hpp"

namespace render_test {

using test_support::gpu;

/// Saves `pixels` under HOPVALE_TEST_SHOTS, named after the running test.
inline void keep_shot(const hv::Pixels& pixels, const std::string& suffix = "") {
  const char* dir = std::getenv("HOPVALE_TEST_SHOTS");
  if (dir == nullptr || *dir == '\0') return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix;
  for (char& c : name)
    if (c == '/') c = '_';
  std::string error;
  std::filesystem::create_directories(dir);
  error = hv::write_png(std::filesystem::path(dir) / (name + ".png"), pixels).text();
}

inline bool near(hv::Vec4 a, hv::Vec4 b, float tolerance = 0.04f) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}

/// Pixels in [x0, x1) × [y0, y1) (rows from the bottom) for which `test` holds.
inline int count(const hv::Pixels& p, int x0, int y0, int x1, int y1, const std::function<bool(hv::Vec4)>& test) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x)
      if (test(p.at(x, y))) ++n;
  return n;
}

inline std::size_t lines_with(const hv::LogCapture& log, std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : log.lines())
    if (line.message.find(text) != std::string::npos) ++n;
  return n;
}

inline std::string describe(hv::Vec4 c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "(%.3f, %.3f, %.3f)", static_cast<double>(c.x), static_cast<double>(c.y),
                static_cast<double>(c.z));
  return buffer;
}

class RenderTest : public ::testing::Test {
protected:
  static constexpr int k_width = 640;
  static constexpr int k_height = 360;

  void SetUp() override {
    REQUIRE_GPU();
    hv::register_ui_types();
    hv::register_render_types();
    hv::RendererSettings settings;
    auto made = hv::Renderer::create(world, k_width, k_height, settings);
    ASSERT_TRUE(made.ok()) << made.text();
    renderer = std::move(made).value();
  }
  void TearDown() override { world.unload_all(); }

  /// Steps one frame (which draws it) and reads it back.
  hv::Pixels frame(const std::string& suffix = "") {
    world.step();
    hv::Pixels p;
    EXPECT_TRUE(renderer->read_pixels(p));
    keep_shot(p, suffix);
    return p;
  }

  // ---- 3D ----
  hv::Camera& add_camera(hv::Vec3 position, hv::Vec3 look_at) {
    auto& go = world.create_object("Camera");
    go.set_tag("MainCamera");
    go.transform().set_position(position);
    go.transform().look_at(look_at);
    return go.add_component<hv::Camera>();
  }
  hv::Light& add_light(hv::Vec3 direction) {
    auto& go = world.create_object("Sun");
    go.transform().set_rotation(hv::look_rotation(direction));
    return go.add_component<hv::Light>();
  }
  hv::Material& add_material(hv::Vec4 color, bool unlit = false, std::string texture = "") {
    auto material = std::make_unique<hv::Material>();
    material->color = color;
    material->unlit = unlit;
    material->texture = std::move(texture);
    return static_cast<hv::Material&>(world.add_asset(std::move(material)));
  }
  hv::MeshRenderer& add_mesh(const std::string& name, std::string_view mesh, hv::Vec3 position, hv::Material* material,
                             hv::Vec3 scale = hv::Vec3(1.0f)) {
    auto& go = world.create_object(name);
    go.transform().set_position(position);
    go.transform().set_local_scale(scale);
    auto& r = go.add_component<hv::MeshRenderer>();
    r.mesh = std::string(mesh);
    if (material != nullptr) r.set_material(material);
    return r;
  }
  /// An environment without fog, so colours reach the camera unchanged.
  hv::Environment& clear_air() {
    auto& e = world.create_object("Environment").add_component<hv::Environment>();
    e.fog = false;
    return e;
  }

  // ---- UI ----
  hv::Canvas& add_canvas(int sort_order = 0) {
    auto& go = world.create_object("Canvas");
    auto& c = go.add_component<hv::Canvas>();
    c.sort_order = sort_order;
    return c;
  }
  /// An element of `size` canvas units with its centre at `center` (from the canvas's bottom left).
  hv::GameObject& add_element(hv::GameObject& parent, const std::string& name, hv::Vec2 center, hv::Vec2 size) {
    auto& go = world.create_object(name, &parent.transform());
    auto& rect = go.add_component<hv::RectTransform>();
    rect.anchor_min = rect.anchor_max = hv::Vec2(0.0f);
    rect.size_delta = size;
    rect.set_anchored_position(center);
    return go;
  }
  hv::Image& add_image(hv::GameObject& parent, const std::string& name, hv::Vec2 center, hv::Vec2 size, hv::Vec4 color) {
    auto& image = add_element(parent, name, center, size).add_component<hv::Image>();
    image.color = color;
    return image;
  }
  /// Canvas units to frame pixels (the canvas is 1280 × 720 units on a 640 × 360 frame).
  static int px(float canvas_units) { return static_cast<int>(canvas_units * k_width / 1280.0f); }

  hv::World world;
  hv::UiSystem ui{world};
  std::unique_ptr<hv::Renderer> renderer;
};

}  // namespace render_test
