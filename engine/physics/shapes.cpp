// Leaf shapes sized in world units, the compound frame of a body, its mass properties, and the
// broadphase rules.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/physics/detail/bullet_world.hpp"

namespace hv {
namespace bt {

int mask_of(int group) {
  switch (group) {
    case g_static: return g_dynamic | g_body_trigger;
    case g_kinematic: return g_dynamic | g_static_trigger | g_body_trigger;
    case g_static_trigger: return g_dynamic | g_kinematic | g_body_trigger;
    default: return g_all;  // dynamic bodies and the triggers that ride on bodies meet everything
  }
}

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  if (!a->hasContactResponse() || !b->hasContactResponse()) return a->checkCollideWith(b) && b->checkCollideWith(a);
  return btCollisionDispatcher::needsCollision(a, b);
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0) return false;
  if ((b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0) return false;
  const int body_a = static_cast<const btCollisionObject*>(a->m_clientObject)->getUserIndex2();
  const int body_b = static_cast<const btCollisionObject*>(b->m_clientObject)->getUserIndex2();
  return body_a < 0 || body_a != body_b;
}

}  // namespace bt

namespace detail {

ChainStamp stamp_of(const Transform& t) {
  ChainStamp s;
  for (const Transform* p = &t; p != nullptr; p = p->parent()) {
    // Every stamp taken marks the chain it read, so a write anywhere on it wakes the next sync.
    p->watch();
    s.serials += p->write_serial();
    s.identity = s.identity * 0x9E3779B97F4A7C15ull + reinterpret_cast<std::uintptr_t>(p);
  }
  return s;
}

}  // namespace detail

using namespace bt;
using detail::BodyEntry;
using detail::ColliderEntry;
using detail::Placement;

namespace {

// Bullet keeps a margin inside boxes; a thin or tiny box needs a thinner one.
constexpr float k_default_margin = 0.04f;
constexpr float k_min_dimension = 1e-4f;

float max_abs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// Radius of a capsule and the half length of its straight part, in world units.
void capsule_dimensions(const CapsuleCollider& c, Vec3 scale, float& radius, float& half_straight) {
  const int axis = c.direction();
  const float along = std::fabs(scale[axis]);
  const float across = std::max(std::fabs(scale[(axis + 1) % 3]), std::fabs(scale[(axis + 2) % 3]));
  radius = std::max(c.radius() * across, k_min_dimension);
  half_straight = std::max(0.5f * c.height() * along - radius, 0.0f);
}

float volume_of(const btCollisionShape& shape) {
  constexpr float pi = std::numbers::pi_v<float>;
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
      return 8.0f * h.x() * h.y() * h.z();
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      float r = static_cast<const btSphereShape&>(shape).getRadius();
      return 4.0f / 3.0f * pi * r * r * r;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& c = static_cast<const btCapsuleShape&>(shape);
      float r = c.getRadius();
      return pi * r * r * (2.0f * c.getHalfHeight()) + 4.0f / 3.0f * pi * r * r * r;
    }
    default: return 0.0f;
  }
}

}  // namespace

btBvhTriangleMeshShape* PhysicsWorld::Impl::mesh_shape(const MeshData& mesh) {
  for (auto& cached : meshes)
    if (cached.mesh == &mesh) return cached.shape.get();
  // Built-in meshes live for the whole program, so Bullet may read their arrays in place.
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(mesh.triangle_count());
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh.indices.data());
  part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(std::uint32_t));
  part.m_numVertices = static_cast<int>(mesh.positions.size());
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh.positions.data());
  part.m_vertexStride = static_cast<int>(sizeof(Vec3));
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  detail::MeshShapeCache cached;
  cached.mesh = &mesh;
  cached.arrays = std::make_unique<btTriangleIndexVertexArray>();
  cached.arrays->addIndexedMesh(part, PHY_INTEGER);
  cached.shape = std::make_unique<btBvhTriangleMeshShape>(cached.arrays.get(), true, true);
  meshes.push_back(std::move(cached));
  return meshes.back().shape.get();
}

