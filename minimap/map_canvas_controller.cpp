/*
 * Keeps a player-centred map: update() turns either the map or its arrow with the player's yaw,
 * and checkIn() hides, shows, places and fades one marker per call from its ground distance to the
 * player. Both rely on resolve_parts(), which looks up the child parts once, on waking or at first
 * use, whichever comes first. Other code reaches the controller through Instance(), which accepts
 * exactly one per world.
 */
#include "minimap/map_canvas_controller.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.hpp"
#include "minimap/map_marker.hpp"

MapCanvasController* MapCanvasController::Instance(hv::World& world) {
  if (MapCanvasController* cached = world.single_instance<MapCanvasController>()) return cached;
  // Reused between calls, so an unresolved map does not allocate on every read.
  static thread_local std::vector<MapCanvasController*> found;
  world.find_objects_of_type(found, true);
  if (found.empty()) {
    hv::log(hv::LogLevel::error, k_no_controller);
    return nullptr;
  }
  if (found.size() > 1) {
    hv::log(hv::LogLevel::error, k_several_controllers);
    return nullptr;
  }
  // Only a unique find is remembered; with none or several, each call searches and logs again.
  world.set_single_instance(found.front());
  return found.front();
}

InnerMap* MapCanvasController::InnerMapComponent() {
  resolve_parts();
  return innerMap.get();
}

::MarkerGroup* MapCanvasController::MarkerGroup() {
  resolve_parts();
  return markerGroup.get();
}

void MapCanvasController::awake() { resolve_parts(); }

void MapCanvasController::resolve_parts() {
  if (m_resolved) return;
  // Set before the lookups, so a missing part is logged once and not searched for every frame. A
  // part added later is therefore not picked up, and innerMapRadius keeps the value read here.
  m_resolved = true;
  const std::string_view context = game_object().name();
  if (!playerTransform) hv::log(hv::LogLevel::error, k_no_player, context);
  mapRect = game_object().get_component<hv::RectTransform>();
  // Parts may be hidden when the map wakes; they are still its parts.
  innerMap = game_object().get_component_in_children<InnerMap>(true);
  if (!innerMap) hv::log(hv::LogLevel::error, k_no_inner_map, context);
  mapArrow = game_object().get_component_in_children<MapArrow>(true);
  if (!mapArrow) hv::log(hv::LogLevel::error, k_no_arrow, context);
  markerGroup = game_object().get_component_in_children<::MarkerGroup>(true);
  if (!markerGroup) hv::log(hv::LogLevel::error, k_no_marker_group, context);
  if (InnerMap* inner = innerMap.get()) innerMapRadius = inner->getMapRadius();
}

void MapCanvasController::update() {
  hv::GameObject* player = playerTransform.get();
  if (player == nullptr) return;
  resolve_parts();
  const float yaw = player->transform().euler_angles().y;
  if (rotateMap) {
    // With a yaw of 90 the map turns a quarter counterclockwise and the arrow stays upright; on a
    // fixed map the arrow turns a quarter clockwise instead.
    if (hv::RectTransform* rect = mapRect.get()) rect->transform().set_rotation(hv::quat_from_euler({0.0f, 0.0f, yaw}));
    if (MapArrow* arrow = mapArrow.get()) arrow->rotate(hv::k_identity);
  } else if (MapArrow* arrow = mapArrow.get()) {
    arrow->rotate(hv::quat_from_euler({0.0f, 0.0f, -yaw}));
  }
}

// Ground distance only: offsets of 3 in x and 4 in z give 5 whatever the height. Without a player
// it is 0, which reads the same as standing on the spot.
float MapCanvasController::distanceToPlayer(hv::Vec3 position) const {
  const hv::GameObject* player = playerTransform.get();
  if (player == nullptr) return 0.0f;
  const hv::Vec3 p = player->transform().position();
  return std::hypot(position.x - p.x, position.z - p.z);
}

// Sorts the marker into one of three bands: within the radar it is placed to scale, between radar
// and maximum it sits on the rim, beyond that it is hidden. Without a player the marker is left as
// it was.
void MapCanvasController::checkIn(MapMarker& marker) {
  const hv::GameObject* player = playerTransform.get();
  if (player == nullptr) return;
  resolve_parts();
  if (!marker.isActive) {
    if (marker.isVisible()) marker.hide();
    return;
  }
  // Both distances take the same factor, so changing scale zooms the map and keeps the width of
  // the rim band in proportion.
  const float radar = radarDistance * scale;
  const float max_radar = maxRadarDistance * scale;
  // A radar of no size would put every icon at 0/0; the scene check keeps both factors positive,
  // this keeps a value set at run time from doing so.
  if (!(radar > 0.0f)) {
    if (marker.isVisible()) marker.hide();
    return;
  }
  const hv::Vec3 position = marker.getPosition();
  const float distance = distanceToPlayer(position);
  float opacity = 1.0f;
  float shown_distance = distance;
  if (distance <= radar) {
    shown_distance = distance;
  } else if (hideOutOfRadius) {
    if (marker.isVisible()) marker.hide();
    return;
  } else if (distance <= max_radar) {
    shown_distance = radar;  // pinned to the rim
    // Fades linearly across the band: with radar 10 and maximum 20, distance 15 gives 0.5, and 20
    // gives 0 raised to minimalOpacity. The divisor is positive, since this branch needs radar <
    // distance <= max_radar.
    if (useOpacity) opacity = std::max(1.0f - (distance - radar) / (max_radar - radar), minimalOpacity);
  } else {
    if (marker.isVisible()) marker.hide();
    return;
  }
  if (!marker.isVisible()) marker.show();
  const hv::Vec3 p = player->transform().position();
  // A marker right at the player has a zero direction and lands on the centre. With radar 10, map
  // radius 100 and icon size 20, distance 5 gives 0.5 * 90 = 45 units out, and the rim is at 90.
  const hv::Vec3 direction = hv::normalized_or_zero({position.x - p.x, position.z - p.z, 0.0f});
  // Half an icon inside the rim, so an icon on the rim is drawn whole.
  marker.setLocalPos(direction * (shown_distance / radar) * (innerMapRadius - marker.markerSize / 2.0f));
  marker.setOpacity(opacity);
}

void MapCanvasController::describe(hv::Describer<MapCanvasController>& d) {
  d.field("playerTransform", &MapCanvasController::playerTransform);
  d.field("radarDistance", &MapCanvasController::radarDistance).positive();
  d.field("hideOutOfRadius", &MapCanvasController::hideOutOfRadius);
  d.field("useOpacity", &MapCanvasController::useOpacity);
  // A maximum below radarDistance is accepted; the rim band is then empty and markers vanish at
  // the radar's edge.
  d.field("maxRadarDistance", &MapCanvasController::maxRadarDistance).at_least(0);
  d.field("rotateMap", &MapCanvasController::rotateMap);
  d.field("scale", &MapCanvasController::scale).positive();
  d.field("minimalOpacity", &MapCanvasController::minimalOpacity).range(0, 1);
}
