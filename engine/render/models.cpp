/*
 * Turns a model name into coloured geometry, assembled from simple shapes the first time it is
 * asked for. builtin_model finds the name in a fixed table and runs that entry's builder once;
 * later calls get the stored result. A builder starts from an empty ModelData and appends shapes
 * through small helpers that all end in add, which keeps positions, normals, uvs and colours the
 * same length. Spheres, boxes, cylinders and capsules come from builtin_mesh, while the cone, roof
 * prism and rock are generated here and kept in function statics. Angles given to the helpers are
 * in degrees.
 */
#include "engine/render/models.hpp"

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

namespace hv {
namespace {

constexpr float k_pi = std::numbers::pi_v<float>;
const Vec4 k_white{1.0f, 1.0f, 1.0f, 1.0f};
// Colours multiply the material's, so this stays nearly black under any material colour in 0..1: a
// red of 0.8 gives 0.06 × 0.8 = 0.048.
const Vec4 k_eye{0.06f, 0.05f, 0.05f, 1.0f};
const Vec4 k_pink{0.95f, 0.62f, 0.66f, 1.0f};
const Vec4 k_leaf{0.30f, 0.56f, 0.22f, 1.0f};
const Vec4 k_dark_leaf{0.18f, 0.42f, 0.20f, 1.0f};
const Vec4 k_trunk{0.45f, 0.32f, 0.20f, 1.0f};

// Appends `part` moved by `pose`, keeping its winding (poses here never mirror).
void add(ModelData& m, const MeshData& part, const Mat4& pose, Vec4 color) {
  // Taken before any vertex is pushed, because the part's indices count from zero: with 24
  // vertices already present, its index 5 becomes 29.
  const auto base = static_cast<std::uint32_t>(m.mesh.positions.size());
  // Uneven scaling would tilt normals off the surface if they were moved like positions; the
  // inverse transpose keeps them perpendicular. It needs an invertible pose, so no component of a
  // size may be zero.
  const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(pose)));
  for (std::size_t i = 0; i < part.positions.size(); ++i) {
    m.mesh.positions.push_back(Vec3(pose * Vec4(part.positions[i], 1.0f)));
    m.mesh.normals.push_back(glm::normalize(normal_matrix * part.normals[i]));
    m.mesh.uvs.push_back(part.uvs[i]);
    // Repeated for each vertex, since colors must hold one entry per position.
    m.colors.push_back(color);
  }
  for (std::uint32_t index : part.indices) m.mesh.indices.push_back(base + index);
}

Mat4 pose(Vec3 position, Vec3 size, Vec3 euler = Vec3(0.0f)) { return trs(position, quat_from_euler(euler), size); }

// Shapes with the primitives' conventions: a sphere of diameter `size`, a box of `size`, a
// cylinder or capsule `size.y` long along its own y.
void sphere(ModelData& m, Vec3 at, Vec3 size, Vec4 color, Vec3 euler = Vec3(0.0f)) {
  add(m, *builtin_mesh("sphere"), pose(at, size, euler), color);
}
void box(ModelData& m, Vec3 at, Vec3 size, Vec4 color, Vec3 euler = Vec3(0.0f)) {
  add(m, *builtin_mesh("box"), pose(at, size, euler), color);
}
void cylinder(ModelData& m, Vec3 at, Vec3 size, Vec4 color, Vec3 euler = Vec3(0.0f)) {
  // The mesh runs from y = −1 to 1, so half the length is the scale: a size.y of 2.4 scales by 1.2
  // and gives a cylinder 2.4 long, centred on `at`.
  add(m, *builtin_mesh("cylinder"), pose(at, Vec3(size.x, size.y * 0.5f, size.z), euler), color);
}
void capsule(ModelData& m, Vec3 at, Vec3 size, Vec4 color, Vec3 euler = Vec3(0.0f)) {
  // Halved as for the cylinder. The scale also acts on the round ends, so they become flatter or
  // longer with the proportions of `size`.
  add(m, *builtin_mesh("capsule"), pose(at, Vec3(size.x, size.y * 0.5f, size.z), euler), color);
}

