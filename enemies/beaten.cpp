/*
 * Decides whether a foe is out of the fight. An inactive object counts at once; otherwise each
 * enemy behaviour it carries is tested by its own bar and death threshold, and one spent bar is
 * enough.
 */
#include "enemies/beaten.hpp"

#include "enemies/enemy.hpp"
#include "enemies/kitten.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/scorpion.hpp"
#include "rabbit/health.hpp"

namespace fight {

bool beaten(const hv::GameObject& foe) {
  if (!foe.active_in_hierarchy()) return true;
  // A missing bar reads as full (health::fill_of), so only a bar that shows it counts.
  if (const auto* e = foe.get_component<Enemy>())
    if (health::at_or_below_double(health::fill_of(e->health_bar.get()), Enemy::k_death_fill)) return true;
  if (const auto* k = foe.get_component<kitten>())
    if (health::at_or_below_double(health::fill_of(k->health_bar.get()), kitten::k_death_fill)) return true;
  // Compared in single precision, unlike the other three, so a fill right at the limit follows
  // this type's own rule.
  if (const auto* s = foe.get_component<kitten_enemy>())
    if (health::at_or_below_single(health::fill_of(s->healthbar.get()), kitten_enemy::k_death_fill)) return true;
  if (const auto* s = foe.get_component<Scorpion>())
    if (health::at_or_below_double(health::fill_of(s->healthbar.get()), Scorpion::k_death_fill)) return true;
  return false;
}

}  // namespace fight
