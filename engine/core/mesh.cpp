/*
 * Builds six simple meshes in code and hands them out by name. Each builder appends vertices, then
 * joins their indices into triangles; the vertices must exist first, because winding is worked out
 * from their positions and normals. Vertices are doubled where a normal or texture coordinate has
 * to jump, as at box edges, cylinder rims and the seam of round shapes. A shape is built on its
 * first request and shared afterwards.
 */
#include "engine/core/mesh.hpp"

#include <cmath>
#include <numbers>

namespace hv {
namespace {

constexpr float k_pi = std::numbers::pi_v<float>;

// `normal` may have any length but zero, which would normalise to NaN.
std::uint32_t add_vertex(MeshData& m, Vec3 position, Vec3 normal, Vec2 uv) {
  m.positions.push_back(position);
  m.normals.push_back(glm::normalize(normal));
  m.uvs.push_back(uv);
  return static_cast<std::uint32_t>(m.positions.size() - 1);
}

// Winds each triangle by its vertex normals, so no builder has to get the order right by hand.
// Degenerate triangles (the pole rows of a sphere) are dropped.
void add_triangle(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  Vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
  // The length of n is twice the triangle's area, so this drops areas below about 5e-7.
  if (glm::dot(n, n) < 1e-12f) return;
  if (glm::dot(n, m.normals[a] + m.normals[b] + m.normals[c]) < 0.0f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// Corners go round the edge, in either direction; the split runs along a-c. At a sphere's pole one
// triangle collapses and the other stays.
void add_quad(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  add_triangle(m, a, b, c);
  add_triangle(m, a, c, d);
}

// Rings of vertices from the top pole to the bottom one. With a `stretch`, the upper half is raised and
// the lower half lowered by it, and the equator ring doubles so the band between them is a cylinder.
MeshData make_round(float radius, float stretch, int segments, int rows) {
  struct Ring {
    float theta, lift;
  };
  std::vector<Ring> rings;
  for (int i = 0; i <= rows; ++i) {
    float theta = k_pi * static_cast<float>(i) / static_cast<float>(rows);
    // Only an even `rows` puts a ring on the equator: with 16, i = 8 is pushed twice, making 18
    // rings instead of 17.
    if (stretch > 0.0f && 2 * i == rows) {
      rings.push_back({theta, stretch});
      rings.push_back({theta, -stretch});
    } else {
      rings.push_back({theta, 2 * i < rows ? stretch : -stretch});
    }
  }
  MeshData m;
  // Half the full height: 0.5 + 0.5 = 1 for the capsule, so v below runs from 0 at y = -1 to 1 at
  // y = 1.
  const float extent = radius + stretch;
  std::vector<std::uint32_t> previous, current;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    current.clear();
    // One vertex more than `segments`: the last repeats the first position with u = 1, so the
    // final quad's texture doesn't run back to 0.
    for (int j = 0; j <= segments; ++j) {
      float phi = 2.0f * k_pi * static_cast<float>(j) / static_cast<float>(segments);
      float theta = rings[i].theta;
      Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      Vec3 p = n * radius + Vec3{0.0f, rings[i].lift, 0.0f};
      Vec2 uv{static_cast<float>(j) / static_cast<float>(segments), (p.y + extent) / (2.0f * extent)};
      current.push_back(add_vertex(m, p, n, uv));
    }
    if (i > 0)
      for (std::size_t j = 0; j < static_cast<std::size_t>(segments); ++j)
        add_quad(m, previous[j], previous[j + 1], current[j + 1], current[j]);
    std::swap(previous, current);
  }
  return m;
}

MeshData make_box() {
  MeshData m;
  // Each face: its normal and two in-face axes.
  const Vec3 faces[6][3] = {
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& f : faces) {
    std::uint32_t v[4];
    const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // For the first face, corner (-1, -1) gives 0.5 * ((1, 0, 0) - (0, 0, 1) - (0, 1, 0)) = (0.5,
    // -0.5, -0.5), with uv (0, 0).
    for (int k = 0; k < 4; ++k)
      v[k] = add_vertex(m, 0.5f * (f[0] + corners[k].x * f[1] + corners[k].y * f[2]), f[0],
                        Vec2{0.5f * (corners[k].x + 1.0f), 0.5f * (corners[k].y + 1.0f)});
    add_quad(m, v[0], v[1], v[2], v[3]);
  }
  return m;
}

MeshData make_cylinder(float radius, float height, int segments) {
  MeshData m;
  const float half = 0.5f * height;
  std::vector<std::uint32_t> top, bottom;
  for (int j = 0; j <= segments; ++j) {
    float phi = 2.0f * k_pi * static_cast<float>(j) / static_cast<float>(segments);
    Vec3 n{std::cos(phi), 0.0f, std::sin(phi)};
    float u = static_cast<float>(j) / static_cast<float>(segments);
    top.push_back(add_vertex(m, n * radius + Vec3{0, half, 0}, n, {u, 1.0f}));
    bottom.push_back(add_vertex(m, n * radius - Vec3{0, half, 0}, n, {u, 0.0f}));
  }
  for (std::size_t j = 0; j < static_cast<std::size_t>(segments); ++j) add_quad(m, top[j], top[j + 1], bottom[j + 1], bottom[j]);
  // Caps with their own flat normals.
  for (float side : {1.0f, -1.0f}) {
    Vec3 n{0, side, 0};
    std::uint32_t centre = add_vertex(m, n * half, n, {0.5f, 0.5f});
    for (int j = 0; j <= segments; ++j) {
      float phi = 2.0f * k_pi * static_cast<float>(j) / static_cast<float>(segments);
      Vec3 rim{std::cos(phi) * radius, side * half, std::sin(phi) * radius};
      std::uint32_t v = add_vertex(m, rim, n, {0.5f + std::cos(phi) * 0.5f, 0.5f + std::sin(phi) * 0.5f});
      // Rim vertices are appended one after another, so v - 1 is the previous one; the first has
      // none to join.
      if (j > 0) add_triangle(m, centre, v - 1, v);
    }
  }
  return m;
}

MeshData make_plane(float size, int cells) {
  MeshData m;
  const int n = cells + 1;
  for (int iz = 0; iz < n; ++iz)
    for (int ix = 0; ix < n; ++ix) {
      float u = static_cast<float>(ix) / static_cast<float>(cells), v = static_cast<float>(iz) / static_cast<float>(cells);
      add_vertex(m, {(u - 0.5f) * size, 0.0f, (v - 0.5f) * size}, k_up, {u, v});
    }
  for (int iz = 0; iz < cells; ++iz)
    for (int ix = 0; ix < cells; ++ix) {
      // Must match the row order of the loop above: with 10 cells n is 11, so at(3, 2) is 2 * 11 +
      // 3 = 25.
      auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * n + x); };
      add_quad(m, at(ix, iz), at(ix + 1, iz), at(ix + 1, iz + 1), at(ix, iz + 1));
    }
  return m;
}

MeshData make_quad() {
  MeshData m;
  const Vec3 n{0, 0, -1};
  std::uint32_t a = add_vertex(m, {-0.5f, -0.5f, 0}, n, {0, 0});
  std::uint32_t b = add_vertex(m, {0.5f, -0.5f, 0}, n, {1, 0});
  std::uint32_t c = add_vertex(m, {0.5f, 0.5f, 0}, n, {1, 1});
  std::uint32_t d = add_vertex(m, {-0.5f, 0.5f, 0}, n, {0, 1});
  // The cross product for a, b, c points to +z, against the normals, so add_triangle stores a, c,
  // b.
  add_quad(m, a, b, c, d);
  return m;
}

}  // namespace

// Names match exactly, and any other gives null. The mesh belongs to this function and lasts until
// the program exits, so callers must not delete it.
const MeshData* builtin_mesh(std::string_view name) {
  // Function statics: built once, on first use, safely from any thread.
  if (name == "box") {
    static const MeshData mesh = make_box();
    return &mesh;
  }
  if (name == "sphere") {
    static const MeshData mesh = make_round(0.5f, 0.0f, 24, 16);
    return &mesh;
  }
  if (name == "capsule") {
    static const MeshData mesh = make_round(0.5f, 0.5f, 24, 16);
    return &mesh;
  }
  if (name == "cylinder") {
    static const MeshData mesh = make_cylinder(0.5f, 2.0f, 24);
    return &mesh;
  }
  if (name == "plane") {
    static const MeshData mesh = make_plane(10.0f, 10);
    return &mesh;
  }
  if (name == "quad") {
    static const MeshData mesh = make_quad();
    return &mesh;
  }
  return nullptr;
}

}  // namespace hv