// Own triangles face the way their vertex normals point, as the primitives do.
void add_triangle(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const Vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
  // The cross product's length is twice the area, so this drops triangles with coinciding or
  // collinear corners. Vertices appended for them beforehand stay in the mesh, unreferenced.
  if (glm::dot(n, n) < 1e-14f) return;
  // Swapping two corners reverses the winding, so callers may pass corners in either order as long
  // as the normals point outwards.
  if (glm::dot(n, m.normals[a] + m.normals[b] + m.normals[c]) < 0.0f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

std::uint32_t vertex(MeshData& m, Vec3 p, Vec3 n, Vec2 uv) {
  m.positions.push_back(p);
  // Callers may pass a direction of any length except zero, which has no direction to normalise.
  m.normals.push_back(glm::normalize(n));
  m.uvs.push_back(uv);
  return static_cast<std::uint32_t>(m.positions.size() - 1);
}

// Radius 0.5 at y = −1, apex at y = 1 (the cylinder's extent).
MeshData make_cone(int segments) {
  MeshData m;
  const float slope = 0.5f / 2.0f;  // radius over height: the side normal leans up by it
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2.0f * k_pi * static_cast<float>(i) / static_cast<float>(segments);
    // The last segment ends at a full turn with u = 1 and its own vertices, instead of returning
    // to the first ones at u = 0, so a texture doesn't run backwards across the seam.
    const float a1 = 2.0f * k_pi * static_cast<float>(i + 1) / static_cast<float>(segments);
    // The apex has no single side normal, so each segment gets its own apex vertex facing the
    // middle of its angle.
    const float am = (a0 + a1) * 0.5f;
    const Vec3 p0(0.5f * std::cos(a0), -1.0f, 0.5f * std::sin(a0)), p1(0.5f * std::cos(a1), -1.0f, 0.5f * std::sin(a1));
    const Vec3 n0(std::cos(a0), slope, std::sin(a0)), n1(std::cos(a1), slope, std::sin(a1)), nm(std::cos(am), slope, std::sin(am));
    const float u0 = static_cast<float>(i) / static_cast<float>(segments), u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
    // The vertex calls may run in any order; that changes only the numbering, because each
    // returned index still reaches its own parameter.
    add_triangle(m, vertex(m, p0, n0, {u0, 0.0f}), vertex(m, p1, n1, {u1, 0.0f}), vertex(m, Vec3(0.0f, 1.0f, 0.0f), nm, {(u0 + u1) * 0.5f, 1.0f}));
    // The base needs separate vertices, since its normals point down while the side's point
    // outwards. Each segment therefore adds six vertices and two triangles.
    const std::uint32_t c = vertex(m, Vec3(0.0f, -1.0f, 0.0f), k_down, {0.5f, 0.5f});
    add_triangle(m, c, vertex(m, p0, k_down, {0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)}),
                 vertex(m, p1, k_down, {0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)}));
  }
  return m;
}

const MeshData& cone_mesh() {
  // Several models use the cone and may be built on different threads at once, each under its own
  // once_flag; initialisation of a function static is itself guarded, so the mesh is still made
  // once.
  static const MeshData mesh = make_cone(12);
  return mesh;
}

void cone(ModelData& m, Vec3 at, Vec3 size, Vec4 color, Vec3 euler = Vec3(0.0f)) {
  // `at` is the middle of the height, not the base: a size.y of 1.6 at y = 1.6 reaches from 0.8 to
  // 2.4.
  add(m, cone_mesh(), pose(at, Vec3(size.x, size.y * 0.5f, size.z), euler), color);
}

// A triangular prism 1 wide (x), 1 high (apex at y = 0.5), 1 deep (z), flat-shaded: a roof.
MeshData make_prism() {
  MeshData m;
  const Vec3 l0(-0.5f, -0.5f, -0.5f), r0(0.5f, -0.5f, -0.5f), t0(0.0f, 0.5f, -0.5f);
  const Vec3 l1(-0.5f, -0.5f, 0.5f), r1(0.5f, -0.5f, 0.5f), t1(0.0f, 0.5f, 0.5f);
  // Corners go round the edge in order, so that the split along a–c yields two triangles that
  // don't overlap. All four share one normal, which gives the flat shading.
  auto quad = [&m](Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    const std::uint32_t ia = vertex(m, a, n, {0, 0}), ib = vertex(m, b, n, {1, 0}), ic = vertex(m, c, n, {1, 1}), id = vertex(m, d, n, {0, 1});
    add_triangle(m, ia, ib, ic);
    add_triangle(m, ia, ic, id);
  };
  // The left slope runs along (0.5, 1), and (−1, 0.5) is perpendicular to it: −0.5 + 0.5 = 0.
  quad(l0, t0, t1, l1, Vec3(-1.0f, 0.5f, 0.0f));
  quad(r0, r1, t1, t0, Vec3(1.0f, 0.5f, 0.0f));
  quad(l0, l1, r1, r0, k_down);
  add_triangle(m, vertex(m, l0, k_back, {0, 0}), vertex(m, r0, k_back, {1, 0}), vertex(m, t0, k_back, {0.5f, 1}));
  add_triangle(m, vertex(m, l1, k_forward, {0, 0}), vertex(m, r1, k_forward, {1, 0}), vertex(m, t1, k_forward, {0.5f, 1}));
  return m;
}

