#pragma once
// Built-in meshes made in code, the stand-ins for artwork that scenes name ("box", "sphere", ...).
// Data only, no GPU objects: the renderer uploads it and mesh colliders are built from it.
//
// Conventions: units are world units in the mesh's own space; every triangle winds so that
// cross(b - a, c - a) points out of the surface, the way its vertex normals point.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"

namespace hv {

struct MeshData {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  ///< Unit length, one per position.
  std::vector<Vec2> uvs;      ///< One per position, in [0, 1].
  std::vector<std::uint32_t> indices;  ///< Three per triangle, into positions.

  std::size_t triangle_count() const { return indices.size() / 3; }
};

/// The built-in mesh of this name, built on first use and kept for the program's life (safe to call
/// from any thread); null for an unknown name. Names:
/// "box" unit cube centred on the origin; "sphere" radius 0.5; "capsule" radius 0.5, height 2 along y;
/// "cylinder" radius 0.5, height 2 along y; "plane" 10 x 10 in xz facing +y (10 x 10 cells);
/// "quad" 1 x 1 in xy facing -z.
const MeshData* builtin_mesh(std::string_view name);

}  // namespace hv
