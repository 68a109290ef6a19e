/*
 * Turns touches on a stick or a button into writes to Input's virtual axes, buttons and keys. Each
 * control keeps the pointer that pressed it in m_pointer, with -1 for none, and ignores a release
 * by another pointer. The stick writes through write and the button through hold, and both go back
 * to rest on release or disable.
 */
#include "engine/ui/touch_controls.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/detail/layout.hpp"

namespace hv {
namespace {

constexpr char k_no_input[] = "ui: touch controls need an Input system in the world; they do nothing";

Input* input_of(const Component& c) {
  Input* input = c.world().find_system<Input>();
  if (input == nullptr && c.world().first_time(k_no_input)) log_warning(k_no_input);
  return input;
}

}  // namespace

// ---- TouchJoystick ----

void TouchJoystick::pointer_down(const PointerEvent& event) {
  if (!is_interactive()) return;
  m_pointer = event.pointer;
  pointer_drag(event);
}

void TouchJoystick::pointer_drag(const PointerEvent& event) {
  if (event.pointer != m_pointer) return;
  // Forgetting the pointer makes the rest of this touch's drags fail the test above, so the stick
  // stays at rest until a new press.
  if (!is_interactive()) {
    m_pointer = -1;
    write(Vec2(0.0f));
    return;
  }
  Vec2 local;
  detail::ElementLayout layout;
  if (!detail::screen_to_local(game_object(), event.screen_position, local, layout)) return;
  const Vec2 half = layout.rect.size * 0.5f;
  if (!(half.x > 0.0f && half.y > 0.0f)) return;
  // Each axis is scaled by its own half size: on a 200 by 100 rectangle, a touch 50 right of and
  // 25 above the centre gives (0.5, 0.5), and the knob goes to (50, 25).
  Vec2 offset = (local - layout.rect.center()) / half;
  const float length = glm::length(offset);
  if (length > 1.0f) offset /= length;
  write(offset);
  if (RectTransform* k = knob.get()) k->set_anchored_position(offset * half);
}

void TouchJoystick::pointer_up(const PointerEvent& event, bool) {
  if (event.pointer != m_pointer) return;
  m_pointer = -1;
  write(Vec2(0.0f));
}

void TouchJoystick::on_disable() {
  m_pointer = -1;
  if (m_value != Vec2(0.0f)) write(Vec2(0.0f));
}

void TouchJoystick::write(Vec2 value) {
  m_value = value;
  if (value == Vec2(0.0f))
    if (RectTransform* k = knob.get()) k->set_anchored_position(Vec2(0.0f));
  Input* input = input_of(*this);
  if (input == nullptr) return;
  if (!horizontal_axis.empty()) input->set_virtual_axis(horizontal_axis, value.x);
  if (!vertical_axis.empty()) input->set_virtual_axis(vertical_axis, value.y);
}

// ---- TouchButton ----

void TouchButton::pointer_down(const PointerEvent& event) {
  if (!is_interactive()) return;
  m_pointer = event.pointer;
  hold(true);
}

void TouchButton::pointer_up(const PointerEvent& event, bool) {
  if (event.pointer != m_pointer) return;
  m_pointer = -1;
  hold(false);
}

void TouchButton::on_disable() {
  m_pointer = -1;
  hold(false);
}

void TouchButton::hold(bool on) {
  // on_disable calls this even when nothing is held; the early return then leaves Input untouched.
  if (m_holding == on) return;
  m_holding = on;
  Input* input = input_of(*this);
  if (input == nullptr) return;
  if (!button.empty()) input->set_virtual_button(button, on);
  if (key != Key::none) input->set_virtual_key(key, on);
}

}  // namespace hv
