#include "actors/beaten.hpp"

#include <cstdint>

#include "actors/fighter.hpp"

namespace fight {

bool beaten(const hv::GameObject& foe) {
  if (!foe.active_in_hierarchy()) return true;
  // Each foe class by the first live behaviour of its kind, as a look-up by class finds it; its own
  // rule reads a missing bar as full. One pass over the components serves all four kinds.
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < foe.component_count(); ++i) {
    const hv::Component& c = foe.component(i);
    if (!c.alive()) continue;
    const auto* f = dynamic_cast<const actors::Fighter*>(&c);
    if (f == nullptr) continue;
    const actors::Kind kind = f->fighter_kind();
    if (kind != actors::Kind::melee_enemy && kind != actors::Kind::kitten && kind != actors::Kind::snake &&
        kind != actors::Kind::scorpion)
      continue;
    const std::uint32_t bit = 1u << static_cast<unsigned>(kind);
    if ((seen & bit) != 0) continue;
    seen |= bit;
    if (f->beaten_by_bar()) return true;
  }
  return false;
}

}  // namespace fight
