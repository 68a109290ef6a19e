// Recast's pipeline, one tile at a time: rasterise the triangles into voxels, keep the walkable
// tops an agent fits on, erode by the agent radius, split into regions, trace them into
// polygons, and hand those to Detour.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include "engine/nav/detail/nav_mesh_data.hpp"
#include "engine/nav/nav_mesh.hpp"

namespace hv {

namespace {

// One overload per Recast type, so each object is freed by its matching function on every return
// path, including a failed step halfway through a tile.
struct RecastDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastDeleter>;

// Keeps Recast's last error line so a failed build can say why.
class BuildContext final : public rcContext {
public:
  // Logging must be on, or Recast would never call doLog and failures would carry no reason.
  BuildContext() : rcContext(true) {}
  std::string last_error;

protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    // Each error replaces the one before it; warnings and progress messages are ignored.
    if (category == RC_LOG_ERROR) last_error.assign(msg, static_cast<std::size_t>(std::max(len, 0)));
  }
};

// The widest single tile we build; past this the heightfield alone takes hundreds of megabytes.
constexpr int k_max_tile_cells = 2048;
// Detour stores polygon vertices as 16-bit indices.
constexpr int k_max_tile_vertices = 0xfffe;
constexpr int k_verts_per_poly = 6;

// A rectangle in the xz plane, used to find which tiles a piece of input touches. Height plays no
// part because tiles split the world only in x and z.
struct Box2 {
  float min_x, min_z, max_x, max_z;
};

// The input of one tile, as positions in the geometry's triangle and solid lists. A piece near a
// seam appears in the jobs of several tiles.
struct TileJob {
  std::vector<int> loose;   // triangles rasterised one by one
  std::vector<int> solids;  // solids filled column by column
};

// Turns one job at a time into Detour tile data. It holds references to the geometry and settings,
// so both must outlive it, and it reuses its scratch vectors between tiles.
class TileBuilder {
public:
  TileBuilder(const NavGeometry& geometry, const NavMeshSettings& settings, const rcConfig& base)
      : m_geometry(geometry), m_settings(settings), m_base(base) {}

  // Builds one tile; empty bytes when the tile has no walkable surface.
  Status build(int tx, int tz, const detail::TileGrid& grid, const float world_min_y, const float world_max_y,
               const TileJob& job, detail::TileBytes& out);

private:
  bool rasterise_solid(const NavGeometry::Solid& solid, rcHeightfield& hf, const rcConfig& cfg);
  void mark_and_rasterise(const int* tris, int count, rcHeightfield& hf, int merge);
  // Hands the vertices to Recast as packed x, y, z floats. This needs Vec3 to be exactly three
  // floats and the list not to be empty; the build ensures the latter by rejecting geometry
  // without triangles or with indices out of range.
  const float* verts() const { return &m_geometry.vertices.front().x; }
  int vert_count() const { return static_cast<int>(m_geometry.vertices.size()); }

