#include "engine/ui/button.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/ui_system.hpp"

namespace hv {
namespace {

void run(const std::vector<Binding>& bindings) {
  // By index: a bound call may add to the list; what it adds runs too.
  for (std::size_t i = 0; i < bindings.size(); ++i) invoke(bindings[i]);
}

}  // namespace

Vec4 Button::current_color() const {
  if (!interactable) return disabled_color;
  if (m_pressed) return pressed_color;
  if (m_focused) return focused_color;
  return m_hovered ? highlighted_color : normal_color;
}

bool Button::dispatch(ButtonEvent event) {
  // A release always ends the pressed look, so a button hidden while held does not stay down.
  if (event == ButtonEvent::release) m_pressed = false;
  if (!is_interactive()) return false;
  switch (event) {
    case ButtonEvent::press:
      m_pressed = true;
      run(on_press);
      break;
    case ButtonEvent::release: run(on_release); break;
    case ButtonEvent::click: run(on_click); break;
  }
  return true;
}

void Button::pointer_down(const PointerEvent&) { dispatch(ButtonEvent::press); }

void Button::pointer_up(const PointerEvent&, bool over_self) {
  if (!m_pressed) return;  // the press was refused (or another pointer already let go)
  dispatch(ButtonEvent::release);
  if (over_self) dispatch(ButtonEvent::click);
}

void Button::shortcut_down() {
  dispatch(ButtonEvent::press);
  dispatch(ButtonEvent::click);
}

void Button::shortcut_up() {
  if (m_pressed) dispatch(ButtonEvent::release);
}

void Button::on_enable() {
  if (UiSystem* ui = world().find_system<UiSystem>()) ui->add_button(*this);
}

void Button::on_disable() {
  m_pressed = false;
  m_hovered = false;
  m_focused = false;
  leave_ui();
}

void Button::on_marked_for_destroy() { leave_ui(); }

void Button::leave_ui() {
  if (UiSystem* ui = world().find_system<UiSystem>()) ui->remove_button(*this);
}

}  // namespace hv
