/*
 * Adds the four enemy behaviours to the shared class registry, each under a string that matches
 * its class name exactly.
 */
#include "enemies/register.hpp"

#include "engine/core/reflect.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/scorpion.hpp"

void register_enemies_types() {
  auto& registry = hv::ClassRegistry::instance();
  registry.add<Enemy>("Enemy");
  registry.add<kitten>("kitten");
  registry.add<kitten_enemy>("kitten_enemy");
  registry.add<Scorpion>("Scorpion");
}