  const NavGeometry& m_geometry;
  const NavMeshSettings& m_settings;
  // A template whose bounds are not yet set; build copies it and fills in the bounds of its tile.
  rcConfig m_base;
  BuildContext m_ctx;
  // Scratch index list, overwritten by each batch: first the loose triangles, then each solid in
  // turn.
  std::vector<int> m_tris;
  std::vector<unsigned char> m_areas;
};

void TileBuilder::mark_and_rasterise(const int* tris, int count, rcHeightfield& hf, int merge) {
  // Reset for each batch because rcMarkWalkableTriangles only sets the walkable ones and leaves
  // the others as they were.
  m_areas.assign(static_cast<std::size_t>(count), RC_NULL_AREA);
  rcMarkWalkableTriangles(&m_ctx, m_base.walkableSlopeAngle, verts(), vert_count(), tris, count, m_areas.data());
  // Triangles too steep to walk on are rasterised too, so they still stand as obstacles. `merge`
  // is how close, in cells, two span tops must be for the walkable mark to carry over when they
  // merge.
  rcRasterizeTriangles(&m_ctx, verts(), vert_count(), tris, m_areas.data(), count, hf, merge);
}

// A convex solid rasterised on its own, then added back as one span per column from its lowest
// to its highest surface: the heightfield then sees it as filled, not as a hollow shell with
// floor inside.
bool TileBuilder::rasterise_solid(const NavGeometry::Solid& solid, rcHeightfield& hf, const rcConfig& cfg) {
  m_tris.assign(m_geometry.indices.begin() + static_cast<std::ptrdiff_t>(solid.first_triangle * 3),
                m_geometry.indices.begin() + static_cast<std::ptrdiff_t>((solid.first_triangle + solid.triangle_count) * 3));
  float lo_x = FLT_MAX, lo_z = FLT_MAX, hi_x = -FLT_MAX, hi_z = -FLT_MAX;
  for (int i : m_tris) {
    const Vec3& v = m_geometry.vertices[static_cast<std::size_t>(i)];
    lo_x = std::min(lo_x, v.x), hi_x = std::max(hi_x, v.x);
    lo_z = std::min(lo_z, v.z), hi_z = std::max(hi_z, v.z);
  }
  // The range of tile cells under the solid, with one cell to spare on each side. With cells of
  // 0.25, a solid from 1.0 to 2.0 past the tile's corner spans cells 4 to 8, widened to 3 to 9.
  // Clamping drops the part outside this tile.
  const int x0 = std::clamp(static_cast<int>(std::floor((lo_x - cfg.bmin[0]) / cfg.cs)) - 1, 0, cfg.width - 1);
  const int x1 = std::clamp(static_cast<int>(std::floor((hi_x - cfg.bmin[0]) / cfg.cs)) + 1, 0, cfg.width - 1);
  const int z0 = std::clamp(static_cast<int>(std::floor((lo_z - cfg.bmin[2]) / cfg.cs)) - 1, 0, cfg.height - 1);
  const int z1 = std::clamp(static_cast<int>(std::floor((hi_z - cfg.bmin[2]) / cfg.cs)) + 1, 0, cfg.height - 1);
  if (x1 < x0 || z1 < z0) return true;

  // Same origin height and cell sizes as the tile, so span heights carry over unchanged.
  RecastPtr<rcHeightfield> local(rcAllocHeightfield());
  // Starts on a cell edge of the tile, so local column x is exactly tile column x + x0.
  const float bmin[3] = {cfg.bmin[0] + static_cast<float>(x0) * cfg.cs, cfg.bmin[1], cfg.bmin[2] + static_cast<float>(z0) * cfg.cs};
  const float bmax[3] = {cfg.bmin[0] + static_cast<float>(x1 + 1) * cfg.cs, cfg.bmax[1],
                         cfg.bmin[2] + static_cast<float>(z1 + 1) * cfg.cs};
  if (!local || !rcCreateHeightfield(&m_ctx, *local, x1 - x0 + 1, z1 - z0 + 1, bmin, bmax, cfg.cs, cfg.ch)) return false;
  mark_and_rasterise(m_tris.data(), static_cast<int>(solid.triangle_count), *local, cfg.walkableClimb);

  for (int z = 0; z < local->height; ++z) {
    for (int x = 0; x < local->width; ++x) {
      const rcSpan* s = local->spans[x + z * local->width];
      if (s == nullptr) continue;
      // Spans in a column are linked from the lowest up, so the first gives the bottom and the
      // last the top. A shell with spans 3 to 4 and 10 to 11 becomes one span from 3 to 11.
      const unsigned int bottom = s->smin;
      while (s->next != nullptr) s = s->next;
      // Takes the walkable mark of the topmost span, the surface an agent would stand on.
      // rcAddSpan merges it with whatever the tile already has in that column.
      if (!rcAddSpan(&m_ctx, hf, x + x0, z + z0, static_cast<unsigned short>(bottom), static_cast<unsigned short>(s->smax),
                     static_cast<unsigned char>(s->area), cfg.walkableClimb))
        return false;
    }
  }
  return true;
}

Status TileBuilder::build(int tx, int tz, const detail::TileGrid& grid, const float world_min_y, const float world_max_y,
                          const TileJob& job, detail::TileBytes& out) {
  // Cleared first, so an early return without polygons leaves size 0, which the caller reads as no
  // tile.
  out = {};
  rcConfig cfg = m_base;
  const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
  // Bounds reach one border past the tile on each side. With a border of 5 cells of 0.25, a tile
  // from 32 to 64 is rasterised from 30.75 to 65.25.
  cfg.bmin[0] = grid.origin[0] + static_cast<float>(tx) * grid.tile_width - border;
  cfg.bmin[1] = world_min_y;
  cfg.bmin[2] = grid.origin[2] + static_cast<float>(tz) * grid.tile_depth - border;
  cfg.bmax[0] = grid.origin[0] + static_cast<float>(tx + 1) * grid.tile_width + border;
  cfg.bmax[1] = world_max_y;
  cfg.bmax[2] = grid.origin[2] + static_cast<float>(tz + 1) * grid.tile_depth + border;

  // Adds Recast's own last error, if it logged one, to the name of the step that failed.
  auto fail = [&](const char* step) {
    std::string why = std::string(step) + " failed";
    if (!m_ctx.last_error.empty()) why += " (" + m_ctx.last_error + ")";
    return Status::failure(std::move(why));
  };

  RecastPtr<rcHeightfield> hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&m_ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("creating the heightfield");
  // Loose triangles go in before the solids, because rasterise_solid reuses the same index list.
  if (!job.loose.empty()) {
    m_tris.clear();
    for (int t : job.loose)
      for (int k = 0; k < 3; ++k) m_tris.push_back(m_geometry.indices[static_cast<std::size_t>(t) * 3 + static_cast<std::size_t>(k)]);
    mark_and_rasterise(m_tris.data(), static_cast<int>(job.loose.size()), *hf, cfg.walkableClimb);
  }
  for (int s : job.solids)
    if (!rasterise_solid(m_geometry.solids[static_cast<std::size_t>(s)], *hf, cfg)) return fail("rasterising a solid");

  // The order matters: this filter lets agents step onto low obstacles, and the two after it take
  // away ledges and places without headroom. Run last, it could bring back spans they had removed.
  rcFilterLowHangingWalkableObstacles(&m_ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&m_ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&m_ctx, cfg.walkableHeight, *hf);

  RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&m_ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf))
    return fail("compacting the heightfield");
  // The voxel columns are no longer needed once compacted, so their memory is given back before
  // the later steps allocate theirs.
  hf.reset();
  // Comes before the regions are made, so the polygons mark where the agent's centre may go and
  // queries need no further check against its radius.
  if (!rcErodeWalkableArea(&m_ctx, cfg.walkableRadius, *chf)) return fail("eroding by the agent radius");
  // rcBuildRegions reads this field, so it has to be built first and from the eroded area.
  if (!rcBuildDistanceField(&m_ctx, *chf)) return fail("the distance field");
  // Cells in the border are kept out of the walkable regions, so the polygons stop at the tile's
  // true edge although the voxels reach past it. Regions that are too small are dropped, and
  // others below the merge size are joined to neighbours where possible.
  if (!rcBuildRegions(&m_ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("building regions");

  RecastPtr<rcContourSet> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&m_ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return fail("tracing contours");
  // A tile with nothing to walk on is a success, not a failure.
  if (cset->nconts == 0) return {};

  RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&m_ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("building polygons");
  RecastPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&m_ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return fail("building the height detail");
  if (pmesh->nverts > k_max_tile_vertices) {
    return Status::failure("a tile has more than 65534 vertices; set tile_size (or raise it less) to split the world");
  }
  if (pmesh->npolys == 0) return {};

  // Detour's filter passes a polygon only when its flags share a bit with those it includes, so
  // one left at 0 cannot be walked on.
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

  // Only borrows the arrays of pmesh and dmesh, so both must stay alive until dtCreateNavMeshData
  // has copied them.
  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // The agent's sizes go to Detour in world units, unlike the cell counts in cfg.
  params.walkableHeight = m_settings.agent_height;
  params.walkableRadius = m_settings.agent_radius;
  params.walkableClimb = m_settings.max_climb;
  params.tileX = tx;
  params.tileY = tz;
  params.tileLayer = 0;
  // These bounds come from the contours, from which Recast has already trimmed the border, so they
  // match the tile's true edges.
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  // The tree lets Detour find polygons near a point without testing every one in the tile.
  params.buildBvTree = true;

  unsigned char* bytes = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &bytes, &size)) return fail("creating Detour's tile");
  // Ownership passes to `out` as soon as the bytes exist.
  out.bytes.reset(bytes);
  out.size = size;
  return {};
}

}  // namespace

