/*
 * Walks the components in index order and cross-casts each live one to Fighter, skipping those of
 * another kind.
 */
#include "actors/fighter.hpp"

namespace actors {

Fighter* fighter_of(const hv::GameObject& object, Kind kind) {
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    hv::Component& c = object.component(i);
    if (!c.alive()) continue;
    if (auto* f = dynamic_cast<Fighter*>(&c); f != nullptr && f->fighter_kind() == kind) return f;
  }
  return nullptr;
}

}  // namespace actors
