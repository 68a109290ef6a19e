// Ray casts, sphere casts and sphere overlaps. None allocates: Bullet's broadphase ray walk keeps its
// stack, compounds are built without child trees, and the scratch lists here are reused.
// Casts walk the broadphase themselves (as btCollisionWorld::rayTest does) so that each leaf of a
// compound is seen on its own, and a leaf the query starts inside is dropped before its narrow phase.

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/physics/detail/bullet_world.hpp"

namespace hv {

using namespace bt;
using detail::BodyEntry;
using detail::ColliderEntry;

namespace {

constexpr float k_max_query_distance = 1e5f;

bool valid_cast(Vec3 direction, float max_distance, Vec3& unit, float& length) {
  const float d = glm::length(direction);
  if (!(d > k_min_length) || !std::isfinite(d) || !(max_distance > 0.0f)) return false;
  unit = direction / d;
  length = std::min(max_distance, k_max_query_distance);
  return true;
}

int query_groups(QueryTriggers triggers) { return triggers == QueryTriggers::ignore ? g_solid : g_all; }

Vec3 closest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  // Ericson, Real-Time Collision Detection, 5.1.5.
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const Vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

struct SphereTriangleTest final : btTriangleCallback {
  Vec3 center;
  float radius_sq;
  bool touched = false;
  void processTriangle(btVector3* t, int, int) override {
    if (touched) return;
    const Vec3 q = closest_on_triangle(center, from_bt(t[0]), from_bt(t[1]), from_bt(t[2]));
    const Vec3 d = q - center;
    touched = glm::dot(d, d) <= radius_sq;
  }
};

// Whether a sphere (world centre and radius) overlaps or touches a leaf shape placed at `pose`.
bool sphere_touches(const btCollisionShape& shape, const btTransform& pose, Vec3 center, float radius) {
  const Vec3 local = from_bt(pose.invXform(to_bt(center)));
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      const Vec3 half = from_bt(static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin());
      const Vec3 d = local - glm::clamp(local, -half, half);
      return glm::dot(d, d) <= radius * radius;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      const float r = radius + static_cast<const btSphereShape&>(shape).getRadius();
      return glm::dot(local, local) <= r * r;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& capsule = static_cast<const btCapsuleShape&>(shape);
      const int axis = capsule.getUpAxis();
      Vec3 nearest{0.0f};
      nearest[axis] = std::clamp(local[axis], -capsule.getHalfHeight(), capsule.getHalfHeight());
      const float r = radius + capsule.getRadius();
      const Vec3 d = local - nearest;
      return glm::dot(d, d) <= r * r;
    }
    case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE: {
      SphereTriangleTest test;
      test.center = local;
      test.radius_sq = radius * radius;
      const btVector3 extent(radius, radius, radius);
      static_cast<const btScaledBvhTriangleMeshShape&>(shape).processAllTriangles(&test, to_bt(local) - extent,
                                                                                  to_bt(local) + extent);
      return test.touched;
    }
    default: return false;
  }
}

struct OverlapCollector final : btDbvt::ICollide {
  const PhysicsWorld::Impl& impl;
  Vec3 center;
  float radius;
  int layer_mask;
  int groups;
  std::vector<std::int32_t>& out;

  OverlapCollector(const PhysicsWorld::Impl& i, Vec3 c, float r, int layers, int g, std::vector<std::int32_t>& o)
      : impl(i), center(c), radius(r), layer_mask(layers), groups(g), out(o) {}

  void Process(const btDbvtNode* leaf) override {
    const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    if ((proxy->m_collisionFilterGroup & groups) == 0) return;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (object->getUserIndex() >= 0) {
      const std::int32_t ci = object->getUserIndex();
      if (impl.layer_ok(ci, layer_mask) && sphere_touches(*object->getCollisionShape(), object->getWorldTransform(), center, radius))
        out.push_back(ci);
      return;
    }
    const BodyEntry& b = impl.bodies[static_cast<std::size_t>(object->getUserIndex2())];
    for (std::size_t i = 0; i < b.children.size(); ++i) {
      const std::int32_t ci = b.children[i];
      const btTransform pose = object->getWorldTransform() * b.compound->getChildTransform(static_cast<int>(i));
      if (impl.layer_ok(ci, layer_mask) && sphere_touches(*b.compound->getChildShape(static_cast<int>(i)), pose, center, radius))
        out.push_back(ci);
    }
  }
};

