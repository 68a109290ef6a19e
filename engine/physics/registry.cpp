// Who is in the physics world: colliders, bodies and joints joining and leaving, and where each
// collider's shape goes (a child of its body's compound, or a standalone object).

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/physics/detail/bullet_world.hpp"

namespace hv {

using namespace bt;
using detail::BodyEntry;
using detail::ColliderEntry;
using detail::JointEntry;
using detail::Placement;

namespace {

template <class Entry>
std::int32_t allocate(std::vector<Entry>& entries, std::vector<std::int32_t>& free_list) {
  if (!free_list.empty()) {
    std::int32_t index = free_list.back();
    free_list.pop_back();
    return index;
  }
  entries.emplace_back();
  return static_cast<std::int32_t>(entries.size() - 1);
}

template <class F>
void for_each_component_below(GameObject& object, F&& f) {
  for (std::size_t i = 0; i < object.component_count(); ++i) f(object.component(i));
  for (Transform* child : object.transform().children()) for_each_component_below(child->game_object(), f);
}

}  // namespace

PhysicsWorld::Impl::Impl(PhysicsWorld& o)
    : owner(o), world(o.world()), dispatcher(&config), dynamics(&dispatcher, &broadphase, &solver, &config) {
  dynamics.setGravity(to_bt(gravity));
  // Scenery is not re-boxed every step; whatever moves it updates its box (see sync).
  dynamics.setForceUpdateAllAabbs(false);
  // A body that lands fast enters the ground by up to one step's travel before the contact exists.
  // Push it out by position only (split impulse at any depth), so the push leaves no upward speed
  // behind, and close the gap in a few steps: with Bullet's defaults (velocity bias above 4 cm,
  // a fifth of the gap per step) a landed body crept upwards for seconds, a hair above rest.
  btContactSolverInfo& solver_info = dynamics.getSolverInfo();
  solver_info.m_splitImpulse = 1;
  solver_info.m_splitImpulsePenetrationThreshold = 0.0f;
  solver_info.m_erp2 = 0.4f;
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  node_stack.reserve(128);
  anchor = std::make_unique<btRigidBody>(0.0f, nullptr, nullptr);
}

PhysicsWorld::Impl::~Impl() {
  // Components may outlive the world; they must find themselves unlinked.
  for (JointEntry& j : joints) {
    if (j.constraint) dynamics.removeConstraint(j.constraint.get());
    if (j.joint != nullptr) j.joint->m_link = {};
  }
  for (BodyEntry& b : bodies) {
    if (b.in_world) dynamics.removeRigidBody(b.body.get());
    if (b.rigidbody != nullptr) b.rigidbody->m_link = {};
  }
  for (ColliderEntry& e : colliders) {
    if (e.placement == Placement::standalone) dynamics.removeCollisionObject(e.object.get());
    if (e.collider != nullptr) e.collider->m_link = {};
  }
  joints.clear();
  bodies.clear();
  colliders.clear();
}

void PhysicsWorld::Impl::adopt_existing() {
  // Bodies first, so the colliders find them.
  const std::vector<GameObject*> objects = world.objects();
  auto each = [&](auto&& f) {
    for (GameObject* object : objects)
      if (object->active_in_hierarchy())
        for (std::size_t i = 0; i < object->component_count(); ++i) {
          Component& c = object->component(i);
          if (c.is_active_and_enabled()) f(c);
        }
  };
  each([&](Component& c) {
    if (auto* rb = dynamic_cast<Rigidbody*>(&c)) add_body(*rb);
  });
  each([&](Component& c) {
    if (auto* collider = dynamic_cast<Collider*>(&c)) add_collider(*collider);
  });
  each([&](Component& c) {
    if (auto* joint = dynamic_cast<Joint*>(&c)) add_joint(*joint);
  });
}

// ---------------------------------------------------------------- colliders

std::int32_t PhysicsWorld::Impl::resolve_body(const Collider& c) const {
  for (const Transform* t = &c.transform(); t != nullptr; t = t->parent()) {
    const GameObject& object = t->game_object();
    for (std::size_t i = 0; i < object.component_count(); ++i)
      if (const auto* rb = dynamic_cast<const Rigidbody*>(&object.component(i)))
        if (rb->alive() && rb->m_link.world == &owner) return rb->m_link.index;
  }
  return -1;
}

void PhysicsWorld::Impl::add_collider(Collider& c) {
  if (c.m_link.linked()) return;
  detail::reserve_bullet_memory(colliders.size() + bodies.size() + 1);
  const std::int32_t ci = allocate(colliders, free_colliders);
  ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  e = ColliderEntry{};
  e.collider = &c;
  e.transform = &c.transform();
  e.order = c.creation_order();
  c.m_link = {&owner, ci};
  e.body = resolve_body(c);
  e.stamp = detail::stamp_of(*e.transform);
  build_shape(e);
  place(ci);
}

void PhysicsWorld::Impl::remove_collider(Collider& c) {
  const std::int32_t ci = c.m_link.index;
  ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  unplace(ci);
  drop_pairs_of(e.order);
  e = ColliderEntry{};
  free_colliders.push_back(ci);
  c.m_link = {};
}

void PhysicsWorld::Impl::collider_shape_changed(std::int32_t ci) {
  ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  if (!e.shape) {
    collider_shape_replaced(ci);
    return;
  }
  size_shape(e, e.transform->lossy_scale());
  if (e.placement == Placement::child) {
    refresh_body_frame(e.body);
  } else if (e.placement == Placement::standalone) {
    btCollisionObject& object = *e.object;
    const btVector3 old_min = object.getBroadphaseHandle()->m_aabbMin, old_max = object.getBroadphaseHandle()->m_aabbMax;
    object.setWorldTransform(collider_world(e));
    dynamics.updateSingleAabb(&object);
    if (!e.collider->is_trigger()) {  // a trigger pushes nothing, so it wakes nothing
      wake_bodies_near(old_min, old_max);
      wake_bodies_near(object.getBroadphaseHandle()->m_aabbMin, object.getBroadphaseHandle()->m_aabbMax);
    }
  }
}

void PhysicsWorld::Impl::collider_shape_replaced(std::int32_t ci) {
  unplace(ci);
  ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  build_shape(e);
  place(ci);
}

void PhysicsWorld::Impl::reattach(std::int32_t ci, bool force) {
  ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  const std::int32_t body = resolve_body(*e.collider);
  if (!force && body == e.body) return;
  unplace(ci);
  e.body = body;
  e.stamp = detail::stamp_of(*e.transform);
  place(ci);
}

void PhysicsWorld::Impl::place(std::int32_t ci) {
  ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  e.placement = Placement::none;
  if (!e.shape) return;
  const Collider& c = *e.collider;
  // Mesh colliders never join a compound: Bullet cannot tell which triangle of which child a hit was.
  if (e.body >= 0 && !c.is_trigger() && c.shape_kind() != ShapeKind::mesh) {
    BodyEntry& b = bodies[static_cast<std::size_t>(e.body)];
    e.child = b.compound->getNumChildShapes();
    e.placement = Placement::child;
    b.children.push_back(ci);
    b.compound->addChildShape(btTransform::getIdentity(), e.shape.get());
    refresh_body_frame(e.body);
    return;
  }
  if (!e.object) e.object = std::make_unique<btCollisionObject>();
  btCollisionObject& object = *e.object;
  object.setCollisionShape(e.shape.get());
  object.setUserIndex(ci);
  object.setUserIndex2(e.body);
  int flags = e.body >= 0 ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (c.is_trigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  object.setCollisionFlags(flags);
  const btTransform pose = collider_world(e);
  object.setWorldTransform(pose);
  object.setInterpolationWorldTransform(pose);
  int group = 0;
  if (c.is_trigger()) group = e.body >= 0 ? g_body_trigger : g_static_trigger;
  else group = e.body >= 0 ? g_kinematic : g_static;
  dynamics.addCollisionObject(&object, group, mask_of(group));
  // Scenery never sleeps or wakes by itself; marking it asleep keeps Bullet from re-boxing it every step
  // and from testing it against sleeping bodies (trigger pairs are tested regardless, see Dispatcher).
  object.forceActivationState(ISLAND_SLEEPING);
  e.placement = Placement::standalone;
  if (e.body >= 0) bodies[static_cast<std::size_t>(e.body)].satellites.push_back(ci);
  if (!c.is_trigger()) wake_bodies_near(object.getBroadphaseHandle()->m_aabbMin, object.getBroadphaseHandle()->m_aabbMax);
}

void PhysicsWorld::Impl::unplace(std::int32_t ci) {
  ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  if (e.placement == Placement::child) {
    BodyEntry& b = bodies[static_cast<std::size_t>(e.body)];
    b.compound->removeChildShapeByIndex(e.child);
    // Bullet moves another child into the freed index; read the new order back from the shapes.
    b.children.resize(static_cast<std::size_t>(b.compound->getNumChildShapes()));
    for (int i = 0; i < b.compound->getNumChildShapes(); ++i) {
      const std::int32_t other = b.compound->getChildShape(i)->getUserIndex();
      b.children[static_cast<std::size_t>(i)] = other;
      colliders[static_cast<std::size_t>(other)].child = i;
    }
    e.child = -1;
    e.placement = Placement::none;
    refresh_body_frame(e.body);
    b.body->activate(true);
  } else if (e.placement == Placement::standalone) {
    btCollisionObject& object = *e.object;
    const btVector3 min = object.getBroadphaseHandle()->m_aabbMin, max = object.getBroadphaseHandle()->m_aabbMax;
    dynamics.removeCollisionObject(&object);
    e.placement = Placement::none;
    if (e.body >= 0) std::erase(bodies[static_cast<std::size_t>(e.body)].satellites, ci);
    if (!e.collider->is_trigger()) wake_bodies_near(min, max);
  }
}

// ---------------------------------------------------------------- bodies

void PhysicsWorld::Impl::add_body(Rigidbody& rb) {
  if (rb.m_link.linked()) return;
  detail::reserve_bullet_memory(colliders.size() + bodies.size() + 1);
  // A step lists the bodies it moves and writes back; room for all of them, so a ragdoll that
  // joins a fight does not grow the lists in the steps after.
  if (write_order.capacity() <= bodies.size()) write_order.reserve(2 * bodies.size() + 16);
  if (dirty_bodies.capacity() <= bodies.size()) dirty_bodies.reserve(2 * bodies.size() + 16);
  const std::int32_t bi = allocate(bodies, free_bodies);
  BodyEntry& b = bodies[static_cast<std::size_t>(bi)];
  b = BodyEntry{};
  b.rigidbody = &rb;
  b.transform = &rb.transform();
  b.compound = std::make_unique<btCompoundShape>(false);  // no child tree: its queries would allocate a stack
  b.mass = rb.mass > 0.0f ? rb.mass : 1.0f;
  btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, b.compound.get());
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setUserIndex(-1);
  b.body->setUserIndex2(bi);
  b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);  // gravity is set per body, see apply_settings
  rb.m_link = {&owner, bi};
  b.kinematic = rb.treated_as_kinematic();
  const btTransform frame = body_frame(b);
  b.body->setWorldTransform(frame);
  b.body->setInterpolationWorldTransform(frame);
  place_body(b);
  b.stamp = detail::stamp_of(*b.transform);
  apply_settings(b, world.time().fixed_delta_time());
  if (!b.kinematic) {
    b.body->setLinearVelocity(to_bt(rb.m_velocity) * b.body->getLinearFactor());
    b.body->setAngularVelocity(to_bt(rb.m_angular_velocity) * b.body->getAngularFactor());
  }
  rb.m_velocity_pending = false;
  // Colliders already in the world below this object now ride on this body.
  for_each_component_below(rb.game_object(), [&](Component& c) {
    if (auto* collider = dynamic_cast<Collider*>(&c); collider != nullptr && collider->m_link.world == &owner)
      reattach(collider->m_link.index, false);
  });
  refresh_body_frame(bi);
}

