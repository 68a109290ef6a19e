/*
 * Stores each pose relative to the parent and derives world values by walking up m_parent, so no
 * cached world value can go stale. World setters convert their argument into the parent's space,
 * store the local value and call touch(), which bumps the serials and lists a watched transform
 * with its world. Re-parenting reads the old world pose first, lets World unlink the object, then
 * rebuilds the local values under the new parent.
 */
#include "engine/core/transform.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace hv {

// The world's moved list holds raw pointers, so a listed transform must take itself out before its
// memory goes.
Transform::~Transform() {
  if (!m_moved_listed) return;
  std::vector<Transform*>& moved = m_object->world().m_moved;
  if (auto at = std::find(moved.begin(), moved.end(), this); at != moved.end()) moved.erase(at);
}

// The serial counts each write, while m_moved_listed admits the transform once until
// World::clear_moved_transforms() resets it.
void Transform::watched_write() {
  ++s_watched_write_serial;
  if (m_moved_listed) return;
  m_moved_listed = true;
  m_object->world().m_moved.push_back(this);
}

Vec3 Transform::position() const {
  if (m_parent == nullptr) return m_local_position;
  return m_parent->transform_point(m_local_position);
}

Quat Transform::rotation() const {
  if (m_parent == nullptr) return m_local_rotation;
  return normalized(m_parent->rotation() * m_local_rotation);
}

Vec3 Transform::lossy_scale() const {
  Vec3 s = m_local_scale;
  for (const Transform* t = m_parent; t != nullptr; t = t->m_parent) s *= t->m_local_scale;
  return s;
}

void Transform::set_position(Vec3 world_position) {
  // With an unrotated parent at x = 10 and scale 2, world x = 14 is stored as (14 - 10) / 2 = 2.
  m_local_position = m_parent == nullptr ? world_position : m_parent->inverse_transform_point(world_position);
  touch();
}

void Transform::set_rotation(Quat world_rotation) {
  world_rotation = normalized(world_rotation);
  // Solves parent * local = world for local, so the parent's inverse has to stand on the left.
  m_local_rotation = m_parent == nullptr ? world_rotation : normalized(glm::inverse(m_parent->rotation()) * world_rotation);
  touch();
}

void Transform::set_position_and_rotation(Vec3 world_position, Quat world_rotation) {
  set_position(world_position);
  set_rotation(world_rotation);
}

Mat4 Transform::local_to_world() const {
  Mat4 local = trs(m_local_position, m_local_rotation, m_local_scale);
  return m_parent == nullptr ? local : m_parent->local_to_world() * local;
}

Mat4 Transform::world_to_local() const { return glm::inverse(local_to_world()); }

Vec3 Transform::transform_point(Vec3 local_point) const {
  // Scale, then rotation, then offset: with scale 3, no rotation and position 1, local 2 becomes 7
  // in the parent's space.
  Vec3 p = m_local_position + m_local_rotation * (m_local_scale * local_point);
  return m_parent == nullptr ? p : m_parent->transform_point(p);
}

Vec3 Transform::inverse_transform_point(Vec3 world_point) const {
  Vec3 p = m_parent == nullptr ? world_point : m_parent->inverse_transform_point(world_point);
  // The recursion has already undone the ancestors, so this level comes off last, in the reverse
  // order of transform_point().
  p = glm::inverse(m_local_rotation) * (p - m_local_position);
  // A zero scale axis cannot be inverted; leave that coordinate at 0 rather than produce inf.
  for (int i = 0; i < 3; ++i) p[i] = m_local_scale[i] == 0.0f ? 0.0f : p[i] / m_local_scale[i];
  return p;
}

Vec3 Transform::inverse_transform_direction(Vec3 world_direction) const {
  return glm::inverse(rotation()) * world_direction;
}

void Transform::rotate(Vec3 euler_degrees, Space relative_to) {
  Quat q = quat_from_euler(euler_degrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (relative_to == Space::self)
    set_local_rotation(m_local_rotation * q);
  else
    set_rotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float degrees, Space relative_to) {
  if (relative_to == Space::self)
    set_local_rotation(m_local_rotation * angle_axis(degrees, axis));
  else
    set_rotation(angle_axis(degrees, axis) * rotation());
}

void Transform::rotate_around(Vec3 world_point, Vec3 world_axis, float degrees) {
  Quat q = angle_axis(degrees, world_axis);
  // Swings the offset from the pivot. Moving does not change the rotation, so the next line still
  // reads the old one.
  set_position(world_point + q * (position() - world_point));
  set_rotation(q * rotation());
}

void Transform::look_at(Vec3 world_point, Vec3 world_up) {
  Vec3 direction = world_point - position();
  // Too short a direction gives no usable heading; the rotation stays and no write is counted.
  if (glm::length(direction) <= k_min_length) return;
  set_rotation(look_rotation(direction, world_up));
}

void Transform::translate(Vec3 delta, Space relative_to) {
  set_position(position() + (relative_to == Space::self ? transform_direction(delta) : delta));
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->m_parent != nullptr) t = t->m_parent;
  return *t;
}

