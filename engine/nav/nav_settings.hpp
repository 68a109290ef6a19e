#pragma once
// How a navigation mesh is built: the agent it is made for and the voxel grid it is sampled on.
// The mesh is as good as its cells: walls and ledges land on cell edges, so a cell size of a
// third of the agent radius or finer keeps corridors between obstacles open.

#include <string>

namespace hv {

struct NavMeshSettings {
  /// Radius of the agent the mesh is made for, units; walls are kept this far away. [Limits: > 0]
  float agent_radius = 0.5f;
  /// Clearance an agent needs under a ceiling, units. [Limits: > 0]
  float agent_height = 2.0f;
  /// Highest step an agent walks up or down, units. [Limits: >= 0]
  float max_climb = 0.4f;
  /// Steepest walkable slope, degrees. [Limits: 0 <= value < 90]
  float max_slope = 45.0f;
  /// Width of one voxel cell, units. [Limits: > 0]
  float cell_size = 0.3f;
  /// Height of one voxel cell, units. [Limits: > 0]
  float cell_height = 0.2f;
  /// Cells per tile side; 0 builds the whole world as one tile. Tiles keep any single tile within
  /// Detour's vertex limit on large worlds. [Limits: 0 or 16 <= value <= 2048]
  int tile_size = 0;
  /// Islands smaller than this are dropped (box tops, the inside of closed shapes), square units.
  /// [Limits: >= 0]
  float min_region_area = 2.0f;

  bool operator==(const NavMeshSettings&) const = default;
};

/// Empty when the settings can build a mesh, else what is wrong with them.
std::string check_settings(const NavMeshSettings& settings);

}  // namespace hv
