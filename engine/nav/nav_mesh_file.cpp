// The baked form of a navigation mesh. Detour's tile data is stored as Detour lays it out, so
// loading is a copy; everything Detour would trust blindly (counts, sizes, indices, floats) is
// checked first, because Detour itself checks only the tile's magic and version.

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include <recastnavigation/DetourNavMesh.h>

#include "engine/nav/detail/nav_mesh_data.hpp"
#include "engine/nav/nav_mesh.hpp"

namespace hv {

// Values are copied to and from the file as raw memory, with no byte swapping, so a big-endian
// host would read every number wrongly.
static_assert(std::endian::native == std::endian::little, "baked navigation meshes are little-endian");

namespace {

constexpr char k_magic[8] = {'H', 'V', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr std::uint32_t k_format_version = 1;
// Files larger than this are not navigation meshes of any scene we make.
constexpr std::size_t k_max_file_bytes = std::size_t{1} << 30;

// 64-bit FNV-1a: each byte is xored in before the multiply, and swapping those two steps would
// give other sums and reject existing files. Empty input returns the starting value.
std::uint64_t checksum(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Appends values back to back, without padding, to a vector it only refers to; that vector must
// outlive the writer.
class Writer {
public:
  explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}
  template <class T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    put_bytes(&value, sizeof(T));
  }
  // Grown then copied rather than `insert`: GCC 12 at -O3 sees a zero-sized destination in the
  // inlined insert and warns falsely (-Wstringop-overflow, GCC bug 106199).
  void put_bytes(const void* data, std::size_t size) {
    // An empty source may have a null data pointer, which `memcpy` must not be given even for zero
    // bytes.
    if (size == 0) return;
    const std::size_t at = m_out.size();
    m_out.resize(at + size);
    std::memcpy(m_out.data() + at, data, size);
  }

private:
  std::vector<std::uint8_t>& m_out;
};

// A bounds-checked cursor over bytes it does not own. `m_at` never passes the end, so the
// subtraction that gives the bytes left cannot wrap. A failed `get` or `skip` changes neither the
// position nor the value.
class Reader {
public:
  explicit Reader(std::span<const std::uint8_t> in) : m_in(in) {}
  template <class T>
  bool get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (m_in.size() - m_at < sizeof(T)) return false;
    std::memcpy(&value, m_in.data() + m_at, sizeof(T));
    m_at += sizeof(T);
    return true;
  }
  bool skip(std::size_t size) {
    if (m_in.size() - m_at < size) return false;
    m_at += size;
    return true;
  }
  std::size_t at() const { return m_at; }
  std::size_t left() const { return m_in.size() - m_at; }
  const std::uint8_t* here() const { return m_in.data() + m_at; }

private:
  std::span<const std::uint8_t> m_in;
  std::size_t m_at = 0;
};

// The order and width of these fields are the file format: `get_settings` must read them in the
// same order, and a change to either needs a new `k_format_version`.
void put_settings(Writer& w, const NavMeshSettings& s) {
  w.put(s.agent_radius);
  w.put(s.agent_height);
  w.put(s.max_climb);
  w.put(s.max_slope);
  w.put(s.cell_size);
  w.put(s.cell_height);
  w.put(s.min_region_area);
  w.put(static_cast<std::int32_t>(s.tile_size));
}

// Stops at the first field that does not fit, leaving `s` partly filled, so the caller must drop
// it when this returns false.
bool get_settings(Reader& r, NavMeshSettings& s) {
  std::int32_t tile = 0;
  bool ok = r.get(s.agent_radius) && r.get(s.agent_height) && r.get(s.max_climb) && r.get(s.max_slope) &&
            r.get(s.cell_size) && r.get(s.cell_height) && r.get(s.min_region_area) && r.get(tile);
  s.tile_size = tile;
  return ok;
}

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
constexpr int align4(int n) { return (n + 3) & ~3; }

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Copies the value out, so `base + offset` need not be aligned for T. It checks no bounds; the
// caller must have done so.
template <class T>
T read_at(const unsigned char* base, std::size_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof(T));
  return value;
}

