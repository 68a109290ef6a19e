#pragma once
// Detour's side of a NavMesh: private to engine/nav.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "engine/core/math.hpp"
#include "engine/nav/nav_mesh.hpp"

namespace hv::detail {

struct DetourDeleter {
  void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
  void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
  void operator()(unsigned char* p) const { dtFree(p); }
};

/// One tile's bytes as Detour lays them out, allocated with dtAlloc.
struct TileBytes {
  std::unique_ptr<unsigned char, DetourDeleter> bytes;
  int size = 0;
};

/// How the tiles sit in the world; written to baked files as it is.
struct TileGrid {
  float origin[3] = {0, 0, 0};
  float tile_width = 0;  ///< Units along x.
  float tile_depth = 0;  ///< Units along z.
  int tiles_x = 0;
  int tiles_z = 0;
  int max_polys = 0;  ///< Most polygons in one tile, rounded up to a power of two.
};

/// Nodes for the mesh's own queries; enough for paths across a few thousand polygons.
inline constexpr int k_query_nodes = 4096;
/// Longest polygon path a query returns (the crowd's corridors hold 256).
inline constexpr int k_max_path_polys = 256;

struct NavMeshData {
  NavMeshSettings settings;
  std::uint64_t hash = 0;
  TileGrid grid;
  std::unique_ptr<dtNavMesh, DetourDeleter> mesh;
  std::unique_ptr<dtNavMeshQuery, DetourDeleter> query;
  dtQueryFilter filter;

  /// Hands the tiles to a new Detour mesh (which frees them from then on) and sets up the query.
  static NavMeshResult assemble(const NavMeshSettings& settings, std::uint64_t hash, const TileGrid& grid,
                                std::vector<TileBytes> tiles, std::string_view source);
};

inline const float* ptr(const Vec3& v) { return &v.x; }
inline float* ptr(Vec3& v) { return &v.x; }
inline Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace hv::detail
