/*
 * Enters both navigation component types into the shared class registry, each under the string
 * name given with it.
 */
#include "engine/nav/register.hpp"

#include "engine/core/reflect.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/nav/nav_mesh_surface.hpp"

namespace hv {

void register_nav_types() {
  auto& registry = ClassRegistry::instance();
  registry.add<NavMeshSurface>("NavMeshSurface");
  registry.add<NavMeshAgent>("NavMeshAgent");
}

}  // namespace hv
