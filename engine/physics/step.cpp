// The fixed step: settings, transform sync, moves, joints, forces, Bullet's step, write-back.

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/physics/detail/bullet_world.hpp"

namespace hv {

using namespace bt;
using detail::BodyEntry;
using detail::ColliderEntry;
using detail::JointEntry;
using detail::Placement;

namespace {

// Bullet damps by v *= (1 - d)^dt; the engine's drag shrinks v by 1 / (1 + drag·dt) per step.
float bullet_damping(float drag, float dt) {
  if (!(drag > 0.0f) || !(dt > 0.0f)) return 0.0f;
  const float per_step = 1.0f / (1.0f + drag * dt);
  return std::clamp(1.0f - std::pow(per_step, 1.0f / dt), 0.0f, 1.0f);
}

bool same_pose(const btTransform& a, const btTransform& b, float tolerance) {
  return (a.getOrigin() - b.getOrigin()).length2() < tolerance * tolerance &&
         std::fabs(a.getRotation().dot(b.getRotation())) > 1.0f - 1e-6f;
}

std::uint32_t depth_of(const Transform& t) {
  std::uint32_t depth = 0;
  for (const Transform* p = t.parent(); p != nullptr; p = p->parent()) ++depth;
  return depth;
}

// A basis whose first column is `x` and third lies along `z` as far as it can.
btMatrix3x3 basis_from(Vec3 x, Vec3 z_hint) {
  Vec3 z = normalized_or_zero(z_hint - x * glm::dot(z_hint, x));
  if (z == Vec3{0.0f}) z = normalized_or_zero(glm::cross(x, std::fabs(x.y) < 0.9f ? k_up : k_right));
  const Vec3 y = glm::cross(z, x);
  return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

}  // namespace

void PhysicsWorld::Impl::queue_moved(const Transform& t) {
  // Only watched transforms can carry an entry or lie on an entry's chain; the rest of a subtree is skipped.
  if (!t.watched()) return;
  const GameObject& object = t.game_object();
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    Component& c = object.component(i);
    // The class's description tells the kinds apart without a dynamic_cast (the hot path of a moving crowd).
    const ClassInfo* info = &c.class_info();
    if (info == collider_classes[0] || info == collider_classes[1] || info == collider_classes[2] ||
        info == collider_classes[3]) {
      auto* collider = static_cast<Collider*>(&c);
      if (collider->m_link.world != &owner) continue;
      ColliderEntry& e = colliders[static_cast<std::size_t>(collider->m_link.index)];
      if (!e.sync_queued) {
        e.sync_queued = true;
        sync_colliders.push_back(collider->m_link.index);
      }
    } else if (info == rigidbody_class) {
      auto* rb = static_cast<Rigidbody*>(&c);
      if (rb->m_link.world != &owner) continue;
      BodyEntry& b = bodies[static_cast<std::size_t>(rb->m_link.index)];
      if (!b.sync_queued) {
        b.sync_queued = true;
        sync_bodies.push_back(rb->m_link.index);
      }
    }
  }
  if (t.watched_below())
    for (const Transform* child : t.children()) queue_moved(*child);
}

void PhysicsWorld::Impl::sync() {
  // Only writes to the chains the entries' stamps read count: scanners and cameras turning
  // between casts leave the mirror as it was. The world lists the watched transforms written since
  // the last sync, so only the entries on or below them are visited.
  const std::span<Transform* const> moved = world.moved_transforms();
  if (moved.empty()) return;
  for (const Transform* t : moved) queue_moved(*t);
  world.clear_moved_transforms();
  // Entry order, as a full visit would go: the result of a sync never depends on the order of writes.
  std::sort(sync_bodies.begin(), sync_bodies.end());
  std::sort(sync_colliders.begin(), sync_colliders.end());

  // Bodies first: the children of a compound are placed relative to their body.
  for (std::int32_t bi : sync_bodies) {
    BodyEntry& b = bodies[static_cast<std::size_t>(bi)];
    b.sync_queued = false;
    if (b.rigidbody == nullptr) continue;
    const detail::ChainStamp stamp = detail::stamp_of(*b.transform);
    if (stamp == b.stamp) continue;
    b.stamp = stamp;
    const btTransform frame = body_frame(b);
    b.body->setWorldTransform(frame);
    // A kinematic body keeps its previous pose so Bullet moves it there with a velocity; a dynamic one teleports.
    if (!b.kinematic) {
      b.body->setInterpolationWorldTransform(frame);
      b.body->activate(true);
    }
    if (b.in_world) dynamics.updateSingleAabb(b.body.get());
  }
  sync_bodies.clear();

  for (std::int32_t ci : sync_colliders) {
    ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
    e.sync_queued = false;
    if (e.collider == nullptr) continue;
    const detail::ChainStamp stamp = detail::stamp_of(*e.transform);
    if (stamp == e.stamp) continue;
    const bool reparented = stamp.identity != e.stamp.identity;
    e.stamp = stamp;
    if (reparented && resolve_body(*e.collider) != e.body) {
      reattach(ci, true);
      continue;
    }
    const Vec3 scale = e.transform->lossy_scale();
    const bool resized = scale != e.scale;
    if (resized && e.shape) size_shape(e, scale);
    if (e.placement == Placement::standalone) {
      btCollisionObject& object = *e.object;
      const btVector3 old_min = object.getBroadphaseHandle()->m_aabbMin, old_max = object.getBroadphaseHandle()->m_aabbMax;
      object.setWorldTransform(collider_world(e));
      dynamics.updateSingleAabb(&object);
      if (e.body < 0 && !e.collider->is_trigger()) {
        // Moved scenery: whatever slept on it or beside it must notice.
        wake_bodies_near(old_min, old_max);
        wake_bodies_near(object.getBroadphaseHandle()->m_aabbMin, object.getBroadphaseHandle()->m_aabbMax);
      }
    } else if (e.placement == Placement::child) {
      BodyEntry& b = bodies[static_cast<std::size_t>(e.body)];
      if (b.frame_dirty) continue;
      // Usually the body moved and took the collider along; only a change relative to it needs a new frame.
      const btTransform world_pose = collider_world(e);
      if (!resized && same_pose(b.body->getWorldTransform().inverse() * world_pose,
                                b.compound->getChildTransform(e.child), detail::pose_tolerance(world_pose.getOrigin())))
        continue;
      b.frame_dirty = true;
      dirty_bodies.push_back(e.body);
    }
  }
  sync_colliders.clear();
  for (std::int32_t bi : dirty_bodies) {
    bodies[static_cast<std::size_t>(bi)].frame_dirty = false;
    refresh_body_frame(bi);
  }
  dirty_bodies.clear();
}

void PhysicsWorld::Impl::step(float dt) {
  for (BodyEntry& b : bodies)
    if (b.rigidbody != nullptr) apply_settings(b, dt);
  sync();
  apply_moves();
  if (pending_joints > 0) create_pending_joints();
  for (BodyEntry& b : bodies)
    if (b.rigidbody != nullptr) apply_forces(b, dt);
  dynamics.stepSimulation(dt, 0, dt);  // no sub-steps: exactly one step of dt
  write_back();
  collect_triggers();
  deliver_triggers();
}

void PhysicsWorld::Impl::apply_settings(BodyEntry& b, float dt) {
  Rigidbody& rb = *b.rigidbody;
  btRigidBody& body = *b.body;
  float mass = rb.mass;
  if (!(mass > 0.0f) || !std::isfinite(mass)) {
    if (!b.mass_warned) log_warning("Rigidbody on ", rb.game_object().name(), ": mass must be above 0; keeping ", b.mass);
    b.mass_warned = true;
    mass = b.mass;
  }
  const bool mass_changed = mass != b.mass;
  b.mass = mass;
  const bool kinematic = rb.treated_as_kinematic();
  if (kinematic != b.kinematic) {
    b.kinematic = kinematic;
    place_body(b);
    if (!kinematic) {
      // Let go by whatever moved it, a body starts from rest, unless code gave it a velocity meanwhile.
      const bool given = rb.m_velocity_pending;
      body.setLinearVelocity(given ? to_bt(rb.m_velocity) * to_bt(b.linear_factor) : btVector3(0, 0, 0));
      body.setAngularVelocity(given ? to_bt(rb.m_angular_velocity) * to_bt(b.angular_factor) : btVector3(0, 0, 0));
      rb.m_velocity_pending = false;
    }
  } else if (mass_changed) {
    update_mass(b);
  }
  if (kinematic) return;

  if (rb.drag != b.drag || rb.angular_drag != b.angular_drag || dt != b.damping_dt) {
    b.drag = rb.drag;
    b.angular_drag = rb.angular_drag;
    b.damping_dt = dt;
    body.setDamping(bullet_damping(rb.drag, dt), bullet_damping(rb.angular_drag, dt));
  }
  const Vec3 g = rb.use_gravity ? gravity : Vec3{0.0f};
  if (g != b.gravity) {
    b.gravity = g;
    body.setGravity(to_bt(g));
    body.activate();
  }
  const Vec3 linear{rb.freeze_position_x ? 0.0f : 1.0f, rb.freeze_position_y ? 0.0f : 1.0f,
                    rb.freeze_position_z ? 0.0f : 1.0f};
  const Vec3 angular{rb.freeze_rotation_x ? 0.0f : 1.0f, rb.freeze_rotation_y ? 0.0f : 1.0f,
                     rb.freeze_rotation_z ? 0.0f : 1.0f};
  if (linear != b.linear_factor || angular != b.angular_factor) {
    b.linear_factor = linear;
    b.angular_factor = angular;
    body.setLinearFactor(to_bt(linear));
    body.setAngularFactor(to_bt(angular));
    body.activate();
  }
}

void PhysicsWorld::Impl::apply_moves() {
  for (BodyEntry& b : bodies) {
    if (b.rigidbody == nullptr) continue;
    Rigidbody& rb = *b.rigidbody;
    if (!rb.m_move_position_pending && !rb.m_move_rotation_pending) continue;
    const Quat q = rb.m_move_rotation_pending ? rb.m_move_rotation : b.transform->rotation();
    const Vec3 p = rb.m_move_position_pending ? rb.m_move_position : b.transform->position();
    const btTransform frame(to_bt(q), to_bt(p + q * b.com));
    b.body->setWorldTransform(frame);
    if (!b.kinematic) {
      b.body->setInterpolationWorldTransform(frame);
      b.body->activate(true);
    }
    dynamics.updateSingleAabb(b.body.get());
  }
}

void PhysicsWorld::Impl::apply_forces(BodyEntry& b, float dt) {
  Rigidbody& rb = *b.rigidbody;
  btRigidBody& body = *b.body;
  if (rb.m_has_forces) {
    if (!b.kinematic) {
      body.applyCentralForce(to_bt(rb.m_force));
      body.applyTorque(to_bt(rb.m_torque));
      body.applyCentralImpulse(to_bt(rb.m_impulse));
      body.applyTorqueImpulse(to_bt(rb.m_angular_impulse));
      body.setLinearVelocity(body.getLinearVelocity() +
                             to_bt(rb.m_acceleration * dt + rb.m_velocity_change) * body.getLinearFactor());
      body.setAngularVelocity(body.getAngularVelocity() + to_bt(rb.m_angular_acceleration * dt +
                                                                rb.m_angular_velocity_change) *
                                                              body.getAngularFactor());
      body.activate(true);
    }
    rb.m_force = rb.m_acceleration = rb.m_impulse = rb.m_velocity_change = Vec3{0.0f};
    rb.m_torque = rb.m_angular_acceleration = rb.m_angular_impulse = rb.m_angular_velocity_change = Vec3{0.0f};
    rb.m_has_forces = false;
  }
  // A velocity set by code must not move a frozen axis either.
  if (!b.kinematic && (b.linear_factor != Vec3{1.0f} || b.angular_factor != Vec3{1.0f})) {
    body.setLinearVelocity(body.getLinearVelocity() * to_bt(b.linear_factor));
    body.setAngularVelocity(body.getAngularVelocity() * to_bt(b.angular_factor));
  }
}

void PhysicsWorld::Impl::create_pending_joints() {
  for (JointEntry& entry : joints) {
    if (entry.joint == nullptr || entry.constraint) continue;
    Joint& j = *entry.joint;
    const Rigidbody* own = j.game_object().get_component<Rigidbody>();
    if (own == nullptr || own->m_link.world != &owner) {
      if (!entry.warned) log_warning("Joint on ", j.game_object().name(), ": needs an enabled Rigidbody on its object");
      entry.warned = true;
      continue;
    }
    const Rigidbody* other = j.connected_body.get();
    if (other == own) {
      if (!entry.warned) log_warning("Joint on ", j.game_object().name(), ": connected to its own body");
      entry.warned = true;
      continue;
    }
    if (other != nullptr && other->m_link.world != &owner) continue;  // until the other body joins

    BodyEntry& a = bodies[static_cast<std::size_t>(own->m_link.index)];
    BodyEntry* b = other != nullptr ? &bodies[static_cast<std::size_t>(other->m_link.index)] : nullptr;
    const Transform& t = j.transform();
    const Vec3 pivot = t.transform_point(j.anchor);
    Vec3 axis = normalized_or_zero(t.rotation() * j.axis);
    if (axis == Vec3{0.0f}) axis = k_right;
    btTransform world_frame;
    world_frame.setOrigin(to_bt(pivot));
    if (const auto* cone = dynamic_cast<const ConeTwistJoint*>(&j)) {
      // Bullet's cone twist: twist about the frame's x axis, swing_span1 about z, swing_span2 about y.
      world_frame.setBasis(basis_from(axis, t.rotation() * cone->swing_axis));
    } else {
      // Bullet's hinge turns about the frame's z axis.
      world_frame.setBasis(basis_from(axis, k_up) * btMatrix3x3(0, 0, 1, 0, 1, 0, -1, 0, 0));
    }
    const btTransform in_a = a.body->getWorldTransform().inverse() * world_frame;
    const btTransform in_b = b != nullptr ? b->body->getWorldTransform().inverse() * world_frame : world_frame;

    // A joint held to the world hangs from a fixed body at the origin, so both frames are explicit.
    btRigidBody& other_body = b != nullptr ? *b->body : *anchor;
    std::unique_ptr<btTypedConstraint> constraint;
    if (const auto* cone = dynamic_cast<const ConeTwistJoint*>(&j)) {
      auto c = std::make_unique<btConeTwistConstraint>(*a.body, other_body, in_a, in_b);
      c->setLimit(glm::radians(cone->swing_span1), glm::radians(cone->swing_span2), glm::radians(cone->twist_span));
      constraint = std::move(c);
    } else {
      const auto& hinge = static_cast<const HingeJoint&>(j);
      auto c = std::make_unique<btHingeConstraint>(*a.body, other_body, in_a, in_b, false);
      if (hinge.use_limits) c->setLimit(glm::radians(hinge.min_angle), glm::radians(hinge.max_angle));
      constraint = std::move(c);
    }
    dynamics.addConstraint(constraint.get(), b != nullptr);  // joined bones do not collide with each other
    entry.constraint = std::move(constraint);
    entry.body_a = own->m_link.index;
    entry.body_b = other != nullptr ? other->m_link.index : -1;
    a.body->activate(true);
    if (b != nullptr) b->body->activate(true);
    --pending_joints;
  }
}

void PhysicsWorld::Impl::write_back() {
  write_order.clear();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const BodyEntry& b = bodies[i];
    if (b.rigidbody == nullptr || !b.in_world) continue;
    const bool moved = !b.kinematic && b.body->isActive();
    const bool moves = b.rigidbody->m_move_position_pending || b.rigidbody->m_move_rotation_pending;
    if (moved || moves) write_order.emplace_back(depth_of(*b.transform), static_cast<std::int32_t>(i));
  }
  // Parents first, so a child's world pose is not dragged by its parent's later write. Nearly always
  // in order already, which insertion sort handles in one pass.
  for (std::size_t i = 1; i < write_order.size(); ++i)
    for (std::size_t k = i; k > 0 && write_order[k - 1].first > write_order[k].first; --k)
      std::swap(write_order[k - 1], write_order[k]);

  for (const auto& item : write_order) {
    BodyEntry& b = bodies[static_cast<std::size_t>(item.second)];
    Rigidbody& rb = *b.rigidbody;
    Transform& t = *b.transform;
    Vec3 p;
    Quat q;
    if (b.kinematic) {
      p = rb.m_move_position_pending ? rb.m_move_position : t.position();
      q = rb.m_move_rotation_pending ? rb.m_move_rotation : t.rotation();
    } else {
      const btTransform& frame = b.body->getWorldTransform();
      q = from_bt(frame.getRotation());
      p = from_bt(frame.getOrigin()) - q * b.com;
    }
    rb.m_move_position_pending = rb.m_move_rotation_pending = false;
    if (p != t.position() || q != t.rotation()) t.set_position_and_rotation(p, q);
  }
  // Our own writes are not teleports: take the new stamps of the bodies and the colliders they carry.
  for (const auto& item : write_order) {
    BodyEntry& b = bodies[static_cast<std::size_t>(item.second)];
    b.stamp = detail::stamp_of(*b.transform);
    for (std::int32_t ci : b.children) {
      ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
      e.stamp = detail::stamp_of(*e.transform);
    }
  }
}

}  // namespace hv
