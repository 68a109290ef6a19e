#pragma once
// On-screen controls for touch play. Each needs a raycast-target Image on its object (or a
// child) so a touch can land on it. They write Input's touch-control source during the UI's
// events, after this frame's sample, so behaviours read them from the next frame on, as they
// read any device input that arrives after a sample.

#include <string>

#include "engine/input/key.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"

namespace hv {

/// A virtual stick: a touch that lands on it and drags writes the offset from the rectangle's
/// centre, divided by half its size and kept within the unit circle, to the touch-control source
/// of two axes; letting go (or hiding the stick) writes 0.
class TouchJoystick : public Selectable {
public:
  std::string horizontal_axis = "Horizontal";
  std::string vertical_axis = "Vertical";
  Ref<RectTransform> knob;  ///< Moved to show the offset (optional).

  /// The value written last, each -1..1.
  Vec2 value() const { return m_value; }

  void on_disable() override;

  static void describe(Describer<TouchJoystick>& d) {
    d.inherit<Selectable>();
    d.field("horizontal_axis", &TouchJoystick::horizontal_axis);
    d.field("vertical_axis", &TouchJoystick::vertical_axis);
    d.field("knob", &TouchJoystick::knob);
  }

protected:
  void pointer_down(const PointerEvent& event) override;
  void pointer_drag(const PointerEvent& event) override;
  void pointer_up(const PointerEvent& event, bool over_self) override;

private:
  void write(Vec2 value);

  int m_pointer = -1;
  Vec2 m_value{0.0f};
};

/// Holds a virtual button (and/or key) of the input while a touch presses it.
class TouchButton : public Selectable {
public:
  std::string button = "Jump";  ///< Input button to hold; empty for none.
  Key key = Key::none;          ///< Key to hold as well; None for none.

  bool held() const { return m_holding; }

  void on_disable() override;

  static void describe(Describer<TouchButton>& d) {
    d.inherit<Selectable>();
    d.field("button", &TouchButton::button);
    d.field("key", &TouchButton::key);
  }

protected:
  void pointer_down(const PointerEvent& event) override;
  void pointer_up(const PointerEvent& event, bool over_self) override;

private:
  void hold(bool on);

  int m_pointer = -1;
  bool m_holding = false;
};

}  // namespace hv
