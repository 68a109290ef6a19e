#include "engine/ui/canvas.hpp"

#include <cmath>

#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/ui_system.hpp"

namespace hv {

float Canvas::scale_factor(Vec2 screen_size) const {
  if (!(reference_resolution.x > 0.0f && reference_resolution.y > 0.0f) || !(screen_size.x > 0.0f && screen_size.y > 0.0f))
    return 1.0f;
  // Matching in log space keeps a canvas exactly half-way between its width and height fits at 0.5.
  const float log_w = std::log2(screen_size.x / reference_resolution.x);
  const float log_h = std::log2(screen_size.y / reference_resolution.y);
  const float match = clamp01(match_width_or_height);
  return std::exp2(log_w + (log_h - log_w) * match);
}

Vec2 Canvas::screen() const {
  if (const UiSystem* ui = world().find_system<UiSystem>()) return ui->screen_size();
  return UiSystem::k_default_screen;
}

float Canvas::scale_factor() const { return scale_factor(screen()); }
Vec2 Canvas::size() const { return size(screen()); }

}  // namespace hv