// A lumpy low-poly ball, flat-shaded: rocks.
MeshData make_rock(std::uint32_t seed) {
  constexpr int segments = 9, rows = 6;
  auto radius = [seed](int i, int j) {
    // j wraps at `segments`, so column 9 gets the radius of column 0 and the ball closes without a
    // step. The hash depends only on the grid point and seed, so neighbouring faces agree on
    // shared corners.
    std::uint32_t h = static_cast<std::uint32_t>(i * 73856093) ^ static_cast<std::uint32_t>((j % segments) * 19349663) ^ (seed * 83492791u);
    h = (h ^ (h >> 13)) * 1274126177u;
    // The low byte of the hash spreads the radius over 0.39 to 0.54.
    const float r = 0.5f * (0.78f + 0.3f * static_cast<float>(h & 0xffu) / 255.0f);
    // All columns meet in one point at each pole, so the radius there must not depend on j.
    return (i == 0 || i == rows) ? 0.45f : r;
  };
  auto point = [&](int i, int j) {
    const float theta = k_pi * static_cast<float>(i) / rows, phi = 2.0f * k_pi * static_cast<float>(j) / segments;
    const Vec3 dir(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    return dir * radius(i, j);
  };
  MeshData m;
  auto face = [&m](Vec3 a, Vec3 b, Vec3 c) {
    Vec3 n = glm::cross(b - a, c - a);
    // At the poles one triangle of each cell collapses to a line. Leaving before the vertex calls
    // adds no stray vertices and never normalises a zero normal; 90 of the 108 triangles remain.
    if (glm::dot(n, n) < 1e-14f) return;
    if (glm::dot(n, a + b + c) < 0.0f) n = -n;  // outwards from the centre
    // Every face has three vertices of its own with the same normal; sharing them between faces
    // would need one normal for several directions.
    add_triangle(m, vertex(m, a, n, {0, 0}), vertex(m, b, n, {1, 0}), vertex(m, c, n, {0, 1}));
  };
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < segments; ++j) {
      // a and b lie on the upper ring, c and d below them, so a–d is the diagonal both triangles
      // share.
      const Vec3 a = point(i, j), b = point(i, j + 1), c = point(i + 1, j), d = point(i + 1, j + 1);
      face(a, b, d);
      face(a, d, c);
    }
  return m;
}

// ---- Creatures ----

ModelData rabbit() {
  ModelData m;
  sphere(m, {0.0f, 0.32f, -0.05f}, {0.52f, 0.50f, 0.72f}, k_white);
  sphere(m, {0.0f, 0.27f, -0.24f}, {0.58f, 0.46f, 0.48f}, k_white);
  sphere(m, {0.0f, 0.58f, 0.30f}, {0.36f, 0.34f, 0.40f}, k_white);
  // The sides are mirrored by negating the x offset and the roll. A negative scale would mirror
  // too, but would reverse the winding that add copies unchanged.
  for (float side : {-1.0f, 1.0f}) {
    capsule(m, {0.08f * side, 0.86f, 0.24f}, {0.10f, 0.36f, 0.05f}, k_white, {-12.0f, 0.0f, -10.0f * side});
    // Thinner than the ear and 0.03 further forward: before tilting, its front is at 0.28 and the
    // ear's at 0.265, so the pink shows on the front only.
    capsule(m, {0.08f * side, 0.86f, 0.27f}, {0.06f, 0.28f, 0.02f}, k_pink, {-12.0f, 0.0f, -10.0f * side});
    sphere(m, {0.12f * side, 0.63f, 0.44f}, Vec3(0.07f), k_eye);
    sphere(m, {0.10f * side, 0.06f, 0.20f}, {0.10f, 0.08f, 0.18f}, k_white);
    sphere(m, {0.16f * side, 0.07f, -0.22f}, {0.14f, 0.10f, 0.30f}, k_white);
  }
  sphere(m, {0.0f, 0.55f, 0.50f}, Vec3(0.06f), k_pink);
  sphere(m, {0.0f, 0.36f, -0.46f}, Vec3(0.20f), Vec4(1.0f));
  return m;
}

// The player's rabbit, in parts its rig poses: each part's origin is its joint (the body's is the
// rabbit's feet, the head's the neck, a leg's the shoulder or hip), placed by the scene.
ModelData hero_rabbit_body() {
  ModelData m;
  sphere(m, {0.0f, 0.33f, -0.04f}, {0.50f, 0.48f, 0.70f}, k_white);   // back
  sphere(m, {0.0f, 0.28f, -0.22f}, {0.58f, 0.46f, 0.50f}, k_white);   // haunches
  sphere(m, {0.0f, 0.36f, 0.16f}, {0.40f, 0.40f, 0.38f}, k_white);    // chest
  sphere(m, {0.0f, 0.40f, -0.46f}, Vec3(0.20f), k_white);             // tail
  return m;
}