bool PhysicsWorld::Impl::build_shape(ColliderEntry& e) {
  e.shape.reset();
  const Collider& c = *e.collider;
  switch (c.shape_kind()) {
    case ShapeKind::box: e.shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)); break;
    case ShapeKind::sphere: e.shape = std::make_unique<btSphereShape>(0.5f); break;
    case ShapeKind::capsule:
      switch (static_cast<const CapsuleCollider&>(c).direction()) {
        case 0: e.shape = std::make_unique<btCapsuleShapeX>(0.5f, 1.0f); break;
        case 2: e.shape = std::make_unique<btCapsuleShapeZ>(0.5f, 1.0f); break;
        default: e.shape = std::make_unique<btCapsuleShape>(0.5f, 1.0f); break;
      }
      break;
    case ShapeKind::mesh: {
      const MeshData* data = static_cast<const MeshCollider&>(c).mesh_data();
      if (data == nullptr || data->triangle_count() == 0) return false;
      e.shape = std::make_unique<btScaledBvhTriangleMeshShape>(mesh_shape(*data), btVector3(1, 1, 1));
      break;
    }
  }
  e.shape->setUserIndex(c.m_link.index);
  size_shape(e, e.transform->lossy_scale());
  return true;
}

void PhysicsWorld::Impl::size_shape(ColliderEntry& e, Vec3 scale) {
  e.scale = scale;
  const Collider& c = *e.collider;
  switch (c.shape_kind()) {
    case ShapeKind::box: {
      Vec3 half = glm::max(0.5f * glm::abs(static_cast<const BoxCollider&>(c).size() * scale), Vec3(k_min_dimension));
      const float margin = std::min(k_default_margin, 0.2f * std::min({half.x, half.y, half.z}));
      auto& box = static_cast<btBoxShape&>(*e.shape);
      // The base setter stores the margin as is; btBoxShape's own would shift the dimensions by the old one.
      box.btConvexInternalShape::setMargin(margin);
      box.setImplicitShapeDimensions(to_bt(half) - btVector3(margin, margin, margin));
      break;
    }
    case ShapeKind::sphere:
      static_cast<btSphereShape&>(*e.shape)
          .setUnscaledRadius(std::max(static_cast<const SphereCollider&>(c).radius() * max_abs(scale), k_min_dimension));
      break;
    case ShapeKind::capsule: {
      const auto& capsule = static_cast<const CapsuleCollider&>(c);
      float radius = 0.0f, half_straight = 0.0f;
      capsule_dimensions(capsule, scale, radius, half_straight);
      btVector3 dims(radius, radius, radius);
      dims[capsule.direction()] = half_straight;
      auto& shape = static_cast<btCapsuleShape&>(*e.shape);
      shape.setImplicitShapeDimensions(dims);
      shape.btConvexInternalShape::setMargin(radius);  // a capsule's whole radius is its margin
      break;
    }
    case ShapeKind::mesh:
      static_cast<btScaledBvhTriangleMeshShape&>(*e.shape)
          .setLocalScaling(to_bt(glm::max(glm::abs(scale), Vec3(k_min_dimension))));
      break;
  }
}

btTransform PhysicsWorld::Impl::collider_world(const ColliderEntry& e) const {
  const Transform& t = *e.transform;
  return btTransform(to_bt(t.rotation()), to_bt(t.transform_point(e.collider->center())));
}

btTransform PhysicsWorld::Impl::body_frame(const BodyEntry& b) const {
  Quat q = b.transform->rotation();
  return btTransform(to_bt(q), to_bt(b.transform->position() + q * b.com));
}

