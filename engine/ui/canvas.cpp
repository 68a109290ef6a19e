/*
 * Works out a canvas's scale, its size and, for a world canvas, its placement in the scene, and
 * enters the canvas in its world's UiSystem while it is enabled. The overloads without a screen
 * argument ask that UiSystem for the screen size on each call, so their results follow the screen
 * and nothing is cached.
 */
#include "engine/ui/canvas.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"

namespace hv {
namespace {

// A world canvas's rectangle is its own RectTransform's: as a root it has no parent to anchor in.
void world_rect(const Canvas& canvas, Vec2& size, Vec2& pivot) {
  size = Canvas::k_default_world_size;
  pivot = Vec2(0.5f);
  if (const RectTransform* r = canvas.game_object().get_component<RectTransform>()) {
    size = r->size_delta;
    pivot = r->pivot;
  }
}

}  // namespace

float Canvas::scale_factor(Vec2 screen_size) const {
  if (world_space()) return 1.0f;
  // Written as negated comparisons so that NaN sizes also end up at scale 1, before any division
  // or logarithm.
  if (!(reference_resolution.x > 0.0f && reference_resolution.y > 0.0f) || !(screen_size.x > 0.0f && screen_size.y > 0.0f))
    return 1.0f;
  // Matching in log space keeps a canvas exactly half-way between its width and height fits at 0.5.
  const float log_w = std::log2(screen_size.x / reference_resolution.x);
  const float log_h = std::log2(screen_size.y / reference_resolution.y);
  const float match = clamp01(match_width_or_height);
  // At match 0.5, a 2560×720 screen on a 1280×720 reference has logs 1 and 0, giving 2^0.5, about
  // 1.41.
  return std::exp2(log_w + (log_h - log_w) * match);
}

Vec2 Canvas::size(Vec2 screen_size) const {
  if (world_space()) {
    Vec2 size, pivot;
    world_rect(*this, size, pivot);
    return size;
  }
  return screen_size / scale_factor(screen_size);
}

Mat4 Canvas::canvas_to_world(Quat camera_rotation) const {
  Vec2 size, pivot;
  world_rect(*this, size, pivot);
  const Transform& t = transform();
  Mat4 m = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(billboard ? camera_rotation : t.rotation());
  m = glm::scale(m, t.lossy_scale());
  // Applied to a point first: it moves the pivot to the origin, so scale and rotation then act
  // about the pivot.
  return glm::translate(m, Vec3(-pivot * size, 0.0f));
}

Vec2 Canvas::screen() const {
  if (const UiSystem* ui = world().find_system<UiSystem>()) return ui->screen_size();
  return UiSystem::k_default_screen;
}

float Canvas::scale_factor() const { return scale_factor(screen()); }
Vec2 Canvas::size() const { return size(screen()); }

void Canvas::on_enable() {
  if (UiSystem* ui = world().find_system<UiSystem>()) ui->add(*this);
}

void Canvas::on_disable() {
  if (UiSystem* ui = world().find_system<UiSystem>()) ui->remove(*this);
}

void Canvas::on_marked_for_destroy() { on_disable(); }

}  // namespace hv