ModelData hero_rabbit_head() {
  ModelData m;
  sphere(m, {0.0f, 0.10f, 0.10f}, {0.36f, 0.34f, 0.40f}, k_white);
  sphere(m, {0.0f, 0.03f, 0.25f}, {0.22f, 0.16f, 0.16f}, k_white);    // muzzle
  for (float side : {-1.0f, 1.0f}) {
    // Positions count from the neck joint: before tilting, the ear spans y = 0.19 to 0.57 above
    // it. Moving the parts relative to this origin changes the point the head turns about.
    capsule(m, {0.08f * side, 0.38f, 0.04f}, {0.10f, 0.38f, 0.05f}, k_white, {-14.0f, 0.0f, -12.0f * side});
    capsule(m, {0.08f * side, 0.38f, 0.07f}, {0.06f, 0.30f, 0.02f}, k_pink, {-14.0f, 0.0f, -12.0f * side});
    sphere(m, {0.12f * side, 0.15f, 0.24f}, Vec3(0.08f), k_eye);
    sphere(m, {0.05f * side, 0.0f, 0.31f}, Vec3(0.025f), k_eye);         // whisker pads
  }
  sphere(m, {0.0f, 0.06f, 0.33f}, {0.07f, 0.05f, 0.05f}, k_pink);      // nose
  box(m, {0.0f, -0.04f, 0.31f}, {0.05f, 0.05f, 0.015f}, Vec4(1.0f));   // teeth
  return m;
}

ModelData hero_rabbit_foreleg() {
  ModelData m;
  // Reaches from 0.03 above the shoulder joint to 0.19 below it, so the leg's top overlaps the
  // joint when it swings.
  capsule(m, {0.0f, -0.08f, 0.0f}, {0.09f, 0.22f, 0.09f}, k_white);
  sphere(m, {0.0f, -0.18f, 0.04f}, {0.10f, 0.07f, 0.16f}, k_white);
  return m;
}

ModelData hero_rabbit_hindleg() {
  ModelData m;
  sphere(m, {0.0f, -0.06f, 0.0f}, {0.15f, 0.22f, 0.28f}, k_white);
  // The sole is at −0.19 − 0.035 = −0.225, so an unturned, unscaled leg touches the ground with
  // its hip 0.225 up. The foreleg's paw ends at −0.215.
  sphere(m, {0.0f, -0.19f, 0.06f}, {0.12f, 0.07f, 0.30f}, k_white);
  return m;
}

ModelData kitten() {
  ModelData m;
  const Vec4 nose{0.85f, 0.45f, 0.5f, 1.0f};
  const Vec4 eye{0.35f, 0.7f, 0.25f, 1.0f};
  // The capsule is long along y; a pitch of 90 lays it along z as a body from −0.35 to 0.35.
  capsule(m, {0.0f, 0.36f, 0.0f}, {0.30f, 0.70f, 0.30f}, k_white, {90.0f, 0.0f, 0.0f});
  sphere(m, {0.0f, 0.56f, 0.40f}, {0.32f, 0.30f, 0.30f}, k_white);
  for (float side : {-1.0f, 1.0f}) {
    cone(m, {0.09f * side, 0.74f, 0.38f}, {0.12f, 0.14f, 0.08f}, k_white, {0.0f, 0.0f, -15.0f * side});
    sphere(m, {0.08f * side, 0.60f, 0.54f}, Vec3(0.06f), eye);
    // Legs span y = −0.01 to 0.25 and the body's underside is at 0.21, so their tops are hidden
    // inside it.
    for (float z : {-0.22f, 0.22f}) cylinder(m, {0.1f * side, 0.12f, z}, {0.08f, 0.26f, 0.08f}, k_white);
  }
  sphere(m, {0.0f, 0.53f, 0.56f}, Vec3(0.04f), nose);
  capsule(m, {0.0f, 0.55f, -0.42f}, {0.06f, 0.45f, 0.06f}, k_white, {-35.0f, 0.0f, 0.0f});
  return m;
}

ModelData snake() {
  ModelData m;
  constexpr int segments = 14;
  for (int i = 0; i < segments; ++i) {
    // Runs from 0 at the front to exactly 1 on the last ball, taking z from 0.55 to −0.95 and the
    // width from 0.17 down to about 0.06.
    const float t = static_cast<float>(i) / (segments - 1);
    const float z = 0.55f - t * 1.5f;
    const float d = 0.17f * (1.0f - 0.65f * t);
    // The sine of z bends the row sideways. Height follows d, so the thinning tail stays near the
    // ground rather than floating at the front's height.
    sphere(m, {0.14f * std::sin(z * 4.0f), d * 0.5f, z}, {d, d * 0.85f, d * 1.35f}, k_white);
  }
  // 0.7 × 4 = 2.8 continues the body's curve to the head. The eyes and tongue use the same 2.8, so
  // a change to the bend must be made in all three.
  sphere(m, {0.14f * std::sin(0.7f * 4.0f), 0.09f, 0.72f}, {0.19f, 0.12f, 0.26f}, k_white);
  for (float side : {-1.0f, 1.0f}) sphere(m, {0.14f * std::sin(2.8f) + 0.06f * side, 0.13f, 0.78f}, Vec3(0.04f), k_eye);
  box(m, {0.14f * std::sin(2.8f), 0.08f, 0.88f}, {0.015f, 0.005f, 0.08f}, Vec4(0.8f, 0.1f, 0.1f, 1.0f));
  return m;
}