// Whether a point lies strictly inside a convex leaf shape placed at `pose`. Bullet never reports a ray
// that starts inside a sphere, box or capsule, so such a leaf is skipped before its narrow phase runs.
bool point_inside(const btCollisionShape& shape, const btTransform& pose, const btVector3& point) {
  const btVector3 local = pose.invXform(point);
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
      return std::fabs(local.x()) < half.x() && std::fabs(local.y()) < half.y() && std::fabs(local.z()) < half.z();
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      const btScalar r = static_cast<const btSphereShape&>(shape).getRadius();
      return local.length2() < r * r;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& capsule = static_cast<const btCapsuleShape&>(shape);
      const int axis = capsule.getUpAxis();
      btVector3 d = local;
      d[axis] -= std::clamp(local[axis], -capsule.getHalfHeight(), capsule.getHalfHeight());
      return d.length2() < capsule.getRadius() * capsule.getRadius();
    }
    default: return false;
  }
}

// Fills the inverse direction and signs Bullet's broadphase walk reads, as its own ray callbacks do.
void prepare_walk(btBroadphaseRayCallback& walk, const btVector3& from, const btVector3& to) {
  btVector3 dir = to - from;
  dir = dir.fuzzyZero() ? btVector3(0, 0, 0) : dir.normalized();
  for (int i = 0; i < 3; ++i) {
    walk.m_rayDirectionInverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / dir[i];
    walk.m_signs[i] = walk.m_rayDirectionInverse[i] < 0.0f;
  }
  walk.m_lambda_max = dir.dot(to - from);
}

struct RayCallback final : btCollisionWorld::RayResultCallback {
  const PhysicsWorld::Impl& impl;
  int layer_mask;
  std::int32_t entry = -1;
  std::int32_t testing = -1;  // the entry whose leaf is being tested now
  btVector3 normal;

