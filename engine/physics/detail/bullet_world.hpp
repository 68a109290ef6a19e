#pragma once
// Private to engine/physics: the Bullet side of PhysicsWorld. Nothing outside this module includes it.
//
// How the engine's objects map onto Bullet:
// - A Rigidbody is a btRigidBody whose shape is a btCompoundShape of the solid box, sphere and capsule
//   colliders attached to it (its own object's and its children's). The body's Bullet frame sits at the
//   centre of mass, `com` away from the object's origin (in the object's rotated frame).
// - Every other collider is a standalone btCollisionObject: static scenery, and the "satellites" of a body
//   (its triggers and mesh colliders), which follow their own transforms like scenery does.
// - Sizes are baked into the leaf shapes in world units (scale included); shapes are resized in place,
//   so a collider that shrinks every step allocates nothing.
// - Each entry remembers a stamp of its transform chain (the sum of write serials and the chain's identity);
//   taking a stamp marks the chain watched. The world lists the watched transforms written since the
//   last sync (World::moved_transforms); a sync compares the stamps of the entries on or below those
//   only, so writes to transforms no entry depends on (a scanner turning between its casts) cost no
//   sync at all, and one moved object costs one entry, not a visit of every body.

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/mesh.hpp"
#include "engine/physics/detail/bullet_memory.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/joint.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace hv {
namespace bt {

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat from_bt(const btQuaternion& q) { return normalized(Quat(q.w(), q.x(), q.y(), q.z())); }

// Broadphase groups. A pair is considered only when each side's group is in the other's mask; the masks
// below leave out pairs that can never matter: static with static, a trigger with a trigger when neither
// has a body, kinematic with static.
enum Group : int {
  g_static = 1,
  g_dynamic = 2,
  g_kinematic = 4,
  g_static_trigger = 8,
  g_body_trigger = 16,
};
inline constexpr int g_solid = g_static | g_dynamic | g_kinematic;
inline constexpr int g_all = g_solid | g_static_trigger | g_body_trigger;

int mask_of(int group);

/// Runs the narrow phase of trigger pairs every step, even when both sides sleep or are static, so
/// "stay" keeps coming for a body at rest; other pairs follow Bullet's rule.
class Dispatcher final : public btCollisionDispatcher {
public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
};

/// Group and mask, plus: the parts of one body never pair with each other.
class PairFilter final : public btOverlapFilterCallback {
public:
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

/// The solver, with room made ahead for the rows of the world's joints: the solver sizes its
/// arrays for the largest island it has solved, so a ragdoll whose joints first join a fight
/// would grow them mid-fight.
class Solver final : public btSequentialImpulseConstraintSolver {
public:
  void reserve_joints(int joints) {
    constexpr int k_rows_per_joint = 6;  // a cone twist or a hinge has at most six
    const int rows = joints * k_rows_per_joint;
    if (m_tmpSolverNonContactConstraintPool.capacity() < rows) m_tmpSolverNonContactConstraintPool.reserve(2 * rows);
    if (m_orderNonContactConstraintPool.capacity() < rows) m_orderNonContactConstraintPool.reserve(2 * rows);
    if (m_tmpConstraintSizesPool.capacity() < joints) m_tmpConstraintSizesPool.reserve(2 * joints);
  }
};

}  // namespace bt

namespace detail {

struct ChainStamp {
  std::uint64_t serials = 0;
  std::uintptr_t identity = 0;
  bool operator==(const ChainStamp&) const = default;
};
ChainStamp stamp_of(const Transform& t);

/// How far apart two poses near `where` may be and still count as the same: float noise grows with
/// the distance from the origin, and a body far out must not look moved every step.
inline float pose_tolerance(const btVector3& where) {
  return 1e-5f + 4e-7f * std::max({std::fabs(where.x()), std::fabs(where.y()), std::fabs(where.z())});
}

enum class Placement : std::uint8_t { none, standalone, child };

struct ColliderEntry {
  Collider* collider = nullptr;  // null: a free slot
  Transform* transform = nullptr;
  std::uint64_t order = 0;
  std::int32_t body = -1;   // the body it is attached to
  std::int32_t child = -1;  // index in that body's compound
  Placement placement = Placement::none;
  ChainStamp stamp;
  bool sync_queued = false;  // on sync_colliders
  Vec3 scale{1.0f};  // lossy scale the shape is sized for
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // standalone only
};

struct BodyEntry {
  Rigidbody* rigidbody = nullptr;  // null: a free slot
  Transform* transform = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<std::int32_t> children;    // compound child i -> collider entry
  std::vector<std::int32_t> satellites;  // standalone colliders attached to the body
  Vec3 com{0.0f};
  ChainStamp stamp;
  bool in_world = false;
  bool frame_dirty = false;
  bool sync_queued = false;  // on sync_bodies
  bool mass_warned = false;
  // Settings as last handed to Bullet.
  bool kinematic = false;
  float mass = 1.0f;
  float drag = -1.0f, angular_drag = -1.0f, damping_dt = 0.0f;
  Vec3 gravity{0.0f};
  Vec3 linear_factor{1.0f}, angular_factor{1.0f};
};

struct JointEntry {
  Joint* joint = nullptr;  // null: a free slot
  std::unique_ptr<btTypedConstraint> constraint;
  std::int32_t body_a = -1, body_b = -1;
  bool warned = false;
};

struct MeshShapeCache {
  const MeshData* mesh = nullptr;
  std::unique_ptr<btTriangleIndexVertexArray> arrays;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
};

struct TriggerPair {
  std::uint64_t order_a = 0, order_b = 0;  // order_a < order_b
  std::int32_t entry_a = -1, entry_b = -1;
  bool operator<(const TriggerPair& o) const {
    return order_a != o.order_a ? order_a < o.order_a : order_b < o.order_b;
  }
  bool same(const TriggerPair& o) const { return order_a == o.order_a && order_b == o.order_b; }
};

struct TriggerEvent {
  TriggerPair pair;
  World::TriggerPhase phase;
};

}  // namespace detail

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Membership (registry.cpp).
  void add_collider(Collider& c);
  void remove_collider(Collider& c);
  void collider_shape_changed(std::int32_t ci);
  void collider_shape_replaced(std::int32_t ci);
  void add_body(Rigidbody& rb);
  void remove_body(Rigidbody& rb);
  void add_joint(Joint& j);
  void remove_joint(Joint& j);
  /// Takes down the built joints of a body; they are built again at the next step.
  void unbuild_joints_of(std::int32_t bi);
  void adopt_existing();

