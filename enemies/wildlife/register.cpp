/*
 * Adds the wildlife behaviour classes to the shared class registry, each under a string equal to
 * its C++ class name, so they can be found by name.
 */
#include "enemies/wildlife/register.hpp"

#include "enemies/wildlife/ant.hpp"
#include "enemies/wildlife/critter.hpp"
#include "enemies/wildlife/patrol.hpp"
#include "enemies/wildlife/patrol_behavior.hpp"
#include "engine/core/reflect.hpp"

void register_wildlife_types() {
  auto& registry = hv::ClassRegistry::instance();
  registry.add<PatrolBehavior>("PatrolBehavior");
  registry.add<Patrol>("Patrol");
  registry.add<EnAn_critterBehavior>("EnAn_critterBehavior");
  registry.add<Ant>("Ant");
}
