/*
 * Turns collider settings and the object's transform into world-space bounds and triangles, and
 * tells the physics world when a collider joins, leaves or changes shape. Enabling hands the
 * collider to the PhysicsWorld; disabling, marking for destruction and the destructor all go
 * through leave(). Setters store a value, then signal either a changed or a replaced shape, which
 * reaches physics only while the collider is linked. Bounds and triangles are computed afresh on
 * each call. Spheres and capsules share one round-surface builder, boxes and meshes one triangle
 * copier.
 */
#include "engine/physics/collider.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/detail/bullet_world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace hv {

namespace {

// Relaxed increments are enough: each collider needs a distinct, rising number, and no other data
// is published through the counter.
std::atomic<std::uint64_t> g_next_order{1};
constexpr char k_no_world[] = "the world has no PhysicsWorld; colliders do nothing";  // once per world

Vec3 transform_point(const Mat4& m, Vec3 p) { return Vec3(m * Vec4(p, 1.0f)); }

// Whether a matrix mirrors space; its triangles then wind the other way.
bool mirrors(const Mat4& m) { return glm::determinant(glm::mat3(m)) < 0.0f; }

float max_abs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// A coarse sphere (a == b) or capsule around the segment a-b, appended in world space.
void append_round(std::vector<Vec3>& vertices, std::vector<int>& indices, Vec3 a, Vec3 b, float radius) {
  // A sphere gets 5 rings of 8 plus 2 poles, 42 vertices; a capsule has the equator twice, so 6
  // rings and 50 vertices.
  constexpr int segments = 8, rows = 6;  // rows is even: the equator row splits into a's half and b's half
  constexpr float pi = std::numbers::pi_v<float>;
  Vec3 axis = normalized_or_zero(b - a);
  // A sphere has no segment to take a direction from, so its poles go along the up axis.
  if (axis == Vec3{0.0f}) axis = k_up;
  // Crossing with a nearly parallel vector would give a vanishing result, so an axis close to
  // vertical is crossed with k_right instead.
  const Vec3 u = normalized_or_zero(glm::cross(axis, std::fabs(axis.y) < 0.9f ? k_up : k_right));
  const Vec3 w = glm::cross(axis, u);
  // The arrays may already hold other shapes, so every index is offset by the vertex count on
  // entry. b's pole lands at base, a's at base + 1.
  const int base = static_cast<int>(vertices.size());
  // Poles, then rings from b's pole to a's.
  vertices.push_back(b + axis * radius);
  vertices.push_back(a - axis * radius);
  for (int i = 1; i < rows; ++i) {
    // The angle runs from b's pole: ring 1 is at 30 degrees, 0.87 radius along the axis and 0.5
    // across; ring 3 is the equator at 90.
    const float theta = pi * static_cast<float>(i) / static_cast<float>(rows);
    const float along = std::cos(theta) * radius, across = std::sin(theta) * radius;
    auto add_ring = [&](Vec3 centre) {
      for (int j = 0; j < segments; ++j) {
        const float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
        vertices.push_back(centre + axis * along + (u * std::cos(phi) + w * std::sin(phi)) * across);
      }
    };
    if (2 * i < rows) add_ring(b);
    else if (2 * i > rows) add_ring(a);
    else {
      add_ring(b);  // the straight part runs between these two equators
      if (a != b) add_ring(a);
    }
  }
  // Counted from what was pushed, since only a capsule has the second equator: (42 - 2) / 8 = 5 or
  // (50 - 2) / 8 = 6.
  const int ring_count = (static_cast<int>(vertices.size()) - base - 2) / segments;
  // The modulo closes each ring: j = 8 gives vertex 0 again.
  auto ring = [&](int r, int j) { return base + 2 + r * segments + (j % segments); };
  // Outward: cross(q - p, r - p) must point away from the segment.
  auto add = [&](int p, int q, int r) {
    const Vec3 n = glm::cross(vertices[static_cast<std::size_t>(q)] - vertices[static_cast<std::size_t>(p)],
                              vertices[static_cast<std::size_t>(r)] - vertices[static_cast<std::size_t>(p)]);
    const Vec3 c = (vertices[static_cast<std::size_t>(p)] + vertices[static_cast<std::size_t>(q)] +
                    vertices[static_cast<std::size_t>(r)]) / 3.0f;
    // Finds the point of the segment nearest the triangle's centre; the clamp keeps it at an end
    // for cap triangles, and at a when both ends coincide.
    const float t = std::clamp(glm::dot(c - a, axis), 0.0f, glm::length(b - a));
    if (glm::dot(n, c - (a + axis * t)) < 0.0f) std::swap(q, r);
    indices.insert(indices.end(), {p, q, r});
  };
  // Each step round the axis adds one triangle at either pole and two per gap between neighbouring
  // rings. add() fixes the winding, so the corner order given here need not be outward.
  for (int j = 0; j < segments; ++j) {
    add(base, ring(0, j), ring(0, j + 1));
    add(base + 1, ring(ring_count - 1, j + 1), ring(ring_count - 1, j));
    for (int r = 0; r + 1 < ring_count; ++r) {
      add(ring(r, j), ring(r + 1, j), ring(r + 1, j + 1));
      add(ring(r, j), ring(r + 1, j + 1), ring(r, j + 1));
    }
  }
}

void append_mesh(std::vector<Vec3>& vertices, std::vector<int>& indices, const MeshData& mesh, const Mat4& m) {
  const int base = static_cast<int>(vertices.size());
  for (Vec3 p : mesh.positions) vertices.push_back(transform_point(m, p));
  // A scale such as (-1, 1, 1) turns triangles inside out; swapping two corners below makes them
  // face outwards again.
  const bool flip = mirrors(m);
  // Indices left over after the last whole triple are ignored.
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const int a = base + static_cast<int>(mesh.indices[i]);
    const int b = base + static_cast<int>(mesh.indices[i + 1]);
    const int c = base + static_cast<int>(mesh.indices[i + 2]);
    if (flip) indices.insert(indices.end(), {a, c, b});
    else indices.insert(indices.end(), {a, b, c});
  }
}

