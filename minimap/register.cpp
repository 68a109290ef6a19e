/*
 * Binds each minimap behaviour to the string the class registry knows it by; that string is
 * separate from the C++ name, so renaming a class leaves it unchanged.
 */
#include "minimap/register.hpp"

#include "engine/core/reflect.hpp"
#include "minimap/goal_arrow.hpp"
#include "minimap/map_canvas_controller.hpp"
#include "minimap/map_marker.hpp"
#include "minimap/map_parts.hpp"

void register_minimap_types() {
  auto& registry = hv::ClassRegistry::instance();
  registry.add<MapCanvasController>("MapCanvasController");
  registry.add<MapMarker>("MapMarker");
  registry.add<InnerMap>("InnerMap");
  registry.add<MapArrow>("MapArrow");
  registry.add<MarkerGroup>("MarkerGroup");
  registry.add<MapGoalArrow>("MapGoalArrow");
}
