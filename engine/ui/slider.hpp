#pragma once
// A horizontal slider, left (min_value) to right (max_value).
// value-changed: every set_value by code fires on_value_changed synchronously, even when the
// value does not change; a drag fires only when it changes the value. Never re-entrant: a listener
// that sets the value again inside the event changes the value (and the fill and handle) but
// fires no nested event. Values set by a scene file while it loads, or copied into an
// instantiated template, fire nothing (the object has not woken yet).
// A binding of on_value_changed without an "arg" passes the new value to a method that takes a
// number; other methods get their usual default.

#include <vector>

#include "engine/ui/binding.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"

namespace hv {

class Slider : public Selectable {
public:
  float min_value = 0.0f;
  float max_value = 1.0f;     ///< [Limits: max_value >= min_value]
  bool whole_numbers = false;  ///< Values are rounded to whole numbers.
  std::vector<Binding> on_value_changed;
  Ref<Image> fill;             ///< Its fill amount shows the value (0 at min_value, 1 at max_value).
  Ref<RectTransform> handle;   ///< Its x anchors follow the value across the slider.

  float value() const { return m_value; }
  /// Clamps into [min_value, max_value] (NaN becomes min_value), rounds when whole_numbers,
  /// stores, then fires on_value_changed, even when the value is unchanged.
  void set_value(float v);
  /// The value as 0..1 of the range (0 when the range is empty).
  float normalized_value() const;
  void set_normalized_value(float t) { set_value(min_value + (max_value - min_value) * clamp01(t)); }

  void awake() override;
  void on_disable() override { m_dragging = false; }

  static void describe(Describer<Slider>& d) {
    d.inherit<Selectable>();
    d.field("min_value", &Slider::min_value);
    d.field("max_value", &Slider::max_value);
    d.field("whole_numbers", &Slider::whole_numbers);
    d.property("value", &Slider::value, &Slider::set_value_from_field);
    d.field("on_value_changed", &Slider::on_value_changed);
    d.field("fill", &Slider::fill);
    d.field("handle", &Slider::handle);
    d.method("set_value", &Slider::set_value);
    d.validate([](const Slider& s) {
      if (s.max_value >= s.min_value) return hv::Status();
      return hv::Status::failure("max_value must be at least min_value");
    });
  }

protected:
  void pointer_down(const PointerEvent& event) override;
  void pointer_drag(const PointerEvent& event) override;
  void pointer_up(const PointerEvent&, bool) override { m_dragging = false; }

private:
  enum class Fire { always, if_changed, never };
  void store(float v, Fire fire);
  void set_value_from_field(float v);
  void drag_to(Vec2 screen_position);
  void refresh_visuals();

  float m_value = 0.0f;
  bool m_notifying = false;
  bool m_dragging = false;
};

}  // namespace hv
