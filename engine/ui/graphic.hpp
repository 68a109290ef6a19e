#pragma once
// Base of the UI elements that draw (Image, Text): a colour, and whether pointer events stop at
// it. Pointer hits are tested against the element's rectangle (see rect_transform.hpp).

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace hv {

class Graphic : public Component {
public:
  Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};  ///< RGBA, each 0..1; alpha does not change hit testing.
  bool raycast_target = true;          ///< Whether pointer events stop here (and reach its handlers).

  /// A graphic joins its world's UiSystem while active and enabled (pointer hits test that list).
  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;
};

}  // namespace hv