namespace {
// Splits "Carrot[2]" into its name and index among same-named siblings; plain names are index 0.
bool split_indexed(std::string_view part, std::string_view& name, std::size_t& index) {
  index = 0;
  name = part;
  if (part.empty() || part.back() != ']') return true;
  auto open = part.rfind('[');
  if (open == std::string_view::npos) return true;
  std::size_t value = 0;
  // For "Carrot[2]" open is 6 and the size 9, so one character is taken from position 7: "2".
  auto digits = part.substr(open + 1, part.size() - open - 2);
  if (digits.empty()) return true;
  for (char c : digits) {
    if (c < '0' || c > '9') return true;  // not an index: the brackets are part of the name
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  name = part.substr(0, open);
  index = value;
  return true;
}
}  // namespace

// Resolves one path segment per pass among the live direct children of the transform reached so
// far.
Transform* Transform::find(std::string_view name_or_path) const {
  const Transform* current = this;
  while (!name_or_path.empty()) {
    auto slash = name_or_path.find('/');
    std::string_view part = name_or_path.substr(0, slash);
    name_or_path = slash == std::string_view::npos ? std::string_view{} : name_or_path.substr(slash + 1);
    // An exact child name wins over the indexed reading ("Bone[1]" may be a real name).
    const Transform* next = nullptr;
    for (Transform* child : current->m_children)
      if (child->m_object->alive() && child->m_object->name() == part) {
        next = child;
        break;
      }
    if (next == nullptr) {
      std::string_view name;
      std::size_t index = 0;
      split_indexed(part, name, index);
      // Counts only live namesakes, because the name test comes before seen++: "Carrot[2]" passes
      // two matches and takes the third.
      std::size_t seen = 0;
      for (Transform* child : current->m_children)
        if (child->m_object->alive() && child->m_object->name() == name && seen++ == index) {
          next = child;
          break;
        }
    }
    if (next == nullptr) return nullptr;
    current = next;
  }
  // An empty path leaves current at this and gives null, not the transform itself.
  return current == this ? nullptr : const_cast<Transform*>(current);
}

// The walk starts at this, so a transform counts as its own child; set_parent() relies on that to
// refuse itself as parent.
bool Transform::is_child_of(const Transform& ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->m_parent)
    if (t == &ancestor) return true;
  return false;
}

const Transform& Transform::root() const {
  const Transform* t = this;
  while (t->m_parent != nullptr) t = t->m_parent;
  return *t;
}

std::size_t Transform::sibling_index() const {
  if (m_parent == nullptr) return 0;
  auto it = std::find(m_parent->m_children.begin(), m_parent->m_children.end(), this);
  return static_cast<std::size_t>(it - m_parent->m_children.begin());
}

void Transform::set_parent(Transform* new_parent, bool keep_world_pose) {
  if (new_parent == m_parent) return;
  if (new_parent != nullptr && new_parent->is_child_of(*this)) {
    log_error("set_parent: ", m_object->name(), " cannot become a child of its own descendant");
    return;
  }
  World& world = m_object->world();
  if (world.frozen(*m_object)) return;
  if (new_parent != nullptr && world.frozen(*new_parent->m_object)) {
    // It would be freed under the child, which is not being destroyed.
    log_error("set_parent: ", m_object->name(), " cannot go under ", new_parent->m_object->name(),
              ", which is being destroyed");
    return;
  }
  // Must be read before the unlinking below clears m_parent, after which these would return local
  // values.
  Vec3 world_position = position();
  Quat world_rotation = rotation();
  Vec3 world_scale = lossy_scale();

  // Needs the old m_parent to know which list holds the object.
  world.remove_from_parent_or_roots(*m_object);
  m_parent = new_parent;
  if (new_parent != nullptr) {
    new_parent->m_children.push_back(this);
    // watch() marked only the parent of that time, so the mark is passed on to the new one.
    if (m_watched) new_parent->m_watched_below = true;
  }

  if (keep_world_pose) {
    set_position(world_position);
    set_rotation(world_rotation);
    // World scale 6 under a parent scale of 3 is stored as 2; a zero parent axis keeps the world
    // value instead of dividing.
    if (new_parent != nullptr) {
      Vec3 parent_scale = new_parent->lossy_scale();
      for (int i = 0; i < 3; ++i)
        m_local_scale[i] = parent_scale[i] == 0.0f ? world_scale[i] : world_scale[i] / parent_scale[i];
    } else {
      m_local_scale = world_scale;
    }
  }
  // Counts the direct scale write, and also the move itself when the local pose was left alone.
  touch();
  // Comes last because it may run activation hooks, which should see the finished pose and links.
  world.on_parent_changed(*m_object);
}

}  // namespace hv
