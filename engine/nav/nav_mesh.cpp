/*
 * Checks build settings, answers queries against a finished mesh, and puts a mesh together from
 * tile data. assemble fills the data object in order: settings and grid, Detour's mesh, its tiles,
 * then the query object that works on that mesh. The queries share this state and the one filter.
 * Each first snaps its input to a polygon, where a reference of 0 means nothing was found, and the
 * path and ray queries continue from that polygon.
 */
#include "engine/nav/nav_mesh.hpp"

#include <array>
#include <cfloat>
#include <cmath>

#include "engine/nav/detail/nav_mesh_data.hpp"

namespace hv {

using detail::ptr;
using detail::vec;

std::string check_settings(const NavMeshSettings& s) {
  const float values[] = {s.agent_radius, s.agent_height, s.max_climb, s.max_slope, s.cell_size, s.cell_height, s.min_region_area};
  // Rejecting infinities and NaN up front lets the range checks below compare plain numbers.
  for (float v : values)
    if (!std::isfinite(v)) return "settings must be finite numbers";
  if (!(s.agent_radius > 0)) return "agent_radius must be greater than 0";
  if (!(s.cell_size >= 0.01f)) return "cell_size must be at least 0.01";
  if (!(s.cell_height >= 0.01f)) return "cell_height must be at least 0.01";
  // Checked after cell_height itself is known to be usable. With a cell height of 0.2, an agent
  // must be at least about 0.6 high.
  if (!(s.agent_height >= 3 * s.cell_height)) return "agent_height must be at least 3 cell heights";
  if (!(s.max_climb >= 0) || s.max_climb >= s.agent_height) return "max_climb must be at least 0 and below agent_height";
  if (!(s.max_slope >= 0) || s.max_slope >= 90) return "max_slope must be in [0, 90)";
  // Zero is let through because the build takes it to mean one tile for the whole world.
  if (s.tile_size != 0 && (s.tile_size < 16 || s.tile_size > 2048)) return "tile_size must be 0 or in [16, 2048]";
  if (!(s.min_region_area >= 0)) return "min_region_area must be at least 0";
  return {};
}

NavMesh::NavMesh() : m_data(std::make_unique<detail::NavMeshData>()) {}
NavMesh::~NavMesh() = default;

const NavMeshSettings& NavMesh::settings() const { return m_data->settings; }
std::uint64_t NavMesh::geometry_hash() const { return m_data->hash; }

int NavMesh::tile_count() const {
  const dtNavMesh& mesh = *m_data->mesh;
  int count = 0;
  // getMaxTiles is the number of slots, not of tiles in use; an empty slot has no header and is
  // skipped.
  for (int i = 0; i < mesh.getMaxTiles(); ++i)
    if (const dtMeshTile* tile = mesh.getTile(i); tile->header != nullptr) ++count;
  return count;
}

int NavMesh::polygon_count() const {
  const dtNavMesh& mesh = *m_data->mesh;
  int count = 0;
  for (int i = 0; i < mesh.getMaxTiles(); ++i)
    if (const dtMeshTile* tile = mesh.getTile(i); tile->header != nullptr) count += tile->header->polyCount;
  return count;
}

bool NavMesh::nearest_point(Vec3 point, Vec3 half_extents, Vec3& out) const {
  dtPolyRef ref = 0;
  Vec3 nearest = point;
  // Detour can succeed without finding a polygon, so the reference is tested as well as the
  // status. `out` is written only on success.
  if (dtStatusFailed(m_data->query->findNearestPoly(ptr(point), ptr(half_extents), &m_data->filter, &ref, ptr(nearest))) ||
      ref == 0)
    return false;
  out = nearest;
  return true;
}

NavPathStatus NavMesh::find_path(Vec3 from, Vec3 to, std::vector<Vec3>& corners, Vec3 half_extents) const {
  corners.clear();
  const dtNavMeshQuery& q = *m_data->query;
  dtPolyRef start_ref = 0, end_ref = 0;
  Vec3 start = from, end = to;
  // The status is not needed here: both references start at 0 and stay so when nothing is found,
  // which the check below catches.
  q.findNearestPoly(ptr(from), ptr(half_extents), &m_data->filter, &start_ref, ptr(start));
  q.findNearestPoly(ptr(to), ptr(half_extents), &m_data->filter, &end_ref, ptr(end));
  if (start_ref == 0 || end_ref == 0) return NavPathStatus::none;

  std::array<dtPolyRef, detail::k_max_path_polys> path{};
  int count = 0;
  const dtStatus status =
      q.findPath(start_ref, end_ref, ptr(start), ptr(end), &m_data->filter, path.data(), &count, detail::k_max_path_polys);
  if (dtStatusFailed(status) || count == 0) return NavPathStatus::none;
  // The flag covers a target that cannot be reached. Comparing the last polygon also catches a
  // path cut short because it did not fit in the array.
  const bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || path[static_cast<std::size_t>(count - 1)] != end_ref;
  // Moves the end onto the last polygon reached, so the straight path is drawn to a point its
  // corridor contains.
  if (partial) q.closestPointOnPoly(path[static_cast<std::size_t>(count - 1)], ptr(to), ptr(end), nullptr);

  // Three floats per corner; findStraightPath writes no more than the corner limit it is given.
  std::array<float, detail::k_max_path_polys * 3> points{};
  int point_count = 0;
  q.findStraightPath(ptr(start), ptr(end), path.data(), count, points.data(), nullptr, nullptr, &point_count,
                     detail::k_max_path_polys);
  for (int i = 0; i < point_count; ++i) corners.push_back(vec(&points[static_cast<std::size_t>(i) * 3]));
  return partial ? NavPathStatus::partial : NavPathStatus::complete;
}

bool NavMesh::raycast(Vec3 from, Vec3 to, NavRaycastHit& hit) const {
  // Reset first, so a failed call leaves a zero hit and not an old one.
  hit = {};
  const dtNavMeshQuery& q = *m_data->query;
  dtPolyRef start_ref = 0;
  Vec3 start = from;
  q.findNearestPoly(ptr(from), ptr(k_nav_search_extents), &m_data->filter, &start_ref, ptr(start));
  if (start_ref == 0) return false;

  float t = 0;
  Vec3 normal{0.0f};
  std::array<dtPolyRef, detail::k_max_path_polys> visited{};
  int visited_count = 0;
  if (dtStatusFailed(q.raycast(start_ref, ptr(start), ptr(to), &m_data->filter, &t, ptr(normal), visited.data(),
                               &visited_count, detail::k_max_path_polys)))
    return false;
  // Detour sets t to a huge value when the ray reaches its end unhindered; otherwise t is the
  // fraction travelled. From x = 0 to x = 10, t = 0.4 stops at x = 4.
  const bool blocked = t <= 1.0f;
  Vec3 end = blocked ? start + (to - start) * t : to;
  // Put the end on the surface of the last polygon the ray crossed.
  if (visited_count > 0) {
    // Keeps the height already computed if the polygon gives none at this point.
    float height = end.y;
    if (dtStatusSucceed(q.getPolyHeight(visited[static_cast<std::size_t>(visited_count - 1)], ptr(end), &height)))
      end.y = height;
  }
  hit.position = end;
  hit.normal = blocked ? normal : Vec3{0.0f};
  hit.distance = glm::length(end - start);
  return blocked;
}

namespace detail {

NavMeshResult NavMeshData::assemble(const NavMeshSettings& settings, std::uint64_t hash, const TileGrid& grid,
                                    std::vector<TileBytes> tiles, std::string_view source) {
  auto fail = [&](std::string_view what) {
    return NavMeshResult(Error(std::string(what), "", std::string(source)));
  };
  // The constructor is private, so make_unique cannot call it; this struct is a friend and can.
  std::unique_ptr<NavMesh> result(new NavMesh());
  NavMeshData& data = *result->m_data;
  data.settings = settings;
  data.hash = hash;
  data.grid = grid;
  data.mesh.reset(dtAllocNavMesh());
  data.query.reset(dtAllocNavMeshQuery());
  if (!data.mesh || !data.query) return fail("out of memory");

  dtNavMeshParams params{};
  for (int i = 0; i < 3; ++i) params.orig[i] = grid.origin[i];
  params.tileWidth = grid.tile_width;
  params.tileHeight = grid.tile_depth;
  // Reserves a slot for every grid position, even those that end up without a tile.
  params.maxTiles = grid.tiles_x * grid.tiles_z;
  params.maxPolys = grid.max_polys;
  if (dtStatusFailed(data.mesh->init(&params)))
    return fail("too many tiles times polygons per tile for Detour's 32-bit polygon ids; raise tile_size or cell_size");
  for (TileBytes& tile : tiles) {
    // With this flag the mesh frees the bytes once the tile is accepted. Ownership is let go only
    // after success, so a refused tile is still freed by its TileBytes.
    if (dtStatusFailed(data.mesh->addTile(tile.bytes.get(), tile.size, DT_TILE_FREE_DATA, 0, nullptr)))
      return fail("a tile was refused by Detour");
    tile.bytes.release();  // the mesh frees it now
  }
  if (dtStatusFailed(data.query->init(data.mesh.get(), k_query_nodes))) return fail("out of memory");
  return NavMeshResult(std::move(result));
}

}  // namespace detail

}  // namespace hv
