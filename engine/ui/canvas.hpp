#pragma once
// A canvas: the root of a screen's UI. Its space is canvas units, origin at the bottom left,
// y up; it scales with the screen so that a layout made at the reference resolution keeps its
// proportions: scale = 2^lerp(log2(screen w / ref w), log2(screen h / ref h), match), so at
// 1920×1080 a 1280×720 canvas is 1.5 pixels per unit and still 1280×720 units.
// Higher sort_order canvases draw (and take pointer events) above lower ones; equal ones follow
// scene order. A Canvas below another canvas lays out as an ordinary element of the outer one.
//
// A world-space canvas (render_mode WorldSpace) is a flat panel in the 3D scene instead, as the
// common engines have it: its size is its own RectTransform's size_delta in canvas units (100 ×
// 100 without one), its scale factor is 1, and its object's transform places it: the pivot of
// its rectangle sits at the object's world position, canvas x and y run along the object's right
// and up, and the lossy scale turns units into metres (100 × 12 units at scale 0.01 is a
// 1 × 0.12 m bar). It is seen from the side the object's forward points away from, like a screen
// canvas from the camera. A billboard canvas takes the main camera's rotation in place of its own,
// so it always faces the view. The renderer draws world canvases after the opaque geometry,
// depth-tested against it; pointers never hit them (the UI system takes clicks from screen
// canvases only), so a bar over a creature's head never swallows a tap meant for the screen.

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

enum class CanvasRenderMode { screen_space_overlay, world_space };

template <>
struct EnumNames<CanvasRenderMode> {
  static constexpr std::pair<std::string_view, CanvasRenderMode> entries[] = {
      {"ScreenSpaceOverlay", CanvasRenderMode::screen_space_overlay}, {"WorldSpace", CanvasRenderMode::world_space}};
};

class Canvas : public Component {
public:
  static constexpr Vec2 k_default_world_size{100.0f, 100.0f};

  Vec2 reference_resolution{1280.0f, 720.0f};  ///< Pixels; screen canvases only. [Limits: both > 0]
  float match_width_or_height = 0.5f;          ///< 0 follows the width, 1 the height. [Limits: 0..1]
  int sort_order = 0;                          ///< Screen canvases only.
  CanvasRenderMode render_mode = CanvasRenderMode::screen_space_overlay;
  bool billboard = false;  ///< World space: face the main camera whatever the object's rotation.

  bool world_space() const { return render_mode == CanvasRenderMode::world_space; }
  /// Screen pixels per canvas unit on a screen of `screen_size` pixels (1 for a world canvas).
  float scale_factor(Vec2 screen_size) const;
  /// Canvas size in canvas units on that screen (a world canvas's own size on any screen).
  Vec2 size(Vec2 screen_size) const;
  /// The same on the UI system's screen (1280×720 when the world has no UiSystem).
  float scale_factor() const;
  Vec2 size() const;
  Vec2 screen_to_canvas(Vec2 screen_point) const { return screen_point / scale_factor(); }
  Vec2 canvas_to_screen(Vec2 canvas_point) const { return canvas_point * scale_factor(); }
  /// World space: canvas space (origin at the rectangle's bottom left) to world space, facing the
  /// given camera rotation when the canvas is a billboard.
  Mat4 canvas_to_world(Quat camera_rotation) const;

  /// A canvas joins its world's UiSystem while active and enabled (the renderer draws that list).
  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<Canvas>& d) {
    d.field("reference_resolution", &Canvas::reference_resolution);
    d.field("match_width_or_height", &Canvas::match_width_or_height).range(0, 1);
    d.field("sort_order", &Canvas::sort_order);
    d.field("render_mode", &Canvas::render_mode);
    d.field("billboard", &Canvas::billboard);
    d.validate([](const Canvas& c) {
      if (c.reference_resolution.x > 0.0f && c.reference_resolution.y > 0.0f) return hv::Status();
      return hv::Status::failure("reference_resolution must be greater than 0 on both axes");
    });
  }

private:
  Vec2 screen() const;
};

}  // namespace hv
