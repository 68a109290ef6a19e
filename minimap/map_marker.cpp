#include "minimap/map_marker.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/rect_transform.hpp"
#include "minimap/map_canvas_controller.hpp"
#include "minimap/map_parts.hpp"

void MapMarker::show() {
  if (hv::Image* image = markerImage.get()) image->game_object().set_active(true);
}

void MapMarker::hide() {
  if (hv::Image* image = markerImage.get()) image->game_object().set_active(false);
}

bool MapMarker::isVisible() const {
  const hv::Image* image = markerImage.get();
  return image != nullptr && image->game_object().active_self();
}

hv::Vec3 MapMarker::getPosition() const { return transform().position(); }

void MapMarker::setLocalPos(hv::Vec3 position) {
  if (hv::Image* image = markerImage.get()) image->transform().set_local_position(position);
}

void MapMarker::setOpacity(float opacity) {
  if (hv::Image* image = markerImage.get()) image->color = hv::Vec4(1.0f, 1.0f, 1.0f, opacity);
}

void MapMarker::start() {
  if (markerSprite.empty()) hv::log(hv::LogLevel::error, k_no_sprite, game_object().name());
  hv::GameObject& icon = world().create_object("Marker");
  icon.add_component<hv::RectTransform>();
  hv::Image& image = icon.add_component<hv::Image>();
  image.raycast_target = false;  // icons must not swallow taps meant for the controls under the map
  // Kept even when there is no map, so the icon goes with the marker instead of lingering as an
  // orphan root object.
  markerImage = &image;

  MapCanvasController* controller = MapCanvasController::Instance(world());
  if (controller == nullptr) {
    world().destroy(game_object());
    return;
  }
  ::MarkerGroup* group = controller->MarkerGroup();
  if (hv::RectTransform* group_rect = group != nullptr ? group->MarkerGroupRect() : nullptr)
    icon.transform().set_parent(&group_rect->transform(), true);
  image.sprite = markerSprite;
  icon.transform().set_local_position(hv::k_zero3);
  icon.transform().set_local_scale(hv::k_one3);
  if (auto* rect = icon.get_component<hv::RectTransform>()) rect->set_size({markerSize, markerSize});
  hide();
}

void MapMarker::late_update() {
  // After the updates, so the map has turned for this frame before the icon is set upright.
  if (MapCanvasController* controller = MapCanvasController::Instance(world())) controller->checkIn(*this);
  if (hv::Image* image = markerImage.get()) image->transform().set_rotation(hv::k_identity);
}

// A hidden marked object (a companion the level hides) must not leave its icon on the map; the next
// check-in after it is shown again puts the icon back.
void MapMarker::on_disable() { hide(); }

void MapMarker::on_destroy() { destroy_icon(); }

void MapMarker::destroy_icon() {
  if (hv::Image* image = markerImage.get()) world().destroy(image->game_object());
  markerImage.reset();
}

void MapMarker::describe(hv::Describer<MapMarker>& d) {
  d.field("markerSprite", &MapMarker::markerSprite);
  d.field("markerSize", &MapMarker::markerSize).at_least(0);
  d.field("isActive", &MapMarker::isActive);
}