// Checks one tile as Detour's addTile and queries will read it; empty when it is sound.
std::string check_tile(const unsigned char* data, int size, const detail::TileGrid& grid) {
  if (size < static_cast<int>(sizeof(dtMeshHeader))) return "tile smaller than its header";
  const auto h = read_at<dtMeshHeader>(data, 0);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return "tile is not Detour data of this version";
  // Detour's tile y runs along the world's z axis, hence the comparison with `tiles_z`.
  if (h.x < 0 || h.x >= grid.tiles_x || h.y < 0 || h.y >= grid.tiles_z || h.layer != 0) return "tile outside the grid";
  // The cap of 2^24 on each count also keeps the `int` products in the layout below from
  // overflowing: a 32-byte `dtPoly` times 2^24 is 2^29.
  const int counts[] = {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                        h.bvNodeCount, h.offMeshConCount};
  for (int c : counts)
    if (c < 0 || c > (1 << 24)) return "tile count out of range";
  if (h.polyCount > grid.max_polys) return "tile has more polygons than the grid allows";
  // With no off-mesh connections every polygon is a ground polygon, so the first off-mesh index
  // must equal the polygon count. The loop over polygons relies on this when it accepts ground
  // types only.
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return "tile has off-mesh connections";
  // One detail mesh per polygon lets the polygon loop use the same index for both arrays.
  if (h.detailMeshCount != h.polyCount) return "tile's detail meshes do not match its polygons";
  if (!finite3(h.bmin) || !finite3(h.bmax) || !std::isfinite(h.bvQuantFactor) || !(h.bvQuantFactor >= 0) ||
      !std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb))
    return "tile bounds are not finite";
  // Queries quantise points inside the tile to 16 bits with this factor.
  for (int i = 0; i < 3; ++i)
    if (!(h.bmin[i] <= h.bmax[i]) || (h.bmax[i] - h.bmin[i]) * h.bvQuantFactor > 65535.0f)
      return "tile bounds out of range";

  // The layout dtNavMesh::addTile assumes.
  const std::size_t header_size = static_cast<std::size_t>(align4(sizeof(dtMeshHeader)));
  // Each section starts where the one before it ends, rounded up to 4 bytes. With two vertices,
  // for example, the polygons start 24 bytes after the vertices.
  const std::size_t verts_at = header_size;
  const std::size_t polys_at = verts_at + static_cast<std::size_t>(align4(static_cast<int>(sizeof(float)) * 3 * h.vertCount));
  const std::size_t links_at = polys_at + static_cast<std::size_t>(align4(static_cast<int>(sizeof(dtPoly)) * h.polyCount));
  const std::size_t dmesh_at = links_at + static_cast<std::size_t>(align4(static_cast<int>(sizeof(dtLink)) * h.maxLinkCount));
  const std::size_t dverts_at =
      dmesh_at + static_cast<std::size_t>(align4(static_cast<int>(sizeof(dtPolyDetail)) * h.detailMeshCount));
  const std::size_t dtris_at = dverts_at + static_cast<std::size_t>(align4(static_cast<int>(sizeof(float)) * 3 * h.detailVertCount));
  const std::size_t bv_at = dtris_at + static_cast<std::size_t>(align4(4 * h.detailTriCount));
  const std::size_t off_at = bv_at + static_cast<std::size_t>(align4(static_cast<int>(sizeof(dtBVNode)) * h.bvNodeCount));
  // This match is what keeps the section reads below inside the buffer; the loops only have to
  // check indices stored in the data.
  if (off_at != static_cast<std::size_t>(size)) return "tile size does not match its counts";

  for (int i = 0; i < h.vertCount; ++i) {
    const auto v = read_at<std::array<float, 3>>(data, verts_at + static_cast<std::size_t>(i) * 12);
    if (!finite3(v.data())) return "tile vertex is not finite";
  }
  for (int i = 0; i < h.detailVertCount; ++i) {
    const auto v = read_at<std::array<float, 3>>(data, dverts_at + static_cast<std::size_t>(i) * 12);
    if (!finite3(v.data())) return "tile detail vertex is not finite";
  }
  for (int i = 0; i < h.polyCount; ++i) {
    const auto p = read_at<dtPoly>(data, polys_at + static_cast<std::size_t>(i) * sizeof(dtPoly));
    // The upper bound also keeps `j` inside the fixed `verts` and `neis` arrays.
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON) return "polygon vertex count out of range";
    if (p.getType() != DT_POLYTYPE_GROUND) return "polygon of an unknown type";
    for (int j = 0; j < p.vertCount; ++j) {
      if (p.verts[j] >= h.vertCount) return "polygon vertex index out of range";
      const unsigned short nei = p.neis[j];
      // An edge flagged as external holds a tile side from 0 to 7 in its low byte. Otherwise 0
      // means no neighbour and other values are a polygon index plus one: with 10 polygons, 10
      // means polygon 9 and 11 is rejected.
      if (nei & DT_EXT_LINK) {
        if ((nei & 0xff) >= 8) return "polygon edge with a bad tile side";
      } else if (nei != 0 && nei - 1 >= h.polyCount) {
        return "polygon neighbour index out of range";
      }
    }
    const auto d = read_at<dtPolyDetail>(data, dmesh_at + static_cast<std::size_t>(i) * sizeof(dtPolyDetail));
    // Added in 64 bits, because a 32-bit base near its maximum plus a small count would wrap to a
    // small number and pass.
    if (static_cast<std::uint64_t>(d.vertBase) + d.vertCount > static_cast<std::uint64_t>(h.detailVertCount) ||
        static_cast<std::uint64_t>(d.triBase) + d.triCount > static_cast<std::uint64_t>(h.detailTriCount))
      return "detail mesh out of range";
    for (unsigned t = 0; t < d.triCount; ++t) {
      // A detail triangle takes four bytes, of which the first three are indices. They count the
      // polygon's own vertices first, then its detail vertices: with 4 and 2 of them, 0 to 5 are
      // valid.
      const std::size_t at = dtris_at + (static_cast<std::size_t>(d.triBase) + t) * 4;
      for (std::size_t k = 0; k < 3; ++k)
        if (data[at + k] >= p.vertCount + d.vertCount) return "detail triangle index out of range";
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    const auto n = read_at<dtBVNode>(data, bv_at + static_cast<std::size_t>(i) * sizeof(dtBVNode));
    // A node with `i` of zero or more is a leaf naming a polygon; a negative one says how many
    // nodes to jump when its box is missed. In a tree of 10, node 3 with -7 lands on 10, the end,
    // and passes, while -8 is rejected. Testing against `-h.bvNodeCount` first keeps `i - n.i`
    // from overflowing.
    if (n.i >= 0 ? n.i >= h.polyCount : (n.i < -h.bvNodeCount || i - n.i > h.bvNodeCount))
      return "bounding volume tree index out of range";
  }
  return {};
}

}  // namespace