  // Shapes and placement (registry.cpp, shapes.cpp).
  std::int32_t resolve_body(const Collider& c) const;
  void reattach(std::int32_t ci, bool force);
  void place(std::int32_t ci);
  void unplace(std::int32_t ci);
  bool build_shape(detail::ColliderEntry& e);
  void size_shape(detail::ColliderEntry& e, Vec3 scale);
  btTransform collider_world(const detail::ColliderEntry& e) const;
  btTransform body_frame(const detail::BodyEntry& b) const;
  void refresh_body_frame(std::int32_t bi);
  void update_mass(detail::BodyEntry& b);
  void place_body(detail::BodyEntry& b);
  void wake_bodies_near(const btVector3& min, const btVector3& max);
  btBvhTriangleMeshShape* mesh_shape(const MeshData& mesh);

  // Steps (step.cpp).
  void queue_moved(const Transform& t);
  void sync();
  void step(float dt);
  void apply_settings(detail::BodyEntry& b, float dt);
  void apply_moves();
  void apply_forces(detail::BodyEntry& b, float dt);
  void create_pending_joints();
  void write_back();

  // Triggers (triggers.cpp).
  void collect_triggers();
  void deliver_triggers();
  void drop_pairs_of(std::uint64_t order);
  Collider* live_collider(std::int32_t ci, std::uint64_t order) const;

  // Queries (queries.cpp).
  std::int32_t entry_of(const btCollisionObject* object, int child) const;
  bool layer_ok(std::int32_t ci, int layer_mask) const;
  void collect_overlaps(Vec3 center, float radius, int layer_mask, int groups, std::vector<std::int32_t>& out);
  void fill_hit(RaycastHit& hit, std::int32_t ci, Vec3 point, Vec3 normal, float distance) const;

  PhysicsWorld& owner;
  World& world;
  Vec3 gravity{0.0f, -9.81f, 0.0f};

  struct MemoryHook {
    MemoryHook() { detail::install_bullet_memory(); }
  } memory_hook;  // before every Bullet member: they allocate as they are built
  btDefaultCollisionConfiguration config;
  bt::Dispatcher dispatcher;
  btDbvtBroadphase broadphase;
  bt::Solver solver;
  btDiscreteDynamicsWorld dynamics;
  bt::PairFilter filter;
  std::unique_ptr<btRigidBody> anchor;  // the fixed end of joints held to the world

  // Declared before the entries: scaled mesh shapes point at these.
  std::vector<detail::MeshShapeCache> meshes;
  std::vector<detail::ColliderEntry> colliders;
  std::vector<std::int32_t> free_colliders;
  std::vector<detail::BodyEntry> bodies;
  std::vector<std::int32_t> free_bodies;
  std::vector<detail::JointEntry> joints;
  std::vector<std::int32_t> free_joints;
  std::size_t pending_joints = 0;


  // Reused every step or query, so neither allocates once sized.
  std::vector<std::int32_t> dirty_bodies;
  std::vector<std::int32_t> sync_bodies, sync_colliders;  // entries below moved transforms
  std::vector<std::pair<std::uint32_t, std::int32_t>> write_order;  // (depth, body)
  std::vector<detail::TriggerPair> pairs, current_pairs;
  std::vector<detail::TriggerEvent> events;
  std::vector<std::int32_t> overlap_scratch;
  std::vector<std::int32_t> orphans;
  btAlignedObjectArray<const btDbvtNode*> node_stack;
  btSphereShape cast_sphere{0.5f};
  // The descriptions of the physics classes (every collider kind is final).
  const ClassInfo* collider_classes[4] = {&ClassRegistry::instance().info_for<BoxCollider>(),
                                          &ClassRegistry::instance().info_for<SphereCollider>(),
                                          &ClassRegistry::instance().info_for<CapsuleCollider>(),
                                          &ClassRegistry::instance().info_for<MeshCollider>()};
  const ClassInfo* rigidbody_class = &ClassRegistry::instance().info_for<Rigidbody>();
};

}  // namespace hv