  RayCallback(const PhysicsWorld::Impl& i, int layers, int groups) : impl(i), layer_mask(layers) {
    m_collisionFilterMask = groups;
    // Mesh triangles are one-sided, so a ray from under the ground does not hit it.
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return (proxy->m_collisionFilterGroup & m_collisionFilterMask) != 0;
  }
  /// A hit found by the engine's own test, in world terms.
  void report(const btCollisionObject* object, btScalar fraction, const btVector3& world_normal) {
    if (!(fraction < m_closestHitFraction) || testing < 0 || !impl.layer_ok(testing, layer_mask)) return;
    m_closestHitFraction = fraction;
    m_collisionObject = object;
    entry = testing;
    normal = world_normal;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    const std::int32_t ci = testing;
    // The layer is checked on hits only: reading it for every candidate would cost more than the test.
    if (ci < 0 || !impl.layer_ok(ci, layer_mask)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    entry = ci;
    normal = r.m_hitNormalLocal;
    if (!normal_in_world) {
      // Mesh hits come in the mesh's unscaled space; its scale bends normals the inverse way.
      btVector3 n = r.m_hitNormalLocal;
      if (const auto* shape = r.m_collisionObject->getCollisionShape();
          shape->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE)
        n = n / shape->getLocalScaling();
      normal = r.m_collisionObject->getWorldTransform().getBasis() * n;
    }
    return r.m_hitFraction;
  }
};

// The broadphase walk of a ray: each candidate leaf (a standalone object, or one child of a body's
// compound) is skipped when the ray starts inside it, and tested by Bullet otherwise.
// One broadphase leaf of a walk: a collider's own shape, or each part of a body's compound,
// handed to the walk's test; false once the closest hit is at the very start (nothing nearer).
template <class Walk>
bool visit_leaf(Walk& walk, const btBroadphaseProxy* proxy) {
  if (walk.result.m_closestHitFraction == 0.0f) return false;
  if (!walk.result.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
  auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
  if (object->getUserIndex() >= 0) {
    const btCollisionShape& shape = *object->getCollisionShape();
    if (!walk.misses(shape, object->getWorldTransform().getOrigin()))
      walk.test(object, shape, object->getWorldTransform(), object->getUserIndex());
    return true;
  }
  const BodyEntry& b = walk.impl.bodies[static_cast<std::size_t>(object->getUserIndex2())];
  const btTransform& world = object->getWorldTransform();
  for (std::size_t i = 0; i < b.children.size(); ++i) {
    const btCollisionShape& shape = *b.compound->getChildShape(static_cast<int>(i));
    const btTransform& local = b.compound->getChildTransform(static_cast<int>(i));
    // The part's centre is the origin of its pose below, found without the whole product.
    const btVector3 center = world(local.getOrigin());
    if (walk.misses(shape, center)) continue;
    // Most parts sit unturned in their body (a collider's centre offset), so their pose is the
    // body's turn at that centre: the same numbers as the product, without a matrix product.
    if (local.getBasis() == btMatrix3x3::getIdentity())
      walk.test(object, shape, btTransform(world.getBasis(), center), b.children[i]);
    else
      walk.test(object, shape, world * local, b.children[i]);
  }
  return true;
}

struct RayWalk final : btBroadphaseRayCallback {
  const PhysicsWorld::Impl& impl;
  RayCallback& result;
  btTransform from, to;

  static constexpr btScalar k_reach_slack = 1e-3f;
  btVector3 delta;
  btScalar length2;

  RayWalk(const PhysicsWorld::Impl& i, RayCallback& r, const btVector3& a, const btVector3& b)
      : impl(i), result(r), from(btQuaternion::getIdentity(), a), to(btQuaternion::getIdentity(), b), delta(b - a),
        length2(delta.length2()) {
    prepare_walk(*this, a, b);
  }
  bool process(const btBroadphaseProxy* proxy) override { return visit_leaf(*this, proxy); }
  // Whether the ray passes wide of a box centred at `center`: further from it than the box's corners
  // (with room for rounding), so the exact test below could not find it either.
  bool misses(const btCollisionShape& shape, const btVector3& center) const {
    if (shape.getShapeType() != BOX_SHAPE_PROXYTYPE || !(length2 > 0.0f)) return false;
    const btVector3 to_center = center - from.getOrigin();
    const btScalar t = std::clamp(to_center.dot(delta) / length2, btScalar(0), btScalar(1));
    const btScalar reach = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin().length() + k_reach_slack;
    return (to_center - delta * t).length2() > reach * reach;
  }
  // A leaf visit_leaf found within the ray's reach (misses() is false).
  void test(btCollisionObject* object, const btCollisionShape& shape, const btTransform& pose, std::int32_t ci) {
    result.testing = ci;
    // Boxes (every crate, wall and creature body) get an exact slab test, which also finds nothing
    // from inside; Bullet's general convex cast costs ten times as much and finds the same face.
    if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE) {
      ray_box(object, static_cast<const btBoxShape&>(shape), pose);
      return;
    }
    if (point_inside(shape, pose, from.getOrigin())) return;
    btCollisionWorld::rayTestSingle(from, to, object, &shape, pose, result);
  }
  void ray_box(const btCollisionObject* object, const btBoxShape& box, const btTransform& pose) {
    const btVector3 half = box.getHalfExtentsWithMargin();
    const btVector3 a = pose.invXform(from.getOrigin());
    const btVector3 d = pose.getBasis().transpose() * (to.getOrigin() - from.getOrigin());
    btScalar enter = 0.0f, leave = 1.0f;
    int axis = -1;
    btScalar side = 0.0f;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(d[i]) < 1e-12f) {
        if (a[i] < -half[i] || a[i] > half[i]) return;
        continue;
      }
      const btScalar inv = 1.0f / d[i];
      btScalar t0 = (-half[i] - a[i]) * inv, t1 = (half[i] - a[i]) * inv;
      btScalar s = -1.0f;  // the face the ray enters through
      if (t0 > t1) {
        std::swap(t0, t1);
        s = 1.0f;
      }
      if (t0 > enter) {
        enter = t0;
        axis = i;
        side = s;
      }
      leave = std::min(leave, t1);
      if (enter > leave) return;
    }
    if (axis < 0) return;  // starts inside (already skipped) or on the surface
    btVector3 n(0, 0, 0);
    n[axis] = side;
    result.report(object, enter, pose.getBasis() * n);
  }
};

