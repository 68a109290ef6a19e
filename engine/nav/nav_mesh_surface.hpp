#pragma once
// The navigation mesh of a scene: placed once, it says which agent the mesh is made for and where
// its baked file lies. When it awakes (on scene load) the navigation system gathers the surfaces of
// the active navigation-static colliders, loads the baked file if it was made from the same
// geometry and settings, and otherwise builds the mesh (with a warning when a stale or damaged file
// was there; `hopvale --bake-nav` writes a fresh one).

#include <string>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/nav/nav_settings.hpp"

namespace hv {

class NavMeshSurface final : public Component {
public:
  float agent_radius = NavMeshSettings{}.agent_radius;
  float agent_height = NavMeshSettings{}.agent_height;
  float max_climb = NavMeshSettings{}.max_climb;
  float max_slope = NavMeshSettings{}.max_slope;
  float cell_size = NavMeshSettings{}.cell_size;
  float cell_height = NavMeshSettings{}.cell_height;
  int tile_size = NavMeshSettings{}.tile_size;
  float min_region_area = NavMeshSettings{}.min_region_area;
  /// Baked mesh, relative to the scene directory (NavSystem::set_scene_directory); empty: always build.
  std::string baked_file;

  NavMeshSettings settings() const;

  void awake() override;

  static void describe(Describer<NavMeshSurface>& d) {
    d.field("agent_radius", &NavMeshSurface::agent_radius).positive();
    d.field("agent_height", &NavMeshSurface::agent_height).positive();
    d.field("max_climb", &NavMeshSurface::max_climb).at_least(0);
    d.field("max_slope", &NavMeshSurface::max_slope).range(0, 89.9);
    d.field("cell_size", &NavMeshSurface::cell_size).at_least(0.01);
    d.field("cell_height", &NavMeshSurface::cell_height).at_least(0.01);
    d.field("tile_size", &NavMeshSurface::tile_size).range(0, 2048);
    d.field("min_region_area", &NavMeshSurface::min_region_area).at_least(0);
    d.field("baked_file", &NavMeshSurface::baked_file);
    d.validate([](const NavMeshSurface& s) {
      std::string why = check_settings(s.settings());
      return why.empty() ? Status() : Status::failure(std::move(why));
    });
  }
};

}  // namespace hv