ModelData scorpion() {
  ModelData m;
  sphere(m, {0.0f, 0.12f, 0.15f}, {0.30f, 0.14f, 0.36f}, k_white);
  sphere(m, {0.0f, 0.12f, -0.12f}, {0.26f, 0.13f, 0.30f}, k_white);
  // The tail curls up and over the back.
  for (int i = 0; i < 5; ++i) {
    const float a = static_cast<float>(i) * 0.55f;
    // Balls 0 to 2 move back from z = −0.28 to about −0.46; from ball 3 the added 0.08 × i brings
    // them forward to about −0.26 and −0.16, while the sine lifts them to about 0.46.
    sphere(m, {0.0f, 0.14f + 0.32f * std::sin(a), -0.28f - 0.22f * std::sin(a * 0.9f) + 0.08f * static_cast<float>(i) * (i > 2 ? 1.0f : 0.0f)},
           Vec3(0.12f - 0.012f * static_cast<float>(i)), k_white);
  }
  cone(m, {0.0f, 0.50f, -0.06f}, {0.06f, 0.12f, 0.06f}, k_eye, {120.0f, 0.0f, 0.0f});
  for (float side : {-1.0f, 1.0f}) {
    capsule(m, {0.18f * side, 0.12f, 0.40f}, {0.05f, 0.26f, 0.05f}, k_white, {90.0f, 30.0f * side, 0.0f});
    sphere(m, {0.26f * side, 0.12f, 0.55f}, {0.12f, 0.08f, 0.16f}, k_white);
    // Four pairs at z = 0.18, 0.07, −0.04 and −0.15, rolled to opposite sides.
    for (int leg = 0; leg < 4; ++leg)
      capsule(m, {0.2f * side, 0.07f, 0.18f - 0.11f * static_cast<float>(leg)}, {0.03f, 0.24f, 0.03f}, k_white, {0.0f, 0.0f, 65.0f * side});
    sphere(m, {0.06f * side, 0.18f, 0.30f}, Vec3(0.035f), k_eye);
  }
  return m;
}

ModelData ant() {
  ModelData m;
  sphere(m, {0.0f, 0.16f, 0.30f}, {0.16f, 0.15f, 0.17f}, k_white);
  sphere(m, {0.0f, 0.15f, 0.10f}, {0.13f, 0.12f, 0.22f}, k_white);
  sphere(m, {0.0f, 0.18f, -0.18f}, {0.24f, 0.22f, 0.34f}, k_white);
  for (float side : {-1.0f, 1.0f}) {
    for (int leg = 0; leg < 3; ++leg)
      capsule(m, {0.1f * side, 0.08f, 0.16f - 0.08f * static_cast<float>(leg)}, {0.025f, 0.24f, 0.025f}, k_white, {0.0f, 0.0f, 60.0f * side});
    capsule(m, {0.05f * side, 0.28f, 0.40f}, {0.015f, 0.18f, 0.015f}, k_white, {50.0f, 0.0f, -20.0f * side});
  }
  return m;
}

ModelData spider() {
  ModelData m;
  sphere(m, {0.0f, 0.20f, -0.12f}, {0.34f, 0.28f, 0.40f}, k_white);
  sphere(m, {0.0f, 0.17f, 0.15f}, {0.20f, 0.16f, 0.20f}, k_white);
  for (float side : {-1.0f, 1.0f}) {
    for (int leg = 0; leg < 4; ++leg) {
      const float z = 0.22f - 0.09f * static_cast<float>(leg);
      // 1.5 is the middle of legs 0 to 3, so the yaws are 30, 10, −10 and −30 degrees and the legs
      // fan out evenly.
      capsule(m, {0.17f * side, 0.20f, z}, {0.03f, 0.26f, 0.03f}, k_white, {0.0f, 20.0f * side * (1.5f - static_cast<float>(leg)), -70.0f * side});
      // The outer half of each leg; z × 1.4 spreads these further than the inner halves, from 0.22
      // to 0.308 for the first.
      capsule(m, {0.32f * side, 0.10f, z * 1.4f}, {0.025f, 0.24f, 0.025f}, k_white, {0.0f, 0.0f, -20.0f * side});
    }
    sphere(m, {0.05f * side, 0.21f, 0.25f}, Vec3(0.04f), Vec4(0.8f, 0.1f, 0.1f, 1.0f));
  }
  return m;
}

ModelData turtle() {
  ModelData m;
  // Shell and skin aren't white, so a material tints these hues instead of replacing them.
  const Vec4 shell{0.42f, 0.50f, 0.26f, 1.0f};
  const Vec4 skin{0.62f, 0.66f, 0.40f, 1.0f};
  sphere(m, {0.0f, 0.24f, 0.0f}, {0.78f, 0.42f, 0.95f}, shell);
  cylinder(m, {0.0f, 0.12f, 0.0f}, {0.80f, 0.06f, 0.96f}, skin);
  sphere(m, {0.0f, 0.22f, 0.56f}, {0.22f, 0.20f, 0.26f}, skin);
  for (float side : {-1.0f, 1.0f}) {
    sphere(m, {0.07f * side, 0.26f, 0.66f}, Vec3(0.04f), k_eye);
    for (float z : {-0.3f, 0.3f}) sphere(m, {0.34f * side, 0.08f, z}, {0.18f, 0.12f, 0.20f}, skin);
  }
  cone(m, {0.0f, 0.14f, -0.52f}, {0.08f, 0.14f, 0.08f}, skin, {-90.0f, 0.0f, 0.0f});
  return m;
}

