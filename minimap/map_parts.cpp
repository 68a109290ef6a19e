/*
 * Gives each map part its own RectTransform on demand: a getter keeps the found rectangle and
 * searches again while its reference is empty.
 */
#include "minimap/map_parts.hpp"

#include <cmath>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"

hv::RectTransform* InnerMap::InnerMapRect() {
  if (!innerMapRect) innerMapRect = game_object().get_component<hv::RectTransform>();
  return innerMapRect.get();
}

// A bottom-left corner of (-50, -40) gives 40, so a circle of this radius fits the shorter side.
float InnerMap::getMapRadius() {
  hv::RectTransform* rect = InnerMapRect();
  if (rect == nullptr) return 0.0f;
  const hv::Vec2 bottom_left = rect->local_corners()[0];
  const float x = std::fabs(bottom_left.x);
  const float y = std::fabs(bottom_left.y);
  return x < y ? x : y;
}

hv::RectTransform* MapArrow::ArrowRect() {
  if (!arrowRect) {
    arrowRect = game_object().get_component<hv::RectTransform>();
    // Later calls still retry the look-up, but m_reported limits the error to one log line per
    // arrow.
    if (!arrowRect && !m_reported) {
      m_reported = true;
      hv::log(hv::LogLevel::error,
              "MapArrow: the own RectTransform was not found; the arrow behaviour must sit on a UI image",
              game_object().name());
    }
  }
  return arrowRect.get();
}

void MapArrow::rotate(hv::Quat rotation) {
  if (hv::RectTransform* rect = ArrowRect()) rect->transform().set_rotation(rotation);
}

hv::RectTransform* MarkerGroup::MarkerGroupRect() {
  if (!markerGroupRect) markerGroupRect = game_object().get_component<hv::RectTransform>();
  return markerGroupRect.get();
}
