#pragma once
// Position, rotation and scale of a game object, relative to its parent.
// World values are derived from the parent chain on every read, so a write is seen at once
// by the next line of any behaviour and by the next physics query.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"

namespace hv {

class GameObject;

enum class Space { self, world };

class Transform {
public:
  explicit Transform(GameObject& owner) : m_object(&owner) {}
  ~Transform();
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& game_object() const { return *m_object; }

  // Local pose.
  Vec3 local_position() const { return m_local_position; }
  Quat local_rotation() const { return m_local_rotation; }
  Vec3 local_scale() const { return m_local_scale; }
  void set_local_position(Vec3 p) { m_local_position = p; touch(); }
  void set_local_rotation(Quat q) { m_local_rotation = normalized(q); touch(); }
  void set_local_scale(Vec3 s) { m_local_scale = s; touch(); }
  /// All three at once, as one write (a skeleton's joints are posed this way every frame).
  void set_local_pose(Vec3 p, Quat q, Vec3 s) {
    m_local_position = p;
    m_local_rotation = normalized(q);
    m_local_scale = s;
    touch();
  }
  /// Local rotation as Euler degrees (z, then x, then y), each in [0, 360).
  Vec3 local_euler_angles() const { return euler_from_quat(m_local_rotation); }
  void set_local_euler_angles(Vec3 degrees) { set_local_rotation(quat_from_euler(degrees)); }

  // World pose.
  Vec3 position() const;
  Quat rotation() const;
  /// World scale as the product of the chain's scales (exact without skew).
  Vec3 lossy_scale() const;
  void set_position(Vec3 world_position);
  void set_rotation(Quat world_rotation);
  Vec3 euler_angles() const { return euler_from_quat(rotation()); }
  void set_euler_angles(Vec3 degrees) { set_rotation(quat_from_euler(degrees)); }
  void set_position_and_rotation(Vec3 world_position, Quat world_rotation);

  /// Matrix from this object's space to world space.
  Mat4 local_to_world() const;
  Mat4 world_to_local() const;

  // Directions of the object's axes in world space.
  Vec3 forward() const { return rotation() * k_forward; }
  Vec3 right() const { return rotation() * k_right; }
  Vec3 up() const { return rotation() * k_up; }

  /// Point or direction from this object's space to world space and back (directions ignore scale).
  Vec3 transform_point(Vec3 local_point) const;
  Vec3 inverse_transform_point(Vec3 world_point) const;
  Vec3 transform_direction(Vec3 local_direction) const { return rotation() * local_direction; }
  Vec3 inverse_transform_direction(Vec3 world_direction) const;

  /// Rotates by Euler degrees about the object's own axes or the world's.
  void rotate(Vec3 euler_degrees, Space relative_to = Space::self);
  /// Rotates by `degrees` about `axis`, which is in the object's space or the world's.
  void rotate(Vec3 axis, float degrees, Space relative_to = Space::self);
  void rotate_around(Vec3 world_point, Vec3 world_axis, float degrees);
  /// Turns the forward axis towards a world point (no change when the point is here).
  void look_at(Vec3 world_point, Vec3 world_up = k_up);
  void translate(Vec3 delta, Space relative_to = Space::self);

  // Hierarchy.
  Transform* parent() const { return m_parent; }
  Transform& root();
  const Transform& root() const;
  std::size_t child_count() const { return m_children.size(); }
  Transform& child(std::size_t index) const { return *m_children[index]; }
  const std::vector<Transform*>& children() const { return m_children; }
  /// First direct child with exactly this name, or null. Also takes a path "a/b/c".
  Transform* find(std::string_view name_or_path) const;
  bool is_child_of(const Transform& ancestor) const;
  std::size_t sibling_index() const;

  /// Re-parents at once; keeps the world pose unless `keep_world_pose` is false.
  /// Null makes the object a root of its scene. A parent inside the object's own subtree, or one
  /// being destroyed, is refused (logged).
  void set_parent(Transform* new_parent, bool keep_world_pose = true);

  /// Bumped on every write to this transform (not its parents); physics uses it to spot teleports.
  std::uint64_t write_serial() const { return m_write_serial; }
  /// Bumped on every write to any transform made on this thread; a module that mirrors poses
  /// compares it with the value it last saw and skips its sync when nothing moved.
  static std::uint64_t global_write_serial() { return s_global_write_serial; }
  /// Marks this transform as one whose pose a module mirrors (an entry's own transform or one of
  /// its ancestors). Marks are never taken back: a stale one costs a needless sync, never a missed one.
  /// A write to a watched transform also puts it once on its world's moved list (World::moved_transforms).
  void watch() const {
    m_watched = true;
    if (m_parent != nullptr) m_parent->m_watched_below = true;
  }
  bool watched() const { return m_watched; }
  /// Whether a direct child was ever marked: a module walking the marked subtree below a moved
  /// transform skips the children of one without reading each of them.
  bool watched_below() const { return m_watched_below; }
  /// Bumped only by writes to watched transforms: a module that mirrors few of many moving
  /// transforms (physics beside scanners turning every frame) syncs only when one of its own moved.
  static std::uint64_t watched_write_serial() { return s_watched_write_serial; }

private:
  friend class World;
  void touch() {
    ++m_write_serial;
    ++s_global_write_serial;
    if (m_watched) watched_write();
  }
  void watched_write();
  // Per thread: transforms belong to the game thread, and a counter per thread needs no atomics.
  static inline thread_local std::uint64_t s_global_write_serial = 0;
  static inline thread_local std::uint64_t s_watched_write_serial = 0;

  // What a pose write and a walk up the parents touch comes first, in one cache line of its object.
  Transform* m_parent = nullptr;
  Vec3 m_local_position{0.0f};
  Quat m_local_rotation = k_identity;
  Vec3 m_local_scale{1.0f};
  mutable bool m_watched = false;
  mutable bool m_watched_below = false;  // a direct child is watched
  bool m_moved_listed = false;  // on the world's moved list
  std::uint64_t m_write_serial = 0;
  GameObject* m_object;
  std::vector<Transform*> m_children;
};

}  // namespace hv
