#pragma once
// A canvas: the root of a screen's UI. Its space is canvas units, origin at the bottom left,
// y up; it scales with the screen so that a layout made at the reference resolution keeps its
// proportions: scale = 2^lerp(log2(screen w / ref w), log2(screen h / ref h), match), so at
// 1920×1080 a 1280×720 canvas is 1.5 pixels per unit and still 1280×720 units.
// Higher sort_order canvases draw (and take pointer events) above lower ones; equal ones follow
// scene order. A Canvas below another canvas lays out as an ordinary element of the outer one.

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

class Canvas : public Component {
public:
  Vec2 reference_resolution{1280.0f, 720.0f};  ///< Pixels. [Limits: both > 0]
  float match_width_or_height = 0.5f;          ///< 0 follows the width, 1 the height. [Limits: 0..1]
  int sort_order = 0;

  /// Screen pixels per canvas unit on a screen of `screen_size` pixels.
  float scale_factor(Vec2 screen_size) const;
  /// Canvas size in canvas units on that screen.
  Vec2 size(Vec2 screen_size) const { return screen_size / scale_factor(screen_size); }
  /// The same on the UI system's screen (1280×720 when the world has no UiSystem).
  float scale_factor() const;
  Vec2 size() const;
  Vec2 screen_to_canvas(Vec2 screen_point) const { return screen_point / scale_factor(); }
  Vec2 canvas_to_screen(Vec2 canvas_point) const { return canvas_point * scale_factor(); }

  static void describe(Describer<Canvas>& d) {
    d.field("reference_resolution", &Canvas::reference_resolution);
    d.field("match_width_or_height", &Canvas::match_width_or_height).range(0, 1);
    d.field("sort_order", &Canvas::sort_order);
    d.validate([](const Canvas& c, std::string& error) {
      if (c.reference_resolution.x > 0.0f && c.reference_resolution.y > 0.0f) return true;
      error = "reference_resolution must be greater than 0 on both axes";
      return false;
    });
  }

private:
  Vec2 screen() const;
};

}  // namespace hv
