/*
 * Enters the UI's concrete components into the shared ClassRegistry, pairing each type with a
 * string spelled like its class; Selectable, the common base of the interactive ones, gets no
 * entry of its own here.
 */
#include "engine/ui/register.hpp"

#include "engine/core/reflect.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/touch_controls.hpp"

namespace hv {

void register_ui_types() {
  auto& registry = ClassRegistry::instance();
  registry.add<Text>("Text");
  registry.add<Image>("Image");
  registry.add<RectTransform>("RectTransform");
  registry.add<Canvas>("Canvas");
  registry.add<Button>("Button");
  registry.add<Slider>("Slider");
  registry.add<TouchJoystick>("TouchJoystick");
  registry.add<TouchButton>("TouchButton");
}

}  // namespace hv
