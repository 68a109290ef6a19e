#pragma once
// Base of the UI elements that take pointer events (Button, Slider, the touch controls).
// A pointer press goes to the first Selectable on the topmost hit graphic's object or its
// parents; that element then gets the pointer's drags and its release, wherever the pointer goes.

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

struct PointerEvent {
  int pointer = 0;          ///< 0 is the mouse, 1 + i the touch in slot i.
  Vec2 screen_position{0};  ///< Pixels, origin at the bottom left, y up.
};

class Selectable : public Component {
public:
  bool interactable = true;

  /// Active in the hierarchy, enabled and interactable: checked at every event.
  bool is_interactive() const { return interactable && is_active_and_enabled(); }

  static void describe(Describer<Selectable>& d) { d.field("interactable", &Selectable::interactable); }

protected:
  friend class UiSystem;
  virtual void pointer_down(const PointerEvent&) {}
  /// Every frame the pointer stays down after pressing this element.
  virtual void pointer_drag(const PointerEvent&) {}
  /// `over_self`: the release happened over this element.
  virtual void pointer_up(const PointerEvent&, bool /*over_self*/) {}
};

}  // namespace hv
