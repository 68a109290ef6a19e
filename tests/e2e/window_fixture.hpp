#pragma once
// The authored scenes played in-process with a window: SDL's offscreen driver over Mesa (no X
// server), the game host, the renderer, and checks that a frame shows what the scene holds.
//
// The checks read the scene to know what must be on screen, so a black or blank frame fails
// however the scenes change: every active label must leave ink of its colour inside its
// rectangle, and every opaque plain image must show its colour where nothing drawn later covers it.
// HOPVALE_TEST_SHOTS=DIR keeps the frames looked at; HOPVALE_REQUIRE_GPU=1 fails instead of
// skipping when no GL context can be made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "engine/core/reflect.hpp"
#include "engine/render/pixels.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/detail/layout.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_system.hpp"
#include "support/gpu.hpp"
#include "support/host_settings.hpp"

namespace window_test {

inline bool near(hv::Vec4 a, hv::Vec4 b, float tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}

/// A graphic as drawn: its screen rectangle (pixels, bounding box) and expected colour.
struct Drawn {
  const hv::Graphic* graphic = nullptr;
  std::string path;
  hv::Vec2 min{0.0f}, max{0.0f};
  hv::Vec4 color{1.0f};
  bool text = false;
  bool plain = false;   // an opaque image without a sprite: its (filled) rectangle is its colour
  bool circle = false;  // an opaque circle sprite

  bool contains(hv::Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }
};

class WindowedGame : public ::testing::Test {
protected:
  static constexpr int k_width = 960;
  static constexpr int k_height = 540;

  void SetUp() override {
    REQUIRE_GPU();
    host = std::make_unique<hopvale::GameHost>(test_support::in_memory_host());
    ASSERT_TRUE(host->ok()) << host->error();
    auto made = hv::Renderer::create(host->world(), k_width, k_height);
    ASSERT_TRUE(made.ok()) << made.text();
    renderer = std::move(made).value();
  }
  void TearDown() override {
    if (host) host->world().unload_all();
    renderer.reset();
    host.reset();
  }

  hv::World& world() { return host->world(); }
  void start(int scene) {
    std::string error;
    ASSERT_TRUE((error = host->start(scene).text()).empty()) << error;
  }
  hv::GameObject& object(std::string_view path) {
    hv::GameObject* o = world().resolve_path(path);
    if (o == nullptr) ADD_FAILURE() << "the scene has no object " << path;
    return o != nullptr ? *o : world().create_object("missing");
  }
  /// Steps until `path` is active in the hierarchy, at most `limit` frames; false if it never is.
  bool step_until_shown(std::string_view path, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (hv::GameObject* o = world().resolve_path(path); o != nullptr && o->active_in_hierarchy()) return true;
      world().step();
    }
    return false;
  }
  void click(std::string_view path) {
    auto* button = object(path).get_component<hv::Button>();
    ASSERT_NE(button, nullptr) << path << " has no Button";
    std::string error;
    ASSERT_TRUE((error = world().find_system<hv::UiSystem>()->click(*button).text()).empty()) << error;
  }
  /// Calls a described method by class and name, as a scene's binding would.
  void call(std::string_view path, std::string_view class_name, std::string_view method, const hv::Json& arg) {
    hv::Component* c = object(path).get_component(class_name);
    ASSERT_NE(c, nullptr) << path << " has no " << class_name;
    const hv::MethodInfo* m = c->class_info().find_method(method);
    ASSERT_NE(m, nullptr) << class_name << " has no method " << method;
    std::string error;
    ASSERT_TRUE((error = m->call(*c, &arg).text()).empty()) << error;
  }

  hv::Pixels shot(const std::string& name) {
    hv::Pixels p;
    EXPECT_TRUE(renderer->read_pixels(p));
    if (const char* dir = std::getenv("HOPVALE_TEST_SHOTS"); dir != nullptr && *dir != '\0') {
      std::string error;
      std::filesystem::create_directories(dir);
      error = hv::write_png(std::filesystem::path(dir) / ("window_" + name + ".png"), p).text();
    }
    return p;
  }

