/*
 * Runs in two steps each frame: find the first pair whose text matches and whose goal is active,
 * then place and turn the arrow from the player's and that goal's positions. The index is reset
 * first, so current_goal() never reports an earlier frame's goal.
 */
#include "minimap/goal_arrow.hpp"

#include <cmath>

#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "minimap/map_canvas_controller.hpp"

void MapGoalArrow::late_update() {
  m_current = -1;
  const hv::Text* text = objective.get();
  MapCanvasController* map = MapCanvasController::Instance(world());
  const hv::GameObject* player = map != nullptr ? map->playerTransform.get() : nullptr;
  if (text != nullptr && player != nullptr) {
    // Entries without a partner in the other list are ignored.
    const std::size_t n = std::min(goal_texts.size(), goals.size());
    for (std::size_t i = 0; i < n; ++i) {
      const hv::GameObject* g = goals[i].get();
      if (g != nullptr && g->active_in_hierarchy() && goal_texts[i] == text->text()) {
        m_current = static_cast<int>(i);
        break;
      }
    }
  }
  hv::GameObject* a = arrow.get();
  if (a == nullptr) return;
  if (m_current < 0) {
    a->set_active(false);
    return;
  }
  // An index of 0 or more implies that player, map and this goal were found non-null above.
  const hv::Vec3 p = player->transform().position();
  const hv::Vec3 goal = goals[static_cast<std::size_t>(m_current)].get()->transform().position();
  // World x and z become map x and y; height is dropped.
  const hv::Vec3 v = hv::normalized_or_zero(hv::Vec3(goal.x - p.x, goal.z - p.z, 0.0f));
  float radius = 100.0f;
  if (InnerMap* inner = map->InnerMapComponent()) radius = inner->getMapRadius();
  // Directly above or below the goal there is no direction, so the arrow hides while m_current
  // keeps its index.
  a->set_active(v != hv::Vec3(0.0f));
  // Radius 100 and inset 14 put it 86 from the centre; the floor of 0 stops a larger inset from
  // flipping it to the opposite side.
  a->transform().set_local_position(v * std::max(radius - rim_inset, 0.0f));
  // Up on the map is the arrow's own up: turn it by the direction's angle from up, clockwise.
  const float degrees = std::atan2(v.x, v.y) * 180.0f / 3.14159265f;
  a->transform().set_local_rotation(hv::quat_from_euler(hv::Vec3(0.0f, 0.0f, -degrees)));
}

void MapGoalArrow::describe(hv::Describer<MapGoalArrow>& d) {
  d.field("objective", &MapGoalArrow::objective);
  d.field("goal_texts", &MapGoalArrow::goal_texts);
  d.field("goals", &MapGoalArrow::goals);
  d.field("arrow", &MapGoalArrow::arrow);
  d.field("rim_inset", &MapGoalArrow::rim_inset);
}
