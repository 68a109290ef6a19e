#pragma once
// Colliders: the shapes physics sees. A collider belongs to the nearest rigid body on its own object or an
// ancestor (it then moves with that body and is part of its shape); without one it is static scenery.
// An object may carry several colliders; look-ups return them in the object's order.
//
// A trigger collider is not solid: it reports overlaps (see physics_world.hpp) and is hit by queries
// unless they leave triggers out. Shape settings are set through their setters, which act at once:
// the next query sees the new shape (a crouch that halves a capsule is seen by the very next ray).
// Sizes are in the object's local space and scale with its transform.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/mesh.hpp"
#include "engine/core/reflect.hpp"
#include "engine/physics/physics_world.hpp"

namespace hv {

class Rigidbody;

/// An axis-aligned box in world space.
struct Bounds {
  Vec3 min{0.0f};
  Vec3 max{0.0f};

  Vec3 center() const { return 0.5f * (min + max); }
  Vec3 size() const { return max - min; }
  bool contains(Vec3 p) const {
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
  }
  bool intersects(const Bounds& o) const {
    return min.x <= o.max.x && min.y <= o.max.y && min.z <= o.max.z && o.min.x <= max.x && o.min.y <= max.y &&
           o.min.z <= max.z;
  }
  /// Grows the box to take in `p`.
  void encapsulate(Vec3 p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
};

enum class ShapeKind : std::uint8_t { box, sphere, capsule, mesh };

class Collider : public Component {
public:
  ~Collider() override;

  /// Whether the collider is a trigger volume (overlaps reported, nothing pushed).
  bool is_trigger() const { return m_trigger; }
  void set_trigger(bool trigger);
  /// Centre of the shape in the object's local space.
  Vec3 center() const { return m_center; }
  void set_center(Vec3 center);

  /// Whether the navigation mesh is built from this collider (ground, rocks, walls).
  bool navigation_static = false;

  /// The body this collider moves with: the first enabled Rigidbody on its own object or the nearest
  /// ancestor that has one; null for static scenery.
  Rigidbody* attached_rigidbody() const;
  /// World-space box around the shape, from the transform as it is now.
  virtual Bounds bounds() const = 0;
  /// Appends the shape's world-space surface as triangles (boxes exact, round shapes coarse, meshes exact);
  /// `indices` index `world_vertices`, three per triangle, wound so cross(b - a, c - a) points outwards.
  virtual void append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const = 0;

  virtual ShapeKind shape_kind() const = 0;
  /// Order in which colliders were created; trigger events go out in this order.
  std::uint64_t creation_order() const { return m_order; }

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<Collider>& d) {
    d.property("is_trigger", &Collider::is_trigger, &Collider::set_trigger);
    d.property("center", &Collider::center, &Collider::set_center);
    d.field("navigation_static", &Collider::navigation_static);
  }

protected:
  Collider();
  /// Tells the physics world the shape changed (size, radius, mesh...); call from every setter.
  void shape_changed();
  /// The physics world must rebuild the shape from scratch (its kind of Bullet shape changed).
  void shape_replaced();

private:
  friend struct PhysicsWorld::Impl;

  void leave();

  detail::PhysicsLink m_link;
  Vec3 m_center{0.0f};
  bool m_trigger = false;
  std::uint64_t m_order;
};

class BoxCollider final : public Collider {
public:
  /// Edge lengths, local units [Limits: >= 0 per axis; negative values count as their size].
  Vec3 size() const { return m_size; }
  void set_size(Vec3 size);

  Bounds bounds() const override;
  void append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const override;
  ShapeKind shape_kind() const override { return ShapeKind::box; }

  static void describe(Describer<BoxCollider>& d) {
    d.inherit<Collider>();
    d.property("size", &BoxCollider::size, &BoxCollider::set_size);
  }

private:
  Vec3 m_size{1.0f};
};

class SphereCollider final : public Collider {
public:
  /// Local units, scaled by the largest axis of the object's scale [Limits: >= 0].
  float radius() const { return m_radius; }
  void set_radius(float radius);

  Bounds bounds() const override;
  void append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const override;
  ShapeKind shape_kind() const override { return ShapeKind::sphere; }

  static void describe(Describer<SphereCollider>& d) {
    d.inherit<Collider>();
    d.property("radius", &SphereCollider::radius, &SphereCollider::set_radius).at_least(0);
  }

private:
  float m_radius = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
  /// Local units, scaled by the larger scale across the capsule's axis [Limits: >= 0].
  float radius() const { return m_radius; }
  void set_radius(float radius);
  /// Whole length including both caps, local units; a height under twice the radius gives a sphere.
  float height() const { return m_height; }
  void set_height(float height);
  /// Axis of the capsule in the object's space: 0 = x, 1 = y, 2 = z [Limits: 0..2].
  int direction() const { return m_direction; }
  void set_direction(int direction);

  Bounds bounds() const override;
  void append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const override;
  ShapeKind shape_kind() const override { return ShapeKind::capsule; }

  static void describe(Describer<CapsuleCollider>& d) {
    d.inherit<Collider>();
    d.property("radius", &CapsuleCollider::radius, &CapsuleCollider::set_radius).at_least(0);
    d.property("height", &CapsuleCollider::height, &CapsuleCollider::set_height).at_least(0);
    d.property("direction", &CapsuleCollider::direction, &CapsuleCollider::set_direction).range(0, 2);
  }

private:
  float m_radius = 0.5f;
  float m_height = 2.0f;
  int m_direction = 1;
};

/// Static triangle-mesh scenery (ground, rocks) built from a built-in mesh, scaled by the transform.
/// Under a rigid body it moves with the body but only collides with other bodies' shapes, not as part of its own.
/// Rays hit only the side the triangles face.
class MeshCollider final : public Collider {
public:
  /// Name of a built-in mesh (see engine/core/mesh.hpp); empty or unknown gives no shape (unknown logs once).
  std::string mesh() const { return m_mesh; }
  void set_mesh(std::string mesh);
  /// The built-in mesh data, or null.
  const MeshData* mesh_data() const { return m_data; }

  Bounds bounds() const override;
  void append_triangles(std::vector<Vec3>& world_vertices, std::vector<int>& indices) const override;
  ShapeKind shape_kind() const override { return ShapeKind::mesh; }

  static void describe(Describer<MeshCollider>& d) {
    d.inherit<Collider>();
    d.property("mesh", &MeshCollider::mesh, &MeshCollider::set_mesh);
  }

private:
  std::string m_mesh;
  const MeshData* m_data = nullptr;
};

}  // namespace hv
