/*
 * Sends each change of the value, whether from code, a loaded field or a drag, through store,
 * which cleans the number, updates the visuals and then lets its Fire argument decide whether
 * listeners are called. A pointer position becomes a value in drag_to, and normalized_value turns
 * the value back into the 0..1 share that fill and handle show.
 */
#include "engine/ui/slider.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.hpp"
#include "engine/ui/detail/layout.hpp"

namespace hv {

void Slider::set_value(float v) { store(v, Fire::always); }

void Slider::set_value_from_field(float v) { store(v, awoken() ? Fire::always : Fire::never); }

float Slider::normalized_value() const {
  const float span = max_value - min_value;
  return span > 0.0f ? clamp01((m_value - min_value) / span) : 0.0f;
}

void Slider::store(float v, Fire fire) {
  const float lo = min_value;
  // std::clamp is undefined when its low bound exceeds the high one, so an inverted range
  // collapses to min_value.
  const float hi = std::max(max_value, min_value);
  if (std::isnan(v)) v = lo;
  // Rounding comes before the clamp so that a fractional bound still holds: in a range of 0 to
  // 2.5, 2.5 rounds to 3 and is clamped back to 2.5.
  if (whole_numbers) v = std::round(v);
  v = std::clamp(v, lo, hi);
  const bool changed = v != m_value;
  m_value = v;
  refresh_visuals();
  if (fire == Fire::never || (fire == Fire::if_changed && !changed)) return;
  if (m_notifying) return;  // set again from inside the event: stored, no nested event

  struct Notifying {
    bool& flag;
    explicit Notifying(bool& f) : flag(f) { flag = true; }
    ~Notifying() { flag = false; }
  } guard(m_notifying);
  for (std::size_t i = 0; i < on_value_changed.size(); ++i) invoke(on_value_changed[i], v);
}

void Slider::refresh_visuals() {
  const float t = normalized_value();
  if (Image* image = fill.get()) image->set_fill_amount(t);
  if (RectTransform* h = handle.get()) {
    h->anchor_min.x = t;
    h->anchor_max.x = t;
  }
}

void Slider::awake() { refresh_visuals(); }

void Slider::pointer_down(const PointerEvent& event) {
  if (!is_interactive()) return;
  m_dragging = true;
  drag_to(event.screen_position);
}

void Slider::pointer_drag(const PointerEvent& event) {
  if (m_dragging && is_interactive()) drag_to(event.screen_position);
}

void Slider::drag_to(Vec2 screen_position) {
  Vec2 local;
  detail::ElementLayout layout;
  if (!detail::screen_to_local(game_object(), screen_position, local, layout) || !(layout.rect.size.x > 0.0f)) return;
  const float t = clamp01((local.x - layout.rect.min.x) / layout.rect.size.x);
  store(min_value + (max_value - min_value) * t, Fire::if_changed);
}

}  // namespace hv