// Bullet's broadphase ray walk (btDbvtBroadphase::rayTest) with two savings for the short rays a
// crowd casts: an inner node is entered only when it overlaps the box round the part of the ray that
// can still give a nearer hit (the box shrinks as hits come in), and a leaf is tested only when the
// ray crosses its volume (Bullet's own slab test) no further than the nearest hit so far. Leaves are
// visited in Bullet's order and every one that could report a nearer hit is still tested, so the
// result, ties included, is the one Bullet's walk gives.
class ShortRayWalk {
public:
  ShortRayWalk(RayWalk& walk, btAlignedObjectArray<const btDbvtNode*>& stack) : m_walk(walk), m_stack(stack) {
    m_from = walk.from.getOrigin();
    m_delta = walk.to.getOrigin() - m_from;
    m_length = walk.m_lambda_max;
    // Kept well above rounding yet far below the 0.02 contact margin Bullet adds round a moved shape.
    const btVector3 far = m_from.absolute() + m_delta.absolute();
    m_slack = 1e-3f + 1e-6f * std::max({far.x(), far.y(), far.z()});
    shrink(1.0f);
  }

  void run(const btDbvt& tree) {
    if (tree.m_root == nullptr || done()) return;
    int depth = 1;
    if (m_stack.size() < btDbvt::DOUBLE_STACKSIZE) m_stack.resize(btDbvt::DOUBLE_STACKSIZE);
    m_stack[0] = tree.m_root;
    do {
      const btDbvtNode* node = m_stack[--depth];
      if (!overlaps(node->volume)) continue;
      if (node->isinternal()) {
        if (depth + 2 > m_stack.size()) m_stack.resize(m_stack.size() * 2);
        __builtin_prefetch(node->childs[0]);
        __builtin_prefetch(node->childs[1]);
        m_stack[depth++] = node->childs[0];
        m_stack[depth++] = node->childs[1];
        continue;
      }
      btVector3 bounds[2] = {node->volume.Mins(), node->volume.Maxs()};
      btScalar tmin = 1.0f;
      if (!btRayAabb2(m_from, m_walk.m_rayDirectionInverse, m_walk.m_signs, bounds, tmin, 0.0f, m_length)) continue;
      if (tmin > m_walk.result.m_closestHitFraction * m_length + m_slack) continue;  // wholly beyond the nearest hit
      const auto* proxy = static_cast<const btBroadphaseProxy*>(node->data);
      __builtin_prefetch(proxy);
      m_batch[m_count++] = {proxy, tmin};
      if (m_count == k_batch && !flush()) return;
    } while (depth > 0);
    flush();
  }
  bool done() const { return m_walk.result.m_closestHitFraction == 0.0f; }

private:
  static constexpr int k_batch = 32;
  struct Candidate {
    const btBroadphaseProxy* proxy;
    btScalar tmin;
  };

  // Tests the leaves gathered so far, in the order found. Their objects, body entries and compound
  // parts are touched stage by stage first, so the memory fetches of one leaf overlap the others'
  // instead of queueing behind them. False once nothing can be nearer than the start.
  bool flush() {
    const int n = m_count;
    m_count = 0;
    const auto& bodies = m_walk.impl.bodies;
    for (int k = 0; k < n; ++k) {
      const auto* object = static_cast<const btCollisionObject*>(m_batch[k].proxy->m_clientObject);
      m_objects[k] = object;
      __builtin_prefetch(&object->getWorldTransform());
    }
    for (int k = 0; k < n; ++k)
      if (const btCollisionObject* object = m_objects[k]; object->getUserIndex() < 0) {
        const BodyEntry& b = bodies[static_cast<std::size_t>(object->getUserIndex2())];
        __builtin_prefetch(b.children.data());
        __builtin_prefetch(b.compound.get());
      } else {
        __builtin_prefetch(object->getCollisionShape());
      }
    for (int k = 0; k < n; ++k)
      if (const btCollisionObject* object = m_objects[k]; object->getUserIndex() < 0) {
        const btCompoundShape& compound = *bodies[static_cast<std::size_t>(object->getUserIndex2())].compound;
        if (compound.getNumChildShapes() > 0) __builtin_prefetch(&compound.getChildTransform(0));
      }
    for (int k = 0; k < n; ++k)
      if (const btCollisionObject* object = m_objects[k]; object->getUserIndex() < 0) {
        const btCompoundShape& compound = *bodies[static_cast<std::size_t>(object->getUserIndex2())].compound;
        if (compound.getNumChildShapes() > 0) __builtin_prefetch(compound.getChildShape(0));
      }
    for (int k = 0; k < n; ++k) {
      const btScalar best = m_walk.result.m_closestHitFraction;
      if (best == 0.0f) return false;
      if (m_batch[k].tmin > best * m_length + m_slack) continue;
      visit_leaf(m_walk, m_batch[k].proxy);
      if (const btScalar now = m_walk.result.m_closestHitFraction; now < best) shrink(now);
    }
    return !done();
  }