// Tiles are gathered in a buffer of their own first, because their count, total size and checksum
// stand before them in the file. The order of the header writes must match the reads in
// `from_bytes`.
std::vector<std::uint8_t> NavMesh::to_bytes() const {
  const detail::NavMeshData& d = *m_data;
  std::vector<std::uint8_t> tiles;
  Writer tw(tiles);
  std::uint32_t tile_count = 0;
  for (int i = 0; i < d.mesh->getMaxTiles(); ++i) {
    // The cast picks the const overload of `getTile`, the one Detour makes public.
    const dtMeshTile* tile = static_cast<const dtNavMesh&>(*d.mesh).getTile(i);
    // The mesh keeps a fixed array of tile slots, and a slot with no tile has a null header.
    if (tile->header == nullptr || tile->dataSize <= 0) continue;
    tw.put(static_cast<std::uint32_t>(tile->dataSize));
    tw.put_bytes(tile->data, static_cast<std::size_t>(tile->dataSize));
    ++tile_count;
  }

  std::vector<std::uint8_t> out;
  Writer w(out);
  w.put_bytes(k_magic, sizeof k_magic);
  w.put(k_format_version);
  put_settings(w, d.settings);
  w.put(d.hash);
  for (float o : d.grid.origin) w.put(o);
  w.put(d.grid.tile_width);
  w.put(d.grid.tile_depth);
  w.put(static_cast<std::int32_t>(d.grid.tiles_x));
  w.put(static_cast<std::int32_t>(d.grid.tiles_z));
  w.put(static_cast<std::int32_t>(d.grid.max_polys));
  w.put(tile_count);
  w.put(static_cast<std::uint64_t>(tiles.size()));
  w.put(checksum(tiles.data(), tiles.size()));
  out.insert(out.end(), tiles.begin(), tiles.end());
  return out;
}

