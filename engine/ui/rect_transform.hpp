#pragma once
// Layout of UI elements. Canvas space is in canvas units with its origin at the bottom left of
// the canvas and y up (see canvas.hpp for how it maps to screen pixels).
//
// An element's rectangle is placed in its parent's rectangle (the canvas's for an element right
// under it):
//   size      = parent size × (anchor_max − anchor_min) + size_delta
//   reference = the point of the parent's rectangle at anchor_min + (anchor_max − anchor_min) × pivot
//   the own pivot sits at reference + anchored_position,
// and the element's Transform then rotates it about the pivot by its rotation about the screen
// axis (z) and scales it by its local scale (x, y). anchored_position is the Transform's local
// x and y, so Transform::set_local_position and set_parent(…, keep_world_pose) move UI elements
// too, and local rotations compose down the hierarchy as they do in 3D.
// An object under a canvas without a RectTransform fills its parent (anchors 0..1, size_delta 0).

#include <array>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

class Canvas;

/// An axis-aligned rectangle: lower-left corner and size.
struct Rect {
  Vec2 min{0.0f};
  Vec2 size{0.0f};
  Vec2 max() const { return min + size; }
  Vec2 center() const { return min + size * 0.5f; }
  /// Edges included.
  bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
};

class RectTransform : public Component {
public:
  Vec2 anchor_min{0.5f, 0.5f};  ///< Fractions of the parent's rectangle, each 0..1.
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};         ///< Fraction of the own rectangle that is placed, rotated and scaled about.
  Vec2 size_delta{100.0f, 100.0f};  ///< Canvas units added to the anchors' span (the size itself when the anchors meet).

  /// Offset of the pivot from the anchors' reference point, canvas units (the Transform's local x, y).
  Vec2 anchored_position() const;
  void set_anchored_position(Vec2 position);
  /// Size in canvas units before the Transform's scale.
  Vec2 size() const;
  /// Sets size_delta so that the size becomes `size`.
  void set_size(Vec2 size);
  /// The rectangle in the element's own space (origin at the pivot, before rotation and scale).
  Rect rect() const;
  /// Corners in own space: bottom left, top left, top right, bottom right.
  std::array<Vec2, 4> local_corners() const;
  /// The same corners in canvas space, through every rotation and scale up the hierarchy.
  std::array<Vec2, 4> world_corners() const;
  /// Own space to canvas space and back (identity when the element is under no canvas).
  Vec2 local_to_canvas(Vec2 local_point) const;
  Vec2 canvas_to_local(Vec2 canvas_point) const;
  /// Whether a canvas point lies in the rectangle (edges included).
  bool contains(Vec2 canvas_point) const;
  /// The root canvas the element lies under, or null.
  Canvas* canvas() const;

  static void describe(Describer<RectTransform>& d) {
    d.field("anchor_min", &RectTransform::anchor_min);
    d.field("anchor_max", &RectTransform::anchor_max);
    d.field("pivot", &RectTransform::pivot);
    d.property("anchored_position", &RectTransform::anchored_position, &RectTransform::set_anchored_position);
    d.field("size_delta", &RectTransform::size_delta);
  }
};

}  // namespace hv