void PhysicsWorld::Impl::refresh_body_frame(std::int32_t bi) {
  BodyEntry& b = bodies[static_cast<std::size_t>(bi)];
  const Vec3 origin = b.transform->position();
  const Quat rotation = b.transform->rotation();
  // Centre of mass: the volume-weighted centre of the solid colliders.
  Vec3 weighted{0.0f};
  float total = 0.0f;
  for (std::int32_t ci : b.children) {
    const ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
    const float w = std::max(volume_of(*e.shape), 1e-9f);
    weighted += w * e.transform->transform_point(e.collider->center());
    total += w;
  }
  const Vec3 com = total > 0.0f ? glm::inverse(rotation) * (weighted / total - origin) : Vec3{0.0f};
  // Joints keep their frames relative to the centre of mass; rebuilt at the next step from the poses of now.
  if (glm::distance(com, b.com) > detail::pose_tolerance(to_bt(origin))) unbuild_joints_of(bi);
  b.com = com;

  const btTransform frame = body_frame(b);
  const btTransform to_body = frame.inverse();
  for (std::size_t i = 0; i < b.children.size(); ++i) {
    const ColliderEntry& e = colliders[static_cast<std::size_t>(b.children[i])];
    btTransform local = to_body * collider_world(e);
    // A collider on the body's own object is not turned in it: exactly, not to rounding, so casts
    // pose it from the body's turn alone (queries.cpp).
    if (e.transform == b.transform) local.setBasis(btMatrix3x3::getIdentity());
    b.compound->updateChildTransform(static_cast<int>(i), local, false);
  }
  b.compound->recalculateLocalAabb();
  // Only the pose: a kinematic body's previous pose must survive, Bullet derives its velocity from it.
  b.body->setWorldTransform(frame);
  update_mass(b);
  if (b.in_world) {
    dynamics.updateSingleAabb(b.body.get());
    b.body->activate();
  }
}

void PhysicsWorld::Impl::update_mass(BodyEntry& b) {
  btRigidBody& body = *b.body;
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (b.kinematic) {
    // Zero mass makes Bullet call the body static; a kinematic body is not, or it would never be moved.
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.updateInertiaTensor();
    return;
  }
  btVector3 inertia(0, 0, 0);
  const bool single_aligned =
      b.children.size() == 1 && std::fabs(b.compound->getChildTransform(0).getRotation().getW()) > 0.99999f;
  if (b.children.empty()) {
    inertia.setValue(0.1f * b.mass, 0.1f * b.mass, 0.1f * b.mass);  // a half-unit ball: it turns, but touches nothing
  } else if (single_aligned) {
    b.compound->getChildShape(0)->calculateLocalInertia(b.mass, inertia);  // exact for one shape at the centre of mass
  } else {
    b.compound->calculateLocalInertia(b.mass, inertia);
  }
  body.setMassProps(b.mass, inertia);
  body.setCollisionFlags(flags);
  body.updateInertiaTensor();
}

void PhysicsWorld::Impl::place_body(BodyEntry& b) {
  btRigidBody& body = *b.body;
  if (b.in_world) dynamics.removeRigidBody(&body);
  update_mass(b);
  if (b.kinematic) {
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0.0f);
  }
  const int group = b.kinematic ? g_kinematic : g_dynamic;
  dynamics.addRigidBody(&body, group, mask_of(group));
  b.in_world = true;
}

void PhysicsWorld::Impl::wake_bodies_near(const btVector3& min, const btVector3& max) {
  const btVector3 slack(0.05f, 0.05f, 0.05f);
  for (BodyEntry& b : bodies) {
    if (b.rigidbody == nullptr || !b.in_world || b.kinematic || b.body->isActive()) continue;
    const btBroadphaseProxy* proxy = b.body->getBroadphaseHandle();
    if (proxy != nullptr && TestAabbAgainstAabb2(proxy->m_aabbMin, proxy->m_aabbMax, min - slack, max + slack))
      b.body->activate(true);
  }
}

}  // namespace hv