ModelData animal() {
  ModelData m;
  // After the pitch, size.z is the body's vertical thickness: 0.42 about y = 0.62 puts the
  // underside at 0.41, below the leg tops at 0.49.
  capsule(m, {0.0f, 0.62f, 0.0f}, {0.38f, 0.95f, 0.42f}, k_white, {90.0f, 0.0f, 0.0f});
  capsule(m, {0.0f, 0.85f, 0.42f}, {0.16f, 0.40f, 0.16f}, k_white, {40.0f, 0.0f, 0.0f});
  sphere(m, {0.0f, 1.02f, 0.56f}, {0.22f, 0.22f, 0.32f}, k_white);
  for (float side : {-1.0f, 1.0f}) {
    for (float z : {-0.30f, 0.30f}) cylinder(m, {0.12f * side, 0.24f, z}, {0.09f, 0.50f, 0.09f}, k_white);
    cone(m, {0.08f * side, 1.16f, 0.50f}, {0.07f, 0.12f, 0.05f}, k_white, {0.0f, 0.0f, -20.0f * side});
    sphere(m, {0.08f * side, 1.05f, 0.68f}, Vec3(0.05f), k_eye);
  }
  capsule(m, {0.0f, 0.68f, -0.50f}, {0.06f, 0.30f, 0.06f}, k_white, {-50.0f, 0.0f, 0.0f});
  return m;
}

ModelData bird() {
  ModelData m;
  const Vec4 beak{0.95f, 0.65f, 0.15f, 1.0f};
  sphere(m, {0.0f, 0.20f, 0.0f}, {0.22f, 0.22f, 0.34f}, k_white);
  sphere(m, {0.0f, 0.34f, 0.14f}, Vec3(0.16f), k_white);
  // The pitch of 90 turns the apex from up to forward; the turtle's tail uses −90 to point back.
  cone(m, {0.0f, 0.33f, 0.25f}, {0.05f, 0.08f, 0.05f}, beak, {90.0f, 0.0f, 0.0f});
  for (float side : {-1.0f, 1.0f}) {
    box(m, {0.13f * side, 0.22f, -0.02f}, {0.18f, 0.03f, 0.22f}, k_white, {0.0f, 0.0f, 20.0f * side});
    sphere(m, {0.05f * side, 0.37f, 0.19f}, Vec3(0.035f), k_eye);
    cylinder(m, {0.04f * side, 0.05f, 0.0f}, {0.02f, 0.10f, 0.02f}, beak);
  }
  box(m, {0.0f, 0.22f, -0.22f}, {0.10f, 0.02f, 0.14f}, k_white, {-15.0f, 0.0f, 0.0f});
  return m;
}

// ---- Props ----

ModelData tree() {
  ModelData m;
  cylinder(m, {0.0f, 1.2f, 0.0f}, {0.32f, 2.4f, 0.32f}, k_trunk);
  // The crown's lowest point is 2.9 − 0.9 = 2.0, below the trunk's top at 2.4, so no gap shows
  // between them.
  sphere(m, {0.0f, 2.9f, 0.0f}, Vec3(1.8f), k_leaf);
  sphere(m, {0.55f, 2.45f, 0.3f}, Vec3(1.2f), k_dark_leaf);
  sphere(m, {-0.5f, 2.55f, -0.25f}, Vec3(1.3f), k_leaf);
  return m;
}

ModelData pine() {
  ModelData m;
  cylinder(m, {0.0f, 0.6f, 0.0f}, {0.25f, 1.2f, 0.25f}, k_trunk);
  // The tiers span 0.8 to 2.4, 1.7 to 3.1 and 2.5 to 3.7, so each tip is buried in the next one
  // up.
  cone(m, {0.0f, 1.6f, 0.0f}, {1.7f, 1.6f, 1.7f}, k_dark_leaf);
  cone(m, {0.0f, 2.4f, 0.0f}, {1.3f, 1.4f, 1.3f}, k_dark_leaf);
  cone(m, {0.0f, 3.1f, 0.0f}, {0.9f, 1.2f, 0.9f}, k_dark_leaf);
  return m;
}

ModelData bush() {
  ModelData m;
  sphere(m, {0.0f, 0.35f, 0.0f}, {0.9f, 0.7f, 0.9f}, k_leaf);
  sphere(m, {0.35f, 0.28f, 0.15f}, Vec3(0.55f), k_dark_leaf);
  sphere(m, {-0.3f, 0.3f, -0.2f}, Vec3(0.6f), k_leaf);
  return m;
}