// World ends and radius of a capsule, scaled as the physics shape is.
void capsule_world(const CapsuleCollider& c, Vec3& a, Vec3& b, float& radius) {
  const Transform& t = c.transform();
  const Vec3 scale = t.lossy_scale();
  const int axis = c.direction();
  const float along = std::fabs(scale[axis]);
  // The two axes across the capsule are the other ones modulo 3: for axis 1 they are 2 and 0.
  const float across = std::max(std::fabs(scale[(axis + 1) % 3]), std::fabs(scale[(axis + 2) % 3]));
  radius = c.radius() * across;
  // Half the distance between the cap centres. Radius 0.5 and height 2 along y under scale (1, 3,
  // 1) give 3 - 0.5 = 2.5; under (2, 1, 1) the radius becomes 1 and nothing straight is left,
  // hence a sphere.
  const float half_straight = std::max(0.5f * c.height() * along - radius, 0.0f);
  Vec3 local_axis{0.0f};
  local_axis[axis] = 1.0f;
  const Vec3 centre = t.transform_point(c.center());
  // Only the rotation is applied, because the scale is already in half_straight.
  const Vec3 dir = t.rotation() * local_axis;
  a = centre - dir * half_straight;
  b = centre + dir * half_straight;
}

}  // namespace

// ---------------------------------------------------------------- Collider

Collider::Collider() : m_order(g_next_order.fetch_add(1, std::memory_order_relaxed)) {}

Collider::~Collider() { leave(); }

void Collider::on_enable() {
  if (PhysicsWorld* physics = PhysicsWorld::of(world())) {
    physics->impl().add_collider(*this);
  } else if (world().first_time(k_no_world)) {
    log_warning("Collider on ", game_object().name(), ": ", k_no_world);
  }
}

void Collider::on_disable() { leave(); }
void Collider::on_marked_for_destroy() { leave(); }

// The link test lets every exit path call this, including for a collider that never joined a
// physics world.
void Collider::leave() {
  if (m_link.linked()) m_link.world->impl().remove_collider(*this);
}

void Collider::set_trigger(bool trigger) {
  if (trigger == m_trigger) return;
  m_trigger = trigger;
  shape_replaced();
}

void Collider::set_center(Vec3 center) {
  // A NaN or infinite component rejects the whole vector and keeps the old centre, so it never
  // reaches the bounds or the physics shape.
  if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z)) return;
  m_center = center;
  shape_changed();
}

void Collider::shape_changed() {
  // Without a link the new value is just stored.
  if (m_link.linked()) m_link.world->impl().collider_shape_changed(m_link.index);
}

void Collider::shape_replaced() {
  if (m_link.linked()) m_link.world->impl().collider_shape_replaced(m_link.index);
}

Rigidbody* Collider::attached_rigidbody() const {
  // From the hierarchy as it is now: the physics world's copy may wait for its next sync.
  for (const Transform* t = &transform(); t != nullptr; t = t->parent()) {
    const GameObject& object = t->game_object();
    // Components are tried in the object's order and a disabled body is passed over, so the search
    // can go on to an ancestor's body.
    for (std::size_t i = 0; i < object.component_count(); ++i)
      if (auto* rb = dynamic_cast<Rigidbody*>(&object.component(i)); rb != nullptr && rb->is_active_and_enabled())
        return rb;
  }
  return nullptr;
}