  /// What the UI pass draws this frame, in drawing order.
  std::vector<Drawn> drawn() {
    std::vector<hv::Canvas*> canvases;
    world().find_objects_of_type<hv::Canvas>(canvases);
    // Screen canvases only: a world canvas (a creature's health bar) is drawn in the 3D view,
    // where geometry may hide it.
    std::erase_if(canvases, [](const hv::Canvas* c) {
      if (c->world_space()) return true;
      for (const hv::Transform* t = c->transform().parent(); t != nullptr; t = t->parent())
        if (t->game_object().get_component<hv::Canvas>() != nullptr) return true;
      return false;
    });
    std::stable_sort(canvases.begin(), canvases.end(), [](auto* a, auto* b) { return a->sort_order < b->sort_order; });
    std::vector<Drawn> out;
    for (const hv::Canvas* c : canvases) collect(c->game_object(), out);
    return out;
  }

  /// Every label shows ink of its colour; every plain image shows its colour where it is on top.
  /// Returns how many graphics were checked.
  int expect_graphics_drawn(const hv::Pixels& p) {
    const std::vector<Drawn> all = drawn();
    int checked = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Drawn& d = all[i];
      const int x0 = std::max(0, static_cast<int>(d.min.x)), y0 = std::max(0, static_cast<int>(d.min.y));
      const int x1 = std::min(p.width, static_cast<int>(d.max.x)), y1 = std::min(p.height, static_cast<int>(d.max.y));
      if (x1 - x0 < 6 || y1 - y0 < 6) continue;
      if (d.text) {
        int ink = 0, area = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x, ++area)
            if (near(p.at(x, y), d.color, 0.12f)) ++ink;
        EXPECT_GE(ink, 8) << "the label " << d.path << " (\"" << static_cast<const hv::Text*>(d.graphic)->text() << "\") left no ink";
        EXPECT_LT(ink, area * 9 / 10) << "the label " << d.path << " is lost in a block of its own colour";
        ++checked;
      } else if (d.plain) {
        int on_top = 0, matching = 0;
        for (int gy = 1; gy < 8; ++gy)
          for (int gx = 1; gx < 8; ++gx) {
            const hv::Vec2 q(d.min.x + (d.max.x - d.min.x) * static_cast<float>(gx) / 8.0f, d.min.y + (d.max.y - d.min.y) * static_cast<float>(gy) / 8.0f);
            bool covered = false;
            for (std::size_t j = i + 1; j < all.size() && !covered; ++j) covered = !all[j].text && all[j].contains(q);
            if (covered) continue;
            ++on_top;
            if (near(p.at(std::clamp(static_cast<int>(q.x), 0, p.width - 1), std::clamp(static_cast<int>(q.y), 0, p.height - 1)), d.color, 0.06f))
              ++matching;
          }
        if (on_top >= 5) {
          EXPECT_GE(matching * 10, on_top * 6) << "the image " << d.path << " does not show its colour";
          ++checked;
        }
      }
    }
    return checked;
  }

  /// Not blank: many colours, none covering nearly all of the frame.
  static void expect_not_blank(const hv::Pixels& p) {
    std::vector<int> counts(4096, 0);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
      ++counts[static_cast<std::size_t>((p.rgba[i] >> 4) << 8 | (p.rgba[i + 1] >> 4) << 4 | (p.rgba[i + 2] >> 4))];
    const int distinct = static_cast<int>(std::count_if(counts.begin(), counts.end(), [](int n) { return n > 0; }));
    const int most = *std::max_element(counts.begin(), counts.end());
    EXPECT_GE(distinct, 12) << "the frame has almost no colours";
    EXPECT_LT(most, p.width * p.height * 97 / 100) << "one colour covers the whole frame";
  }

  /// Every opaque circle image is round: its colour inside its circle, none in the corners of its
  /// rectangle where nothing else is drawn. Returns how many were checked.
  int expect_circles_round(const hv::Pixels& p) {
    const std::vector<Drawn> all = drawn();
    int checked = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Drawn& d = all[i];
      if (!d.circle || d.max.x - d.min.x < 30.0f || d.max.y - d.min.y < 30.0f) continue;
      auto free_at = [&](hv::Vec2 q) {
        for (std::size_t j = 0; j < all.size(); ++j)
          if (j != i && !all[j].text && all[j].contains(q)) return false;  // labels cover too little to matter
        return true;
      };
      const hv::Vec2 c = (d.min + d.max) * 0.5f, r = (d.max - d.min) * 0.5f;
      int inside = 0, inside_matching = 0, corner = 0, corner_matching = 0;
      for (int gy = -9; gy <= 9; ++gy)
        for (int gx = -9; gx <= 9; ++gx) {
          const hv::Vec2 u(static_cast<float>(gx) / 9.5f, static_cast<float>(gy) / 9.5f);
          const float len = glm::length(u);
          const hv::Vec2 q = c + u * r;
          if ((len > 0.85f && len < 1.15f) || !free_at(q)) continue;
          const bool match = near(p.at(std::clamp(static_cast<int>(q.x), 0, p.width - 1), std::clamp(static_cast<int>(q.y), 0, p.height - 1)), d.color, 0.06f);
          if (len <= 0.85f) {
            ++inside;
            inside_matching += match ? 1 : 0;
          } else {
            ++corner;
            corner_matching += match ? 1 : 0;
          }
        }
      if (inside < 10 || corner < 4) continue;
      EXPECT_GE(inside_matching * 10, inside * 8) << "the circle " << d.path << " does not show its colour inside";
      EXPECT_LE(corner_matching * 10, corner) << "the circle " << d.path << " fills its corners: it is not round";
      ++checked;
    }
    return checked;
  }

  std::unique_ptr<hopvale::GameHost> host;
  std::unique_ptr<hv::Renderer> renderer;

