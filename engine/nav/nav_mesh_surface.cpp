/*
 * Copies the component's fields into build settings and, on awake, hands the component to the
 * world's navigation system, which finds or builds the mesh.
 */
#include "engine/nav/nav_mesh_surface.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_system.hpp"

namespace hv {

NavMeshSettings NavMeshSurface::settings() const {
  NavMeshSettings s;
  s.agent_radius = agent_radius;
  s.agent_height = agent_height;
  s.max_climb = max_climb;
  s.max_slope = max_slope;
  s.cell_size = cell_size;
  s.cell_height = cell_height;
  s.tile_size = tile_size;
  s.min_region_area = min_region_area;
  return s;
}

// The warning need not be final: a `NavSystem` created later looks for a surface in its
// constructor and calls `surface_awoke` itself.
void NavMeshSurface::awake() {
  if (NavSystem* nav = world().find_system<NavSystem>())
    nav->surface_awoke(*this);
  else
    log_warning("nav: no navigation system in this world; ", game_object().name(), " builds no mesh");
}

}  // namespace hv
