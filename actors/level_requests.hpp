#pragma once
// What the actors may ask of the running level. The level flow above them implements it in its
// level-script and screen-controller behaviours, each answering for the whole scene, so the actors
// find it among the world's behaviours and never name the level flow.

#include "engine/core/world.hpp"

namespace actors {

class LevelRequests {
public:
  /// Loses the level: the fail screen opens unless the level's clear has begun (the first outcome wins).
  virtual void lose_level() = 0;
  /// The rabbit has reached the shelter: the objective moves from step 0 to step 1, a later step stays.
  virtual void shelter_reached() = 0;

protected:
  ~LevelRequests() = default;
};

/// Loses the running level; nothing in a scene without level flow.
inline void request_fail(hv::World& world) {
  if (auto* level = world.find_object_of_type<LevelRequests>()) level->lose_level();
}

/// Reports the shelter to the running level; nothing in a scene without level flow.
inline void report_shelter(hv::World& world) {
  if (auto* level = world.find_object_of_type<LevelRequests>()) level->shelter_reached();
}

}  // namespace actors
