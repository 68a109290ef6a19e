/*
 * Lays out UI elements by walking from an object up to its root canvas and back down, deriving
 * each rectangle from its parent's and composing the map from own space to canvas space. The
 * RectTransform queries go through this walk on each call and store no result, so changes to
 * anchors, transforms or the screen show at once, at the cost of a walk per query.
 */
#include "engine/ui/rect_transform.hpp"

#include <cmath>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/detail/layout.hpp"

namespace hv {
namespace detail {
namespace {

constexpr int k_max_depth = 64;

// Own space to parent space: to the pivot's place, then the Transform's turn about the screen
// axis and its scale. Only the turn about z shows on a flat canvas; it is read from where the
// rotation sends the x axis, so any quaternion gives a sane angle.
Affine2 local_to_parent(const Transform& t, Vec2 pivot_position) {
  const Vec3 turned = t.local_rotation() * k_right;
  float c = 1.0f, s = 0.0f;
  const float planar = std::sqrt(turned.x * turned.x + turned.y * turned.y);
  // A quarter turn about y sends the x axis straight along z, leaving no planar direction to
  // divide by; the angle then stays 0.
  if (planar > k_min_length) {
    c = turned.x / planar;
    s = turned.y / planar;
  }
  const Vec3 scale = t.local_scale();
  return {Vec2(c, s) * scale.x, Vec2(-s, c) * scale.y, pivot_position};
}

}  // namespace

bool Affine2::inverse(Affine2& out) const {
  const float det = x.x * y.y - y.x * x.y;
  // Near-zero and NaN determinants are both refused. A scale of 1e-7 on both axes gives 1e-14 and
  // counts as squashed.
  if (!(std::fabs(det) > 1e-12f)) return false;
  Affine2 inv{Vec2(y.y, -x.y) / det, Vec2(-y.x, x.x) / det, Vec2(0.0f)};
  // Chosen so that the inverse sends the forward map's origin back to (0, 0).
  inv.origin = -(inv.x * origin.x + inv.y * origin.y);
  out = inv;
  return true;
}

bool element_layout(const GameObject& object, ElementLayout& out) {
  // The chain from the object up to its root canvas, walked back down.
  const Transform* chain[k_max_depth];
  int depth = 0;
  int canvas_at = -1;
  Canvas* canvas = nullptr;
  // Goes on past the first canvas found, so the outermost one wins and nested canvases are laid
  // out as elements. Objects above the canvas count towards the depth limit too.
  for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
    if (depth == k_max_depth) return false;
    chain[depth] = t;
    if (Canvas* c = t->game_object().get_component<Canvas>()) {
      canvas = c;
      canvas_at = depth;
    }
    ++depth;
  }
  if (canvas == nullptr) return false;

  const Vec2 canvas_size = canvas->size();
  // The canvas's own space has its origin at the centre, and the map's half-size shift puts the
  // bottom left at (0, 0) in canvas space. For the canvas object itself the loop below does not
  // run and this is the result.
  Rect rect{-canvas_size * 0.5f, canvas_size};
  Affine2 to_canvas{Vec2(1.0f, 0.0f), Vec2(0.0f, 1.0f), canvas_size * 0.5f};
  for (int i = canvas_at - 1; i >= 0; --i) {
    const Transform& t = *chain[i];
    Vec2 anchor_min(0.0f), anchor_max(1.0f), pivot(0.5f), size_delta(0.0f);
    if (const RectTransform* r = t.game_object().get_component<RectTransform>()) {
      anchor_min = r->anchor_min;
      anchor_max = r->anchor_max;
      pivot = r->pivot;
      size_delta = r->size_delta;
    }
    // In a 1280×720 canvas, anchors (0, 0) to (1, 0), pivot (0.5, 0) and size_delta (0, 80) give
    // span (1, 0), size 1280×80 and reference (0, -360), the middle of the bottom edge.
    const Vec2 span = anchor_max - anchor_min;
    const Vec2 size = rect.size * span + size_delta;
    const Vec2 reference = rect.min + rect.size * (anchor_min + span * pivot);
    const Vec3 local = t.local_position();
    // The parent's map stays on the left so that the element's own turn and scale apply first.
    // `rect` is replaced only afterwards, since the reference is measured in the parent's
    // rectangle.
    to_canvas = to_canvas * local_to_parent(t, reference + Vec2(local.x, local.y));
    rect = Rect{-pivot * size, size};
  }
  out.rect = rect;
  out.to_canvas = to_canvas;
  out.canvas = canvas;
  return true;
}

bool screen_to_local(const GameObject& object, Vec2 screen_point, Vec2& local, ElementLayout& layout) {
  Affine2 inverse;
  if (!element_layout(object, layout) || !layout.to_canvas.inverse(inverse)) return false;
  local = inverse.apply(layout.canvas->screen_to_canvas(screen_point));
  return true;
}

}  // namespace detail

Vec2 RectTransform::anchored_position() const {
  const Vec3 p = transform().local_position();
  return {p.x, p.y};
}

void RectTransform::set_anchored_position(Vec2 position) {
  const Vec3 p = transform().local_position();
  transform().set_local_position(Vec3(position, p.z));
}

Vec2 RectTransform::size() const { return rect().size; }

void RectTransform::set_size(Vec2 size) {
  const Vec2 current = rect().size;
  // Adding the difference leaves the anchors' share alone: stretched over 1280 with size_delta -40
  // the width is 1240, and asking for 1000 makes size_delta -280.
  size_delta += size - current;
}

Rect RectTransform::rect() const {
  detail::ElementLayout layout;
  if (detail::element_layout(game_object(), layout)) return layout.rect;
  // Under no canvas: the anchors' span counts as nothing.
  return Rect{-pivot * size_delta, size_delta};
}

std::array<Vec2, 4> RectTransform::local_corners() const {
  const Rect r = rect();
  return {r.min, Vec2(r.min.x, r.max().y), r.max(), Vec2(r.max().x, r.min.y)};
}

std::array<Vec2, 4> RectTransform::world_corners() const {
  detail::ElementLayout layout;
  if (!detail::element_layout(game_object(), layout)) return local_corners();
  const Rect r = layout.rect;
  return {layout.to_canvas.apply(r.min), layout.to_canvas.apply(Vec2(r.min.x, r.max().y)), layout.to_canvas.apply(r.max()),
          layout.to_canvas.apply(Vec2(r.max().x, r.min.y))};
}

Vec2 RectTransform::local_to_canvas(Vec2 local_point) const {
  detail::ElementLayout layout;
  if (!detail::element_layout(game_object(), layout)) return local_point;
  return layout.to_canvas.apply(local_point);
}

Vec2 RectTransform::canvas_to_local(Vec2 canvas_point) const {
  detail::ElementLayout layout;
  detail::Affine2 inverse;
  // A squashed element has no way back from canvas space, so the point is returned unchanged here
  // too.
  if (!detail::element_layout(game_object(), layout) || !layout.to_canvas.inverse(inverse)) return canvas_point;
  return inverse.apply(canvas_point);
}

bool RectTransform::contains(Vec2 canvas_point) const {
  detail::ElementLayout layout;
  detail::Affine2 inverse;
  if (!detail::element_layout(game_object(), layout) || !layout.to_canvas.inverse(inverse)) return false;
  // Tested in own space, where the rectangle is axis-aligned however the element is turned.
  return layout.rect.contains(inverse.apply(canvas_point));
}

Canvas* RectTransform::canvas() const {
  detail::ElementLayout layout;
  return detail::element_layout(game_object(), layout) ? layout.canvas : nullptr;
}

}  // namespace hv
