#pragma once
// A pointer on the minimap's rim towards the next goal of the current objective. The scene pairs
// objective texts with goal objects (goal_texts[i] with goals[i]); while `objective` shows one of
// those texts exactly and its goal is active, the arrow (a UI element centred on the map, usually an
// arrow sprite pointing up) sits `rim_inset` inside the rim in the goal's direction from the player
// and points there; otherwise it is hidden. It uses the map's own frame (north up, or turned with
// the map when the map rotates, as a child of it), the player of the map's controller and the
// inner map's radius. Runs after the frame's updates.

#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/text.hpp"

class MapGoalArrow final : public hv::Behaviour {
public:
  hv::Ref<hv::Text> objective;              ///< The current objective's text.
  std::vector<std::string> goal_texts;      ///< Objective texts, compared exactly.
  std::vector<hv::Ref<hv::GameObject>> goals;  ///< The goal of each text.
  hv::Ref<hv::GameObject> arrow;            ///< The pointer (a child of the map).
  float rim_inset = 14.0f;                  ///< Map units inside the rim.

  void late_update() override;

  /// Index of the goal shown this frame, or -1.
  int current_goal() const { return m_current; }

  static void describe(hv::Describer<MapGoalArrow>& d);

private:
  int m_current = -1;
};
