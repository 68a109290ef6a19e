#pragma once
// The navigation of one World: the scene's navigation mesh and the crowd of agents on it.
//
// - The mesh comes from the scene's NavMeshSurface (loaded or built when it awakes), or is set
//   directly (set_mesh, build) by tests and tools. A new mesh places every enabled agent again.
// - Step 7 (on_animate): agents whose position code wrote since the last frame are warped, field
//   changes reach the crowd, the crowd moves by the frame time, then each agent writes its
//   object's position (and turns it towards its motion).
// - A destination set on a placed agent is put on the mesh at once and planned at the next update
//   (before the crowd moves), once however often it was set; a read that needs the path plans it on
//   the spot (settle_plan). Warps, re-placements and re-plans on the way plan at once.
// - Paths are the system's own: each agent follows a Detour path corridor that the system plans,
//   shortens and steers along (towards the next corner, turns anticipated, slowing within two radii
//   of the end), handing the crowd a velocity each frame. The crowd avoids, integrates and keeps
//   agents on the surface, and is reached only through its public calls (add, remove, parameters,
//   velocity and reset requests, update); a warp re-adds the agent, and a stop on arrival or the
//   momentum kept through a warp is set by one update at an unlimited acceleration.
// - Game thread only. Steady frames allocate nothing.
//
// One NavSystem per World; it attaches itself on construction and adopts the agents already
// enabled. It must be destroyed before its World (tests declare it after the World).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_geometry.hpp"
#include "engine/nav/nav_mesh.hpp"

namespace hv {

class NavMeshAgent;
class NavMeshSurface;

struct NavSystemSettings {
  /// Agents the crowd holds before it grows (doubling, which costs one re-placement of every agent).
  int max_agents = 1024;
  /// Widest agent the crowd's neighbour grid is tuned for, units; wider ones still work.
  float max_agent_radius = 2.0f;
};

/// Where the scene's static geometry comes from; the default reads the navigation-static colliders.
using NavGeometrySource = std::function<void(const World& world, NavGeometry& out)>;

/// Appends the surfaces of the colliders marked navigation_static that are (or, during a scene load,
/// are about to be) enabled on active objects, in scene order; boxes, spheres and capsules as solids.
void collect_navigation_geometry(const World& world, NavGeometry& out);

class NavSystem final : public System {
public:
  explicit NavSystem(World& world, NavSystemSettings settings = {});
  ~NavSystem() override;
  NavSystem(const NavSystem&) = delete;
  NavSystem& operator=(const NavSystem&) = delete;

  World& world() const { return m_world; }

  /// The folder NavMeshSurface::baked_file is relative to (the scenes folder).
  void set_scene_directory(std::filesystem::path directory) { m_scene_directory = std::move(directory); }
  const std::filesystem::path& scene_directory() const { return m_scene_directory; }
  /// Replaces where scene geometry comes from (tests, tools); null goes back to the colliders.
  void set_geometry_source(NavGeometrySource source);

  /// The mesh agents walk on, or null.
  const NavMesh* mesh() const { return m_mesh.get(); }
  /// Makes `mesh` (may be null) the one agents walk on; every enabled agent is placed again.
  void set_mesh(std::unique_ptr<NavMesh> mesh);
  /// Builds a mesh from triangles and makes it current; on failure the old mesh stays.
  Status build(const NavGeometry& geometry, const NavMeshSettings& settings);

  /// Gathers the scene's geometry for its NavMeshSurface, then loads the baked file when it matches
  /// or builds (and logs why). Called when the surface awakes; call again after moving static colliders.
  void refresh_scene_mesh();
  /// Appends the scene's static geometry from the geometry source.
  void collect_scene_geometry(NavGeometry& out) const;
  /// Path the scene surface's baked file resolves to; empty without a surface or file name.
  std::filesystem::path baked_path() const;

  /// Agents the crowd holds now (it grows past this on demand).
  int agent_capacity() const;

  void on_animate(float dt) override;
  void on_scene_unloaded() override;

  struct Impl;

private:
  friend class NavMeshAgent;
  friend class NavMeshSurface;

  void attach(NavMeshAgent& agent);
  void detach(NavMeshAgent& agent);
  void surface_awoke(NavMeshSurface& surface);
  bool request_destination(NavMeshAgent& agent, Vec3 target);
  void settle_plan(NavMeshAgent& agent);
  void warp(NavMeshAgent& agent, Vec3 position);
  void reset_path(NavMeshAgent& agent);
  float remaining_distance(const NavMeshAgent& agent) const;
  void rebuild_crowd(int capacity);
  bool place(NavMeshAgent& agent, Vec3 position, bool keep_velocity);
  int add_to_crowd(NavMeshAgent& agent, Vec3 position);
  void remove_from_crowd(NavMeshAgent& agent);
  void remember_pose(NavMeshAgent& agent);
  void apply_params(NavMeshAgent& agent, bool force);
  bool plan(NavMeshAgent& agent, bool allow_shortcut);
  void before_update(NavMeshAgent& agent, float dt);
  void optimize_topology();
  void keep_apart();
  void after_update(NavMeshAgent& agent, float dt);
  void arrive(NavMeshAgent& agent, float distance);

  World& m_world;
  NavSystemSettings m_settings;
  std::unique_ptr<Impl> m_impl;
  std::unique_ptr<NavMesh> m_mesh;
  std::unique_ptr<NavMesh> m_previous;  // the last scene's mesh, reused when the next scene matches it
  std::vector<Ref<NavMeshAgent>> m_agents;  // enabled agents, in the order they joined
  Ref<NavMeshSurface> m_surface;
  std::filesystem::path m_scene_directory;
  NavGeometrySource m_geometry_source;
  NavGeometry m_geometry;  // reused between scene loads
};

/// `hopvale --bake-nav`: bakes the navigation mesh of the scene loaded in `world` into its
/// NavMeshSurface's baked file under `scene_directory`. True when written, or when the scene has no
/// surface (nothing to bake); fails naming the file or the failed step.
Status bake_navmesh(World& world, const std::filesystem::path& scene_directory);

/// Path of a surface's baked file under `scene_directory`; empty when it names none.
std::filesystem::path baked_path(const NavMeshSurface& surface, const std::filesystem::path& scene_directory);

}  // namespace hv