// ---------------------------------------------------------------- BoxCollider

void BoxCollider::set_size(Vec3 size) {
  if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z)) return;
  m_size = glm::abs(size);
  shape_changed();
}

Bounds BoxCollider::bounds() const {
  const Mat4 m = transform().local_to_world();
  const Vec3 half = 0.5f * m_size;
  Bounds b;
  b.min = b.max = transform_point(m, center() - half);
  // The bits of i pick the sign per axis: 5 is +x, -y, +z. Corner 0 started the box, and all eight
  // are needed because rotation can make any of them an extreme.
  for (int i = 1; i < 8; ++i) {
    const Vec3 corner{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
    b.encapsulate(transform_point(m, center() + corner));
  }
  return b;
}

void BoxCollider::append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const {
  // Read right to left: the mesh is scaled to the size, moved to the centre, then taken through
  // the object's transform.
  const Mat4 m = transform().local_to_world() * glm::translate(Mat4(1.0f), center()) * glm::scale(Mat4(1.0f), m_size);
  append_mesh(world_vertices, indices, *builtin_mesh("box"), m);
}

// ---------------------------------------------------------------- SphereCollider

void SphereCollider::set_radius(float radius) {
  if (!std::isfinite(radius)) return;
  m_radius = std::max(radius, 0.0f);
  shape_changed();
}

Bounds SphereCollider::bounds() const {
  const Vec3 c = transform().transform_point(center());
  // The largest absolute scale keeps it a sphere: radius 0.5 under scale (1, -3, 2) becomes 1.5.
  const float r = m_radius * max_abs(transform().lossy_scale());
  return {c - Vec3(r), c + Vec3(r)};
}

void SphereCollider::append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const {
  const Vec3 c = transform().transform_point(center());
  append_round(world_vertices, indices, c, c, m_radius * max_abs(transform().lossy_scale()));
}

// ---------------------------------------------------------------- CapsuleCollider

void CapsuleCollider::set_radius(float radius) {
  if (!std::isfinite(radius)) return;
  m_radius = std::max(radius, 0.0f);
  shape_changed();
}

void CapsuleCollider::set_height(float height) {
  if (!std::isfinite(height)) return;
  m_height = std::max(height, 0.0f);
  shape_changed();
}

void CapsuleCollider::set_direction(int direction) {
  // capsule_world uses the direction as a vector index, so values outside 0 to 2 must not be
  // stored.
  if (direction < 0 || direction > 2) {
    log_warning("CapsuleCollider on ", game_object().name(), ": direction ", direction, " is not 0, 1 or 2; kept ",
                m_direction);
    return;
  }
  if (direction == m_direction) return;
  m_direction = direction;
  shape_replaced();  // a capsule along another axis is another kind of Bullet shape
}

Bounds CapsuleCollider::bounds() const {
  Vec3 a, b;
  float r = 0.0f;
  capsule_world(*this, a, b, r);
  // The box around both end spheres also encloses the straight part between them.
  Bounds box{glm::min(a, b) - Vec3(r), glm::max(a, b) + Vec3(r)};
  return box;
}

void CapsuleCollider::append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const {
  Vec3 a, b;
  float r = 0.0f;
  capsule_world(*this, a, b, r);
  append_round(world_vertices, indices, a, b, r);
}

// ---------------------------------------------------------------- MeshCollider

void MeshCollider::set_mesh(std::string mesh) {
  m_mesh = std::move(mesh);
  // The old data pointer is overwritten even when the look-up fails, so an unknown name drops the
  // previous shape.
  m_data = builtin_mesh(m_mesh);
  if (m_data == nullptr && !m_mesh.empty())
    log_warning("MeshCollider on ", game_object().name(), ": no built-in mesh named \"", m_mesh, "\"");
  shape_replaced();
}

Bounds MeshCollider::bounds() const {
  // With no vertices to measure, the bounds shrink to a point at the collider's centre.
  if (m_data == nullptr || m_data->positions.empty()) {
    const Vec3 c = transform().transform_point(center());
    return {c, c};
  }
  const Mat4 m = transform().local_to_world() * glm::translate(Mat4(1.0f), center());
  Bounds b;
  b.min = b.max = transform_point(m, m_data->positions.front());
  // Each vertex is transformed, which keeps the box tight under rotation but makes the cost grow
  // with the mesh.
  for (Vec3 p : m_data->positions) b.encapsulate(transform_point(m, p));
  return b;
}

void MeshCollider::append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const {
  if (m_data == nullptr) return;
  append_mesh(world_vertices, indices, *m_data, transform().local_to_world() * glm::translate(Mat4(1.0f), center()));
}

}  // namespace hv