ModelData rock() {
  ModelData m;
  static const MeshData lump = make_rock(7);
  // The lower pole lands at 0.3 − 0.45 × 0.7 = −0.015, slightly below the ground, so the rock
  // looks bedded in.
  add(m, lump, pose({0.0f, 0.3f, 0.0f}, {1.0f, 0.7f, 0.9f}), k_white);
  return m;
}

ModelData carrot() {
  ModelData m;
  // Lies along z about its own middle, with the tip at 0.2 and the thick end at −0.2, where the
  // leaves are attached.
  cone(m, {0.0f, 0.0f, 0.0f}, {0.12f, 0.40f, 0.12f}, Vec4(0.95f, 0.52f, 0.12f, 1.0f), {90.0f, 0.0f, 0.0f});
  for (int i = 0; i < 3; ++i)
    box(m, {0.0f, 0.02f, -0.24f}, {0.02f, 0.02f, 0.14f}, k_leaf, {-20.0f + 20.0f * static_cast<float>(i), 25.0f * static_cast<float>(i - 1), 0.0f});
  return m;
}

ModelData banana() {
  ModelData m;
  const Vec4 yellow{0.98f, 0.85f, 0.25f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    const float a = -0.6f + 0.3f * static_cast<float>(i);
    // The pieces sit on a shallow arc from a = −0.6 to 0.6, the middle one lowest. Subtracting a,
    // converted to degrees, turns each along the arc: 90 in the middle, about 124 and 56 at the
    // ends.
    capsule(m, {0.0f, 0.07f + 0.12f * (1.0f - std::cos(a)), 0.25f * std::sin(a)}, {0.08f, 0.16f, 0.08f}, yellow,
            {90.0f - glm::degrees(a), 0.0f, 0.0f});
  }
  sphere(m, {0.0f, 0.16f, -0.16f}, Vec3(0.03f), k_trunk);
  return m;
}

ModelData apple() {
  ModelData m;
  sphere(m, {0.0f, 0.12f, 0.0f}, {0.24f, 0.22f, 0.24f}, Vec4(0.85f, 0.15f, 0.12f, 1.0f));
  cylinder(m, {0.0f, 0.25f, 0.0f}, {0.015f, 0.06f, 0.015f}, k_trunk);
  box(m, {0.03f, 0.26f, 0.0f}, {0.06f, 0.01f, 0.03f}, k_leaf, {0.0f, 0.0f, 20.0f});
  return m;
}

ModelData mushroom() {
  ModelData m;
  cylinder(m, {0.0f, 0.1f, 0.0f}, {0.08f, 0.2f, 0.08f}, Vec4(0.95f, 0.92f, 0.85f, 1.0f));
  sphere(m, {0.0f, 0.2f, 0.0f}, {0.26f, 0.14f, 0.26f}, Vec4(0.85f, 0.2f, 0.15f, 1.0f));
  return m;
}

ModelData flower() {
  ModelData m;
  cylinder(m, {0.0f, 0.15f, 0.0f}, {0.02f, 0.3f, 0.02f}, k_leaf);
  for (int i = 0; i < 5; ++i) {
    const float a = static_cast<float>(i) * 2.0f * k_pi / 5.0f;
    // Neighbouring petal centres are about 0.059 apart and petals are 0.07 wide, so they overlap
    // into a closed ring.
    sphere(m, {0.05f * std::cos(a), 0.31f, 0.05f * std::sin(a)}, {0.07f, 0.03f, 0.07f}, Vec4(0.95f, 0.85f, 0.95f, 1.0f));
  }
  sphere(m, {0.0f, 0.32f, 0.0f}, Vec3(0.04f), Vec4(0.98f, 0.8f, 0.2f, 1.0f));
  return m;
}

ModelData grass_tuft() {
  ModelData m;
  for (int i = 0; i < 7; ++i) {
    // 2.4 radians is about 137.5 degrees, an angle that keeps the seven blades from lining up.
    const float a = static_cast<float>(i) * 2.4f;
    box(m, {0.05f * std::cos(a), 0.1f, 0.05f * std::sin(a)}, {0.02f, 0.22f, 0.005f}, i % 2 == 0 ? k_leaf : k_dark_leaf,
        {12.0f * std::sin(a * 1.7f), glm::degrees(a), 12.0f * std::cos(a)});
  }
  return m;
}

ModelData log_model() {
  ModelData m;
  cylinder(m, {0.0f, 0.2f, 0.0f}, {0.4f, 1.6f, 0.4f}, k_trunk, {90.0f, 0.0f, 0.0f});
  return m;
}

ModelData stump() {
  ModelData m;
  cylinder(m, {0.0f, 0.2f, 0.0f}, {0.5f, 0.4f, 0.5f}, k_trunk);
  // The disc spans 0.40 to 0.41, above the bark cylinder's top at 0.40; with both tops at one
  // height they would flicker.
  cylinder(m, {0.0f, 0.405f, 0.0f}, {0.42f, 0.01f, 0.42f}, Vec4(0.75f, 0.6f, 0.4f, 1.0f));
  return m;
}