void PhysicsWorld::Impl::remove_body(Rigidbody& rb) {
  const std::int32_t bi = rb.m_link.index;
  BodyEntry& b = bodies[static_cast<std::size_t>(bi)];
  rb.m_velocity = from_bt(b.body->getLinearVelocity());
  rb.m_angular_velocity = from_bt(b.body->getAngularVelocity());
  unbuild_joints_of(bi);
  // The colliders riding on this body fall back to the next body up, or become scenery.
  orphans.assign(b.children.begin(), b.children.end());
  for (std::int32_t ci : b.children) {
    ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
    e.placement = Placement::none;
    e.child = -1;
  }
  const std::size_t children = orphans.size();
  orphans.insert(orphans.end(), b.satellites.begin(), b.satellites.end());
  for (std::size_t k = children; k < orphans.size(); ++k) unplace(orphans[k]);
  if (b.in_world) {
    const btBroadphaseProxy* proxy = b.body->getBroadphaseHandle();
    const btVector3 min = proxy->m_aabbMin, max = proxy->m_aabbMax;
    dynamics.removeRigidBody(b.body.get());
    b.in_world = false;
    wake_bodies_near(min, max);
  }
  b = BodyEntry{};
  free_bodies.push_back(bi);
  rb.m_link = {};
  for (std::int32_t ci : orphans) {
    ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
    e.body = resolve_body(*e.collider);
    place(ci);
  }
  orphans.clear();
}