  // The box round the ray up to `fraction` of its length, grown by the slack.
  void shrink(btScalar fraction) {
    const btVector3 end = m_from + m_delta * fraction;
    const btVector3 slack(m_slack, m_slack, m_slack);
    m_min = end;
    m_min.setMin(m_from);
    m_max = end;
    m_max.setMax(m_from);
    m_min -= slack;
    m_max += slack;
  }
  bool overlaps(const btDbvtVolume& v) const {
    const btVector3& lo = v.Mins();
    const btVector3& hi = v.Maxs();
    return lo.x() <= m_max.x() && hi.x() >= m_min.x() && lo.y() <= m_max.y() && hi.y() >= m_min.y() &&
           lo.z() <= m_max.z() && hi.z() >= m_min.z();
  }

  RayWalk& m_walk;
  btAlignedObjectArray<const btDbvtNode*>& m_stack;
  btVector3 m_from, m_delta, m_min, m_max;
  btScalar m_length = 0.0f;
  btScalar m_slack = 0.0f;
  Candidate m_batch[k_batch];
  const btCollisionObject* m_objects[k_batch];
  int m_count = 0;
};

struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
  const PhysicsWorld::Impl& impl;
  int layer_mask;
  std::int32_t entry = -1;
  std::int32_t testing = -1;  // the entry whose leaf is being tested now
  btVector3 point, normal;

  SweepCallback(const PhysicsWorld::Impl& i, int layers, int groups) : impl(i), layer_mask(layers) {
    m_collisionFilterMask = groups;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return (proxy->m_collisionFilterGroup & m_collisionFilterMask) != 0;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    // Bullet reports a sweep that starts inside a shape at fraction 0; the walk has skipped those
    // already, this drops grazing starts.
    if (r.m_hitFraction <= 1e-7f) return m_closestHitFraction;
    const std::int32_t ci = testing;
    if (ci < 0 || !impl.layer_ok(ci, layer_mask)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    entry = ci;
    point = r.m_hitPointLocal;
    normal = normal_in_world ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

// The broadphase walk of a sphere cast: a leaf the sphere overlaps at its start is skipped by an exact
// analytic test before Bullet's narrow phase (which would run GJK and EPA on a start inside it).
struct SweepWalk final : btBroadphaseRayCallback {
  const PhysicsWorld::Impl& impl;
  SweepCallback& result;
  const btConvexShape& cast;
  btTransform from, to;
  Vec3 center;
  float radius;

  SweepWalk(const PhysicsWorld::Impl& i, SweepCallback& r, const btConvexShape& shape, const btTransform& a,
            const btTransform& b, float rad)
      : impl(i), result(r), cast(shape), from(a), to(b), center(from_bt(a.getOrigin())), radius(rad) {
    prepare_walk(*this, a.getOrigin(), b.getOrigin());
  }
  bool process(const btBroadphaseProxy* proxy) override { return visit_leaf(*this, proxy); }
  bool misses(const btCollisionShape&, const btVector3&) const { return false; }
  void test(btCollisionObject* object, const btCollisionShape& shape, const btTransform& pose, std::int32_t ci) {
    if (sphere_touches(shape, pose, center, radius)) return;
    result.testing = ci;
    btCollisionWorld::objectQuerySingle(&cast, from, to, object, &shape, pose, result, 0.0f);
  }
};

}  // namespace

std::int32_t PhysicsWorld::Impl::entry_of(const btCollisionObject* object, int child) const {
  if (object->getUserIndex() >= 0) return object->getUserIndex();
  const int bi = object->getUserIndex2();
  if (bi < 0 || child < 0) return -1;
  const BodyEntry& b = bodies[static_cast<std::size_t>(bi)];
  return static_cast<std::size_t>(child) < b.children.size() ? b.children[static_cast<std::size_t>(child)] : -1;
}

bool PhysicsWorld::Impl::layer_ok(std::int32_t ci, int layer_mask) const {
  const int layer = colliders[static_cast<std::size_t>(ci)].collider->game_object().layer();
  return ((static_cast<unsigned>(layer_mask) >> layer) & 1u) != 0;
}

void PhysicsWorld::Impl::collect_overlaps(Vec3 center, float radius, int layer_mask, int groups,
                                          std::vector<std::int32_t>& out) {
  out.clear();
  OverlapCollector collector(*this, center, radius, layer_mask, groups, out);
  const btDbvtVolume volume = btDbvtVolume::FromCR(to_bt(center), radius);
  for (const btDbvt& set : broadphase.m_sets) set.collideTVNoStackAlloc(set.m_root, volume, node_stack, collector);
}

void PhysicsWorld::Impl::fill_hit(RaycastHit& hit, std::int32_t ci, Vec3 point, Vec3 normal, float distance) const {
  const ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  hit.collider = e.collider;
  hit.object = &e.collider->game_object();
  hit.rigidbody = e.body >= 0 ? bodies[static_cast<std::size_t>(e.body)].rigidbody : nullptr;
  hit.point = point;
  hit.normal = normalized_or_zero(normal);
  hit.distance = distance;
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, int layer_mask,
                           QueryTriggers triggers) {
  Vec3 unit;
  float length = 0.0f;
  if (!valid_cast(direction, max_distance, unit, length)) return false;
  Impl& impl = *m_impl;
  impl.sync();
  const btVector3 from = to_bt(origin), to = to_bt(origin + unit * length);
  RayCallback callback(impl, layer_mask, query_groups(triggers));
  RayWalk walk(impl, callback, from, to);
  // The moving set first, then the fixed one, as Bullet's broadphase walks them.
  ShortRayWalk tree_walk(walk, impl.node_stack);
  tree_walk.run(impl.broadphase.m_sets[0]);
  if (!tree_walk.done()) tree_walk.run(impl.broadphase.m_sets[1]);
  if (callback.entry < 0) return false;
  const float distance = callback.m_closestHitFraction * length;
  impl.fill_hit(hit, callback.entry, origin + unit * distance, from_bt(callback.normal), distance);
  return true;
}

bool PhysicsWorld::spherecast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float max_distance,
                              int layer_mask, QueryTriggers triggers) {
  Vec3 unit;
  float length = 0.0f;
  if (!valid_cast(direction, max_distance, unit, length) || !(radius > 0.0f) || !std::isfinite(radius)) return false;
  Impl& impl = *m_impl;
  impl.sync();
  impl.cast_sphere.setUnscaledRadius(radius);
  const btTransform from(btQuaternion::getIdentity(), to_bt(origin));
  const btTransform to(btQuaternion::getIdentity(), to_bt(origin + unit * length));
  SweepCallback callback(impl, layer_mask, query_groups(triggers));
  SweepWalk walk(impl, callback, impl.cast_sphere, from, to, radius);
  btVector3 aabb_min, aabb_max;
  impl.cast_sphere.getAabb(btTransform::getIdentity(), aabb_min, aabb_max);
  impl.broadphase.rayTest(from.getOrigin(), to.getOrigin(), walk, aabb_min, aabb_max);
  if (callback.entry < 0) return false;
  impl.fill_hit(hit, callback.entry, from_bt(callback.point), from_bt(callback.normal),
                callback.m_closestHitFraction * length);
  return true;
}

int PhysicsWorld::overlap_sphere(Vec3 center, float radius, std::vector<Collider*>& out, int layer_mask,
                                 QueryTriggers triggers) {
  out.clear();
  if (!(radius >= 0.0f) || !std::isfinite(radius)) return 0;
  Impl& impl = *m_impl;
  impl.sync();
  impl.collect_overlaps(center, radius, layer_mask, query_groups(triggers), impl.overlap_scratch);
  std::vector<std::int32_t>& found = impl.overlap_scratch;
  std::sort(found.begin(), found.end(), [&](std::int32_t a, std::int32_t b) {
    return impl.colliders[static_cast<std::size_t>(a)].order < impl.colliders[static_cast<std::size_t>(b)].order;
  });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (std::int32_t ci : found) out.push_back(impl.colliders[static_cast<std::size_t>(ci)].collider);
  return static_cast<int>(out.size());
}

}  // namespace hv