ModelData fence() {
  ModelData m;
  const Vec4 wood{0.6f, 0.45f, 0.3f, 1.0f};
  // The posts stand at ±0.9 but the rails reach ±1, so sections placed 2 apart join into a
  // continuous fence.
  for (float x : {-0.9f, 0.0f, 0.9f}) box(m, {x, 0.45f, 0.0f}, {0.1f, 0.9f, 0.1f}, wood);
  for (float y : {0.35f, 0.7f}) box(m, {0.0f, y, 0.0f}, {2.0f, 0.08f, 0.05f}, wood);
  return m;
}

ModelData house() {
  ModelData m;
  static const MeshData roof = make_prism();
  box(m, {0.0f, 0.75f, 0.0f}, {2.0f, 1.5f, 1.6f}, Vec4(0.92f, 0.86f, 0.74f, 1.0f));
  // The roof's underside is at 1.95 − 0.45 = 1.5, the top of the walls. The yaw turns the ridge,
  // which make_prism lays along z, to run along x.
  add(m, roof, pose({0.0f, 1.95f, 0.0f}, {2.3f, 0.9f, 1.9f}, {0.0f, 90.0f, 0.0f}), Vec4(0.70f, 0.25f, 0.18f, 1.0f));
  // The wall's front is at z = 0.8 and the door's at 0.815, so the door isn't hidden in the wall.
  box(m, {0.0f, 0.45f, 0.805f}, {0.45f, 0.9f, 0.02f}, Vec4(0.45f, 0.3f, 0.18f, 1.0f));
  return m;
}

ModelData burrow() {
  ModelData m;
  // Centred on the ground, so only the upper half shows, as a mound 0.45 high; the dark ball
  // breaks through its front slope as the entrance.
  sphere(m, {0.0f, 0.0f, 0.0f}, {2.0f, 0.9f, 2.0f}, Vec4(0.45f, 0.58f, 0.28f, 1.0f));
  sphere(m, {0.0f, 0.12f, 0.72f}, {0.7f, 0.45f, 0.5f}, Vec4(0.12f, 0.09f, 0.07f, 1.0f));
  return m;
}

ModelData cone_model() {
  ModelData m;
  cone(m, {0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, k_white);
  return m;
}

// One name with its builder and result. A once_flag can be neither copied nor moved, so entries
// must be constructed in place in the table and handed out by reference.
struct Entry {
  std::string_view name;
  ModelData (*build)();
  std::once_flag once;
  ModelData data;
};

// The size must match the number of rows and the array in builtin_model_names. An extra row fails
// to compile, but a missing one leaves an entry with an empty name and a null builder.
std::array<Entry, 29>& table() {
  static std::array<Entry, 29> entries{{
      {"rabbit", rabbit, {}, {}},   {"kitten", kitten, {}, {}},     {"snake", snake, {}, {}},
      {"scorpion", scorpion, {}, {}}, {"ant", ant, {}, {}},         {"spider", spider, {}, {}},
      {"turtle", turtle, {}, {}},   {"animal", animal, {}, {}},     {"bird", bird, {}, {}},
      {"tree", tree, {}, {}},       {"pine", pine, {}, {}},         {"bush", bush, {}, {}},
      {"rock", rock, {}, {}},       {"carrot", carrot, {}, {}},     {"banana", banana, {}, {}},
      {"apple", apple, {}, {}},     {"mushroom", mushroom, {}, {}}, {"flower", flower, {}, {}},
      {"grass_tuft", grass_tuft, {}, {}}, {"log", log_model, {}, {}}, {"stump", stump, {}, {}},
      {"fence", fence, {}, {}},     {"house", house, {}, {}},       {"burrow", burrow, {}, {}},
      {"cone", cone_model, {}, {}},
      {"hero_rabbit_body", hero_rabbit_body, {}, {}}, {"hero_rabbit_head", hero_rabbit_head, {}, {}},
      {"hero_rabbit_foreleg", hero_rabbit_foreleg, {}, {}}, {"hero_rabbit_hindleg", hero_rabbit_hindleg, {}, {}},
  }};
  return entries;
}

}  // namespace

const ModelData* builtin_model(std::string_view name) {
  for (Entry& e : table()) {
    if (e.name != name) continue;
    // Threads asking for the same model wait here until it is complete, while different models can
    // build at the same time. If a builder throws, the flag stays unset and the next call tries
    // again. A builder must not ask for its own model, as it would wait for itself.
    std::call_once(e.once, [&e] { e.data = e.build(); });
    return &e.data;
  }
  return nullptr;
}

std::span<const std::string_view> builtin_model_names() {
  // Copies names only, so listing the models builds none of them. The views point at string
  // literals and the array is static, so the returned span stays valid.
  static const auto names = [] {
    std::array<std::string_view, 29> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = table()[i].name;
    return out;
  }();
  return names;
}

}  // namespace hv