// ---------------------------------------------------------------- joints

void PhysicsWorld::Impl::add_joint(Joint& j) {
  if (j.m_link.linked()) return;
  solver.reserve_joints(static_cast<int>(joints.size()) + 1);
  const std::int32_t ji = allocate(joints, free_joints);
  joints[static_cast<std::size_t>(ji)] = JointEntry{};
  joints[static_cast<std::size_t>(ji)].joint = &j;
  j.m_link = {&owner, ji};
  ++pending_joints;
}

void PhysicsWorld::Impl::unbuild_joints_of(std::int32_t bi) {
  for (JointEntry& j : joints)
    if (j.constraint && (j.body_a == bi || j.body_b == bi)) {
      dynamics.removeConstraint(j.constraint.get());
      j.constraint.reset();
      j.body_a = j.body_b = -1;
      ++pending_joints;
    }
}

void PhysicsWorld::Impl::remove_joint(Joint& j) {
  const std::int32_t ji = j.m_link.index;
  JointEntry& entry = joints[static_cast<std::size_t>(ji)];
  if (entry.constraint) {
    dynamics.removeConstraint(entry.constraint.get());
    for (std::int32_t bi : {entry.body_a, entry.body_b})
      if (bi >= 0) bodies[static_cast<std::size_t>(bi)].body->activate(true);
  } else {
    --pending_joints;
  }
  entry = JointEntry{};
  free_joints.push_back(ji);
  j.m_link = {};
}

}  // namespace hv
