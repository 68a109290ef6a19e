/*
 * Gathers world-space triangles into one vertex list and one index list, then checks, measures and
 * hashes them. Each adding function notes the current vertex count first and offsets its new
 * indices by it, so earlier triangles keep their meaning. Solids refer to triangles by position in
 * the index list, so reordering or removing triangles would break them. Run valid before bounds,
 * which reads vertices without range checks; geometry_hash copes with bad indices itself.
 */
#include "engine/nav/nav_geometry.hpp"

#include <cmath>

namespace hv {

namespace {

constexpr std::uint64_t k_fnv_offset = 0xcbf29ce484222325ull;
constexpr std::uint64_t k_fnv_prime = 0x100000001b3ull;

// Feeds the word in from its lowest byte up, FNV-1a style, so the result does not depend on the
// machine's byte order.
void hash_word(std::uint64_t& h, std::uint64_t word) {
  for (int i = 0; i < 8; ++i) {
    h ^= (word >> (8 * i)) & 0xffu;
    h *= k_fnv_prime;
  }
}

// 1/256 unit is far below a voxel (0.2-0.3) yet far above the noise of a rotated transform.
std::int64_t quantise(float v) { return std::llround(static_cast<double>(v) * 256.0); }

}  // namespace

void NavGeometry::clear() {
  vertices.clear();
  indices.clear();
  solids.clear();
}

void NavGeometry::add_triangle(Vec3 a, Vec3 b, Vec3 c) {
  const int base = static_cast<int>(vertices.size());
  vertices.push_back(a);
  vertices.push_back(b);
  vertices.push_back(c);
  indices.push_back(base);
  indices.push_back(base + 1);
  indices.push_back(base + 2);
}

void NavGeometry::append(const std::vector<Vec3>& world_vertices, const std::vector<int>& triangle_indices, bool solid) {
  // Taken before the insert: with 8 vertices already stored, an incoming index 2 becomes 10.
  const int base = static_cast<int>(vertices.size());
  const std::size_t first = triangle_count();
  vertices.insert(vertices.end(), world_vertices.begin(), world_vertices.end());
  for (int i : triangle_indices) indices.push_back(i + base);
  // A call that completes no triangle records no solid, so no empty run is left behind.
  if (solid && triangle_count() > first) solids.push_back({first, triangle_count() - first});
}

void NavGeometry::add_box(Vec3 center, Vec3 half, Quat rotation) {
  const int base = static_cast<int>(vertices.size());
  const std::size_t first = triangle_count();
  for (int i = 0; i < 8; ++i) {
    // Bits of i choose the signs: i = 5 (binary 101) gives +x, -y, +z.
    Vec3 corner{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z};
    vertices.push_back(center + rotation * corner);
  }
  // Corner bits: 1 = +x, 2 = +y, 4 = +z. Each face runs clockwise seen from outside.
  static constexpr int faces[6][4] = {
      {2, 6, 7, 3},  // +y
      {0, 1, 5, 4},  // -y
      {1, 3, 7, 5},  // +x
      {0, 4, 6, 2},  // -x
      {4, 5, 7, 6},  // +z
      {0, 2, 3, 1},  // -z
  };
  for (const auto& f : faces) {
    // Splits each quad into two triangles sharing its first corner: 2, 6, 7, 3 becomes 2, 6, 7 and
    // 2, 7, 3, which keeps the winding.
    for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) indices.push_back(base + k);
  }
  solids.push_back({first, 12});
}

bool NavGeometry::valid(std::size_t* first_bad) const {
  const auto count = static_cast<long long>(vertices.size());
  if (indices.size() % 3 != 0) {
    // With 7 indices triangle_count() is 2, so the number reported is that of the incomplete third
    // triangle.
    if (first_bad) *first_bad = triangle_count();
    return false;
  }
  for (std::size_t t = 0; t < triangle_count(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const int i = indices[t * 3 + static_cast<std::size_t>(k)];
      // The range test must come first, as it guards the vertex reads after it. Vertices that no
      // triangle uses are not checked.
      const bool ok = i >= 0 && i < count && std::isfinite(vertices[static_cast<std::size_t>(i)].x) &&
                      std::isfinite(vertices[static_cast<std::size_t>(i)].y) &&
                      std::isfinite(vertices[static_cast<std::size_t>(i)].z);
      if (!ok) {
        if (first_bad) *first_bad = t;
        return false;
      }
    }
  }
  for (const Solid& s : solids)
    if (s.first_triangle + s.triangle_count > triangle_count()) {
      if (first_bad) *first_bad = s.first_triangle;
      return false;
    }
  return true;
}

bool NavGeometry::bounds(Vec3& lo, Vec3& hi) const {
  // The outputs are left untouched when there is nothing to measure.
  if (indices.empty()) return false;
  lo = hi = vertices[static_cast<std::size_t>(indices[0])];
  for (int i : indices) {
    lo = glm::min(lo, vertices[static_cast<std::size_t>(i)]);
    hi = glm::max(hi, vertices[static_cast<std::size_t>(i)]);
  }
  return true;
}

std::uint64_t geometry_hash(const NavGeometry& geometry) {
  std::uint64_t h = k_fnv_offset;
  hash_word(h, geometry.triangle_count());
  for (int i : geometry.indices) {
    if (i < 0 || static_cast<std::size_t>(i) >= geometry.vertices.size()) {
      // A bad index contributes one fixed word in place of three coordinates, so no vertex is read
      // out of range.
      hash_word(h, ~0ull);
      continue;
    }
    const Vec3 v = geometry.vertices[static_cast<std::size_t>(i)];
    hash_word(h, static_cast<std::uint64_t>(quantise(v.x)));
    hash_word(h, static_cast<std::uint64_t>(quantise(v.y)));
    hash_word(h, static_cast<std::uint64_t>(quantise(v.z)));
  }
  // Which triangles fill as solids changes the mesh too.
  for (const NavGeometry::Solid& s : geometry.solids) {
    hash_word(h, s.first_triangle);
    hash_word(h, s.triangle_count);
  }
  return h;
}

}  // namespace hv
