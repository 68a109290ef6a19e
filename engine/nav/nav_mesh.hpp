#pragma once
// A navigation mesh: convex polygons over the walkable surfaces of static geometry, for one agent
// size. Built from triangles (about 200 ms for a 200 x 200 world at cell size 0.3), or loaded from a
// baked file in a few milliseconds. Queries are for the game thread only.
//
// Baked file layout (little-endian): magic "HVNAVMSH", format version, header size, the settings,
// the 64-bit hash of the input geometry, the tile grid, the tile count, a checksum of the tile
// bytes, then each tile as a size and Detour's tile data. Loading checks every size, the
// checksum and every index inside the tiles, so a damaged file is refused with a message.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/result.hpp"
#include "engine/nav/nav_geometry.hpp"
#include "engine/nav/nav_settings.hpp"

namespace hv {

class NavMesh;
namespace detail {
struct NavMeshData;
}

/// Half size of the box searched for the nearest point of the mesh by default, units.
inline constexpr Vec3 k_nav_search_extents{2.0f, 4.0f, 2.0f};

/// A mesh, or the reason there is none (its file, or the build step, and what went wrong).
using NavMeshResult = Result<std::unique_ptr<NavMesh>>;

enum class NavPathStatus {
  none,      ///< No point of the mesh near one of the ends.
  partial,   ///< The path ends at the reachable point nearest to the target.
  complete,  ///< The path reaches the target.
};

struct NavRaycastHit {
  Vec3 position{0.0f};  ///< Where the ray stopped (the end point when nothing was hit).
  Vec3 normal{0.0f};    ///< Normal of the edge that stopped it; zero when nothing was hit.
  float distance = 0.0f;  ///< Units along the ray, in the xz plane, from its start.
};

class NavMesh {
public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  /// Builds from triangles; an error when the settings or geometry are unusable or a step fails.
  static NavMeshResult build(const NavGeometry& geometry, const NavMeshSettings& settings);
  /// Reads a baked mesh; `source` names it in errors (a file name).
  static NavMeshResult from_bytes(std::span<const std::uint8_t> bytes, std::string_view source = "navigation mesh");
  /// Reads a baked file; a missing, truncated or damaged file is an error naming it.
  static NavMeshResult load(const std::filesystem::path& file);

  /// The baked form; build and load of the same input give the same bytes.
  std::vector<std::uint8_t> to_bytes() const;
  /// Writes the baked form beside `file` and renames it over, so a crash never leaves half a file.
  Status save(const std::filesystem::path& file) const;

  const NavMeshSettings& settings() const;
  /// Hash of the geometry the mesh was built from (see geometry_hash).
  std::uint64_t geometry_hash() const;
  int tile_count() const;
  int polygon_count() const;

  /// Nearest point of the mesh within the box `point` +- `half_extents`; false when none.
  bool nearest_point(Vec3 point, Vec3 half_extents, Vec3& out) const;
  bool nearest_point(Vec3 point, Vec3& out) const { return nearest_point(point, k_nav_search_extents, out); }
  /// Corners of the path A* finds from `from` to `to` (both snapped to the mesh), start and end included;
  /// at most 256 polygons long (a longer one comes back partial).
  NavPathStatus find_path(Vec3 from, Vec3 to, std::vector<Vec3>& corners,
                          Vec3 half_extents = k_nav_search_extents) const;
  /// Walks a straight line along the surface from `from` towards `to`; true when an edge of the mesh
  /// stops it first. False without a hit (then `hit.position` is `to` on the mesh) or off the mesh.
  bool raycast(Vec3 from, Vec3 to, NavRaycastHit& hit) const;

  /// Detour's objects, for the navigation system only.
  detail::NavMeshData& data() const { return *m_data; }

private:
  NavMesh();
  friend struct detail::NavMeshData;
  std::unique_ptr<detail::NavMeshData> m_data;
};

}  // namespace hv
