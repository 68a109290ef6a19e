#include "actors/beaten.hpp"

#include "actors/fighter.hpp"

namespace fight {

bool beaten(const hv::GameObject& foe) {
  if (!foe.active_in_hierarchy()) return true;
  // Each foe class by the first behaviour of its kind; its own rule reads a missing bar as full.
  for (actors::Kind kind : {actors::Kind::melee_enemy, actors::Kind::kitten, actors::Kind::snake, actors::Kind::scorpion})
    if (const actors::Fighter* f = actors::fighter_of(foe, kind))
      if (f->beaten_by_bar()) return true;
  return false;
}

}  // namespace fight
