#pragma once
// A push button. A pointer press on it runs on_press, the release runs on_release, and a
// release over the button after a press on it runs on_click (after on_release). Each event runs
// its bound calls only while the button is active in the hierarchy, enabled and interactable,
// checked when the event is dispatched; all calls of an event run even if one hides the button.
// A shortcut key (desktop play) acts as a pointer on the button: key down presses and clicks,
// key up releases. The control protocol's click, press and release go through UiSystem.
// The mouse hovering over an interactable button (the topmost one under it, as for a press)
// gives it the highlighted tint until the mouse leaves it; touches never hover.

#include <vector>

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
  Vec4 normal_color{1.0f, 1.0f, 1.0f, 1.0f};
  Vec4 pressed_color{0.78f, 0.78f, 0.78f, 1.0f};
  /// Tint under the mouse; above 1 brightens (the drawn colour is clamped to 0..1).
  Vec4 highlighted_color{1.15f, 1.15f, 1.15f, 1.0f};
  Vec4 disabled_color{0.78f, 0.78f, 0.78f, 0.5f};

  /// Held down by a pointer, its shortcut or the protocol.
  bool pressed() const { return m_pressed; }
  /// Under the mouse (see UiSystem).
  bool hovered() const { return m_hovered; }
  /// The tint the renderer draws: disabled when not interactable, else pressed, highlighted or normal.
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
};

}  // namespace hv
