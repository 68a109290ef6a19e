#pragma once
// UI layout internals shared by the UI module's .cpp files.

#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"

namespace hv::detail {

/// A 2D affine map: p -> origin + x * p.x + y * p.y.
struct Affine2 {
  Vec2 x{1.0f, 0.0f};
  Vec2 y{0.0f, 1.0f};
  Vec2 origin{0.0f};

  Vec2 apply(Vec2 p) const { return origin + x * p.x + y * p.y; }
  Affine2 operator*(const Affine2& b) const { return {x * b.x.x + y * b.x.y, x * b.y.x + y * b.y.y, apply(b.origin)}; }
  /// False (and `out` untouched) when the map squashes the plane (a scale of 0).
  bool inverse(Affine2& out) const;
};

struct ElementLayout {
  Rect rect;           ///< In the element's own space.
  Affine2 to_canvas;   ///< Own space to canvas space.
  Canvas* canvas = nullptr;  ///< The root canvas.
};

/// Layout of any object under a canvas; false when it is under none (or nested absurdly deep).
bool element_layout(const GameObject& object, ElementLayout& out);

/// A screen point (pixels) in the object's own space, with its layout; false when the object is
/// under no canvas or squashed to nothing.
bool screen_to_local(const GameObject& object, Vec2 screen_point, Vec2& local, ElementLayout& layout);

}  // namespace hv::detail
