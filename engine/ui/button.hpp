#pragma once
// A push button. A pointer press on it runs on_press, the release runs on_release, and a
// release over the button after a press on it runs on_click (after on_release). Each event runs
// its bound calls only while the button is active in the hierarchy, enabled and interactable,
// checked when the event is dispatched; all calls of an event run even if one hides the button.
// A shortcut key (desktop play) acts as a pointer on the button: key down presses and clicks,
// key up releases; so do a second key (alt_shortcut) and up to two gamepad buttons (pad_shortcut,
// alt_pad_shortcut). A press that a button takes this way is consumed (input.hpp): it does not
// also act as that key's or pad button's virtual button in the same frame. The control protocol's
// click, press and release go through UiSystem.
//
// The mouse hovering over an interactable button (the topmost one under it, as for a press)
// gives it highlighted_color until the mouse leaves it; touches never hover.
// Gamepad navigation (UiSystem): the d-pad or the left stick moves a focus between the navigable
// buttons on show, and A clicks the focused one; a focused button draws in focused_color.
// Tints rank disabled, pressed, focused, hovered, normal: the first that holds is drawn.

#include <vector>

#include "engine/input/input.hpp"
#include "engine/input/key.hpp"
#include "engine/ui/binding.hpp"
#include "engine/ui/selectable.hpp"

namespace hv {

enum class ButtonEvent { press, release, click };

class Button : public Selectable {
public:
  std::vector<Binding> on_click;
  std::vector<Binding> on_press;
  std::vector<Binding> on_release;
  Key shortcut = Key::none;  ///< Key that clicks the button in desktop play; None for no key.
  Key alt_shortcut = Key::none;  ///< A second key that does the same.
  GamepadButton pad_shortcut = GamepadButton::count;  ///< Gamepad button that does the same; None for none.
  GamepadButton alt_pad_shortcut = GamepadButton::count;  ///< A second one (B as "back" beside Start).
  bool navigable = true;  ///< Takes the gamepad focus (menus); off for buttons the pad reaches by pad_shortcut.
  Vec4 focused_color{1.0f, 0.9f, 0.55f, 1.0f};  ///< Tint while it has the gamepad focus.
  Vec4 normal_color{1.0f, 1.0f, 1.0f, 1.0f};
  Vec4 pressed_color{0.78f, 0.78f, 0.78f, 1.0f};
  /// Tint under the mouse; above 1 brightens (the drawn colour is clamped to 0..1).
  Vec4 highlighted_color{1.15f, 1.15f, 1.15f, 1.0f};
  Vec4 disabled_color{0.78f, 0.78f, 0.78f, 0.5f};

  /// Held down by a pointer, its shortcut or the protocol.
  bool pressed() const { return m_pressed; }
  /// Under the mouse (see UiSystem).
  bool hovered() const { return m_hovered; }
  /// Whether it has the gamepad focus.
  bool focused() const { return m_focused; }
  /// The tint the renderer draws: disabled when not interactable, else pressed, focused, hovered or normal.
  Vec4 current_color() const;

  /// Runs the bound calls of `event` if the button is interactive now; false when it is not.
  bool dispatch(ButtonEvent event);

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<Button>& d) {
    d.inherit<Selectable>();
    d.field("on_click", &Button::on_click);
    d.field("on_press", &Button::on_press);
    d.field("on_release", &Button::on_release);
    d.field("shortcut", &Button::shortcut);
    d.field("alt_shortcut", &Button::alt_shortcut);
    d.field("pad_shortcut", &Button::pad_shortcut);
    d.field("alt_pad_shortcut", &Button::alt_pad_shortcut);
    d.field("navigable", &Button::navigable);
    d.field("focused_color", &Button::focused_color);
    d.field("normal_color", &Button::normal_color);
    d.field("pressed_color", &Button::pressed_color);
    d.field("highlighted_color", &Button::highlighted_color);
    d.field("disabled_color", &Button::disabled_color);
  }

protected:
  void pointer_down(const PointerEvent& event) override;
  void pointer_up(const PointerEvent& event, bool over_self) override;

private:
  friend class UiSystem;
  void shortcut_down();
  void shortcut_up();
  void leave_ui();

  bool m_pressed = false;
  bool m_hovered = false;
  bool m_focused = false;
};

}  // namespace hv