// Checks run from cheap to costly, each relying on those before it: header, settings, grid,
// length, checksum, then each tile. Any failure returns an error carrying `source`, and no mesh is
// assembled from part of the input.
NavMeshResult NavMesh::from_bytes(std::span<const std::uint8_t> bytes, std::string_view source) {
  auto fail = [&](std::string_view what) { return NavMeshResult(Error(std::string(what), "", std::string(source))); };
  Reader r(bytes);
  char magic[8] = {};
  std::uint32_t version = 0;
  if (!r.get(magic) || std::memcmp(magic, k_magic, sizeof magic) != 0) return fail("not a baked navigation mesh");
  if (!r.get(version)) return fail("truncated header");
  if (version != k_format_version)
    return fail("format version " + std::to_string(version) + ", expected " + std::to_string(k_format_version));

  NavMeshSettings settings;
  std::uint64_t hash = 0;
  detail::TileGrid grid;
  std::int32_t tiles_x = 0, tiles_z = 0, max_polys = 0;
  std::uint32_t tile_count = 0;
  std::uint64_t tile_bytes = 0, sum = 0;
  if (!get_settings(r, settings) || !r.get(hash) || !r.get(grid.origin) || !r.get(grid.tile_width) ||
      !r.get(grid.tile_depth) || !r.get(tiles_x) || !r.get(tiles_z) || !r.get(max_polys) || !r.get(tile_count) ||
      !r.get(tile_bytes) || !r.get(sum))
    return fail("truncated header");
  if (std::string problem = check_settings(settings); !problem.empty()) return fail("bad settings: " + problem);
  if (!finite3(grid.origin) || !(grid.tile_width > 0) || !(grid.tile_depth > 0) || !std::isfinite(grid.tile_width) ||
      !std::isfinite(grid.tile_depth))
    return fail("bad tile grid");
  // The product is taken in 64 bits, since 65536 by 65536 would not fit in 32. Once it is known to
  // be at most 2^22 (2048 by 2048 just passes), the later `int` product in the same condition
  // cannot overflow.
  if (tiles_x < 1 || tiles_z < 1 || static_cast<std::int64_t>(tiles_x) * tiles_z > (1 << 22) || max_polys < 1 ||
      max_polys > (1 << 22) || tile_count > static_cast<std::uint32_t>(tiles_x * tiles_z))
    return fail("bad tile grid");
  grid.tiles_x = tiles_x;
  grid.tiles_z = tiles_z;
  grid.max_polys = max_polys;
  // After this the checksum below covers exactly the bytes that `to_bytes` summed.
  if (tile_bytes != r.left()) return fail(tile_bytes > r.left() ? "truncated" : "trailing bytes after the tiles");
  if (checksum(r.here(), r.left()) != sum) return fail("checksum mismatch (the file is damaged)");

  std::vector<detail::TileBytes> tiles;
  for (std::uint32_t i = 0; i < tile_count; ++i) {
    std::uint32_t size = 0;
    // The size must also fit in `int`, which is how `TileBytes` and `check_tile` hold it.
    if (!r.get(size) || size > r.left() || size > static_cast<std::uint32_t>(INT32_MAX)) return fail("truncated tile");
    detail::TileBytes tile;
    // Memory from Detour's allocator has to be released with `dtFree`. `tile.bytes` owns it from
    // here on, so the early returns below need no cleanup.
    tile.bytes.reset(static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM)));
    if (!tile.bytes) return fail("out of memory");
    std::memcpy(tile.bytes.get(), r.here(), size);
    tile.size = static_cast<int>(size);
    // Cannot fail, as `size` was compared with the bytes left above.
    r.skip(size);
    if (std::string problem = check_tile(tile.bytes.get(), tile.size, grid); !problem.empty())
      return fail("tile " + std::to_string(i) + ": " + problem);
    tiles.push_back(std::move(tile));
  }
  // The total size can be right while the tile count is too low: a count of 2 over the bytes of
  // three tiles is caught here.
  if (r.left() != 0) return fail("trailing bytes after the tiles");
  return detail::NavMeshData::assemble(settings, hash, grid, std::move(tiles), source);
}

// The size is checked before the buffer is allocated, so an oversized file costs no memory. A file
// that shrinks in between fails the read, and an empty one reads fine but is refused by
// `from_bytes` for its missing magic.
NavMeshResult NavMesh::load(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return Error(ec.message(), "", name);
  if (size > k_max_file_bytes) return Error("too large for a navigation mesh", "", name);
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return Error("cannot be read", "", name);
  return from_bytes(bytes, name);
}

// Writes a sibling file and renames it over the target, so a write that fails midway leaves the
// previous mesh in place. Appending to the whole name keeps both in one directory, and so on one
// file system, as a rename needs.
Status NavMesh::save(const std::filesystem::path& file) const {
  const std::vector<std::uint8_t> bytes = to_bytes();
  std::filesystem::path temp = file;
  temp += ".tmp";
  {
    // The stream lives in its own block so that it is closed before the rename; Windows can refuse
    // to rename an open file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        !out.flush())
      return Error("cannot be written", "", temp.string());
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    // Built before the cleanup, because `remove` reuses `ec` and would overwrite the reason the
    // rename failed.
    Error failed(ec.message(), "", file.string());
    std::filesystem::remove(temp, ec);
    return failed;
  }
  return {};
}

}  // namespace hv
