#pragma once
// World-space triangles a navigation mesh is built from. Triangles face the side from which their
// corners run clockwise (the engine's left-handed convention); only up-facing ones can be walked on.
// A shape added as solid (a box, sphere or capsule collider) is filled from its lowest to its
// highest surface in every cell it covers, so no island of mesh forms inside it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.hpp"

namespace hv {

class NavGeometry {
public:
  /// A run of triangles [first, first + count) that bounds one convex solid.
  struct Solid {
    std::size_t first_triangle = 0;
    std::size_t triangle_count = 0;
  };

  std::vector<Vec3> vertices;
  /// Three vertex indices per triangle. [Limits: 0 <= index < vertices.size()]
  std::vector<int> indices;
  std::vector<Solid> solids;

  void clear();
  std::size_t triangle_count() const { return indices.size() / 3; }

  void add_triangle(Vec3 a, Vec3 b, Vec3 c);
  /// Appends triangles given in any buffer (a collider's surface); marks them as one solid when asked.
  void append(const std::vector<Vec3>& world_vertices, const std::vector<int>& triangle_indices, bool solid);
  /// A box of half extents `half` (units) centred at `center`, outward faces, added as a solid.
  void add_box(Vec3 center, Vec3 half, Quat rotation = k_identity);

  /// Whether every index is in range and every vertex is finite; `first_bad` gets the first bad triangle.
  bool valid(std::size_t* first_bad = nullptr) const;
  /// Smallest and largest corner over all triangles; false when there are none.
  bool bounds(Vec3& lo, Vec3& hi) const;
};

/// 64-bit hash of the triangles in order, each corner rounded to 1/256 unit first so float noise
/// from transforms does not change it. Shared or repeated vertices hash the same as unshared ones.
std::uint64_t geometry_hash(const NavGeometry& geometry);

}  // namespace hv