NavMeshResult NavMesh::build(const NavGeometry& geometry, const NavMeshSettings& settings) {
  auto fail = [](std::string what) { return NavMeshResult(Error(std::move(what), "", "navigation mesh build")); };
  if (std::string problem = check_settings(settings); !problem.empty()) return fail(problem);
  std::size_t bad = 0;
  // Must pass before bounds and everything below, which read vertices and solid ranges without
  // checking them.
  if (!geometry.valid(&bad)) return fail("triangle " + std::to_string(bad) + " has an index out of range or a non-finite corner");
  Vec3 lo, hi;
  if (!geometry.bounds(lo, hi)) return fail("no geometry to build from");

  rcConfig cfg{};
  cfg.cs = settings.cell_size;
  cfg.ch = settings.cell_height;
  cfg.walkableSlopeAngle = settings.max_slope;
  // Rounds against the agent: height and radius up, climb down. With cells 0.25 high, a height of
  // 1.8 becomes 8 cells and a climb of 0.4 becomes 1; with cells 0.25 wide, a radius of 0.6
  // becomes 3.
  cfg.walkableHeight = static_cast<int>(std::ceil(settings.agent_height / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(settings.max_climb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(settings.agent_radius / cfg.cs));
  // Recast wants the longest border edge in cells: 12 units at a cell size of 0.25 is 48.
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  // How far, in cells, a simplified outline may stray from the traced one.
  cfg.maxSimplificationError = 1.3f;
  // Turns square units into cells: an area of 2 at a cell size of 0.25 is 2 / 0.0625 = 32 cells.
  cfg.minRegionArea = static_cast<int>(std::round(settings.min_region_area / (cfg.cs * cfg.cs)));
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = k_verts_per_poly;
  // Detail sampling is set in world units: a height sample about every 6 cells, kept within one
  // cell height of the voxel surface.
  cfg.detailSampleDist = cfg.cs * 6.0f;
  cfg.detailSampleMaxError = cfg.ch;
  // Tiles see this far past their edges so the erosion and regions match across seams.
  cfg.borderSize = cfg.walkableRadius + 3;

  int grid_w = 0, grid_h = 0;
  const float bmin[3] = {lo.x, lo.y, lo.z}, bmax[3] = {hi.x, hi.y, hi.z};
  rcCalcGridSize(bmin, bmax, cfg.cs, &grid_w, &grid_h);
  // Input with no extent along an axis, such as a single upright wall, rounds to 0 cells; one cell
  // keeps the divisions below valid.
  grid_w = std::max(grid_w, 1);
  grid_h = std::max(grid_h, 1);
  // Without a tile size the one tile covers the whole grid, so the world itself must fit the limit
  // checked next.
  const int tile_w = settings.tile_size > 0 ? settings.tile_size : grid_w;
  const int tile_h = settings.tile_size > 0 ? settings.tile_size : grid_h;
  if (tile_w > k_max_tile_cells || tile_h > k_max_tile_cells)
    return fail("the world is " + std::to_string(grid_w) + " x " + std::to_string(grid_h) +
                " cells, too large for one tile; set tile_size (e.g. 128)");
  cfg.tileSize = std::max(tile_w, tile_h);
  // The heightfield holds the border on both sides: 128 cells with a border of 5 makes 138.
  cfg.width = tile_w + 2 * cfg.borderSize;
  cfg.height = tile_h + 2 * cfg.borderSize;

  detail::TileGrid grid;
  grid.origin[0] = lo.x, grid.origin[1] = lo.y, grid.origin[2] = lo.z;
  grid.tile_width = static_cast<float>(tile_w) * cfg.cs;
  grid.tile_depth = static_cast<float>(tile_h) * cfg.cs;
  // Rounds up so a partly filled last tile still counts: 300 cells in tiles of 128 gives 427 / 128
  // = 3.
  grid.tiles_x = (grid_w + tile_w - 1) / tile_w;
  grid.tiles_z = (grid_h + tile_h - 1) / tile_h;

  // Sort the input into the tiles each piece overlaps (with the border).
  std::vector<TileJob> jobs(static_cast<std::size_t>(grid.tiles_x) * static_cast<std::size_t>(grid.tiles_z));
  const float reach = static_cast<float>(cfg.borderSize) * cfg.cs;
  auto add_to_tiles = [&](const Box2& box, auto&& add) {
    // Widening by the border also gives a piece to neighbours that see it only in their margin.
    // With tiles 32 wide and a reach of 1.25, a box starting at 33 gives 31.75 / 32, so it goes to
    // tile 0 as well as tile 1. Clamping keeps pieces at the world's edge in the outer tiles.
    const int x0 = std::clamp(static_cast<int>(std::floor((box.min_x - reach - lo.x) / grid.tile_width)), 0, grid.tiles_x - 1);
    const int x1 = std::clamp(static_cast<int>(std::floor((box.max_x + reach - lo.x) / grid.tile_width)), 0, grid.tiles_x - 1);
    const int z0 = std::clamp(static_cast<int>(std::floor((box.min_z - reach - lo.z) / grid.tile_depth)), 0, grid.tiles_z - 1);
    const int z1 = std::clamp(static_cast<int>(std::floor((box.max_z + reach - lo.z) / grid.tile_depth)), 0, grid.tiles_z - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) add(jobs[static_cast<std::size_t>(z * grid.tiles_x + x)]);
  };
  auto triangle_box = [&](std::size_t t, Box2& box) {
    for (std::size_t k = 0; k < 3; ++k) {
      const Vec3& v = geometry.vertices[static_cast<std::size_t>(geometry.indices[t * 3 + k])];
      // The first corner starts the box, so whatever it held before does not matter.
      if (k == 0) box = {v.x, v.z, v.x, v.z};
      box = {std::min(box.min_x, v.x), std::min(box.min_z, v.z), std::max(box.max_x, v.x), std::max(box.max_z, v.z)};
    }
  };
  // Marks triangles that belong to a solid, so the loop over loose triangles below does not
  // rasterise them a second time.
  std::vector<bool> in_solid(geometry.triangle_count(), false);
  for (std::size_t s = 0; s < geometry.solids.size(); ++s) {
    const NavGeometry::Solid& solid = geometry.solids[s];
    Box2 box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}, tri{};
    for (std::size_t t = solid.first_triangle; t < solid.first_triangle + solid.triangle_count; ++t) {
      in_solid[t] = true;
      triangle_box(t, tri);
      box = {std::min(box.min_x, tri.min_x), std::min(box.min_z, tri.min_z), std::max(box.max_x, tri.max_x),
             std::max(box.max_z, tri.max_z)};
    }
    // A solid is handed over whole, by the box round all its triangles, because each column needs
    // both its lowest and highest surface to be filled.
    add_to_tiles(box, [&](TileJob& job) { job.solids.push_back(static_cast<int>(s)); });
  }
  for (std::size_t t = 0; t < geometry.triangle_count(); ++t) {
    if (in_solid[t]) continue;
    Box2 box{};
    triangle_box(t, box);
    add_to_tiles(box, [&](TileJob& job) { job.loose.push_back(static_cast<int>(t)); });
  }

  // Recast rounds span tops up to whole cells. With the grid floor on a cell boundary (raised by a
  // hair), a surface at a multiple of the cell height is not pushed a whole cell up by float noise,
  // so agents stand on flat ground instead of floating a cell above it.
  const float min_y = (std::floor(lo.y / cfg.ch) - 1.0f) * cfg.ch + 0.01f * cfg.ch;
  // Leaves room for an agent standing on the highest surface.
  const float max_y = hi.y + settings.agent_height + cfg.ch;
  // Copies cfg, so every shared setting must be final by now; only the bounds are set later.
  TileBuilder builder(geometry, settings, cfg);
  std::vector<detail::TileBytes> tiles;
  // Starts at 1 so that a world without polygons still gives Detour a usable limit.
  int most_polys = 1;
  for (int z = 0; z < grid.tiles_z; ++z) {
    for (int x = 0; x < grid.tiles_x; ++x) {
      const TileJob& job = jobs[static_cast<std::size_t>(z * grid.tiles_x + x)];
      // No input reaches this tile, so there is nothing to rasterise.
      if (job.loose.empty() && job.solids.empty()) continue;
      detail::TileBytes tile;
      // One failed tile ends the whole build, so no mesh with a hole in it is returned.
      if (Status built = builder.build(x, z, grid, min_y, max_y, job, tile); !built)
        return fail("tile (" + std::to_string(x) + ", " + std::to_string(z) + "): " + built.error().message);
      if (tile.size == 0) continue;
      // Detour puts this header at the start of the tile's bytes. Copying it out avoids relying on
      // their alignment.
      dtMeshHeader header{};
      std::memcpy(&header, tile.bytes.get(), sizeof header);
      most_polys = std::max(most_polys, header.polyCount);
      tiles.push_back(std::move(tile));
    }
  }
  // Detour gives polygon numbers a whole number of bits, so the largest count is rounded up to a
  // power of two: 300 becomes 512.
  grid.max_polys = static_cast<int>(dtNextPow2(static_cast<unsigned int>(most_polys)));
  // If no tile had a walkable surface the list is empty and the result is still a mesh, with no
  // polygons, in which queries find nothing.
  return detail::NavMeshData::assemble(settings, hv::geometry_hash(geometry), grid, std::move(tiles), "navigation mesh build");
}

}  // namespace hv