private:
  void collect(const hv::GameObject& object, std::vector<Drawn>& out) {
    if (!object.active_in_hierarchy()) return;
    for (std::size_t i = 0; i < object.component_count(); ++i) {
      const auto* g = dynamic_cast<const hv::Graphic*>(&object.component(i));
      if (g == nullptr || !g->enabled() || g->color.w <= 0.0f) continue;
      hv::detail::ElementLayout layout;
      if (!hv::detail::element_layout(object, layout)) continue;
      Drawn d;
      d.graphic = g;
      d.path = hv::object_path(object);
      const float scale = layout.canvas->scale_factor();
      d.min = hv::Vec2(1e9f);
      d.max = hv::Vec2(-1e9f);
      for (hv::Vec2 corner : {layout.rect.min, layout.rect.max(), hv::Vec2(layout.rect.min.x, layout.rect.max().y),
                              hv::Vec2(layout.rect.max().x, layout.rect.min.y)}) {
        const hv::Vec2 s = layout.to_canvas.apply(corner) * scale;
        d.min = glm::min(d.min, s);
        d.max = glm::max(d.max, s);
      }
      d.color = g->color;
      if (const auto* text = dynamic_cast<const hv::Text*>(g)) {
        d.text = true;
        if (text->text().find_first_not_of(" \n") == std::string::npos) continue;
      } else if (const auto* image = dynamic_cast<const hv::Image*>(g)) {
        if (const auto* b = object.get_component<hv::Button>(); b != nullptr && b->enabled()) d.color *= b->current_color();
        d.plain = image->sprite.empty() && d.color.w >= 0.99f;
        if (image->type == hv::ImageType::filled && image->fill_amount() < 1.0f) {
          // A bar: only its filled part is its colour (an unrotated bar's screen box).
          const float a = image->fill_amount();
          if (image->fill_method == hv::FillMethod::horizontal) {
            if (image->fill_origin == 1) d.min.x = d.max.x - (d.max.x - d.min.x) * a;
            else d.max.x = d.min.x + (d.max.x - d.min.x) * a;
          } else if (image->fill_method == hv::FillMethod::vertical) {
            if (image->fill_origin == 1) d.min.y = d.max.y - (d.max.y - d.min.y) * a;
            else d.max.y = d.min.y + (d.max.y - d.min.y) * a;
          } else {
            d.plain = false;  // a radial sweep: not a rectangle
          }
        }
        d.circle = image->sprite == "circle" && d.color.w >= 0.99f && image->type == hv::ImageType::simple;
      }
      out.push_back(std::move(d));
    }
    for (const hv::Transform* child : object.transform().children()) collect(child->game_object(), out);
  }
};

}  // namespace window_test
