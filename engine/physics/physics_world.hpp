#pragma once
// The physics world of one hv::World: rigid bodies, colliders, joints, queries and triggers, over Bullet.
//
// What it promises the game:
// - Membership: a collider, body or joint is in the world while it is enabled on an active object;
//   it joins in on_enable and leaves in on_disable or at the destroy call, so the next query sees it.
// - Queries (ray cast, sphere cast, sphere overlap) see every transform as it is now: moved objects are
//   synced before each query. When no transform was written since the last sync, a query syncs nothing.
// - A ray that starts inside a collider does not hit it; a sphere cast skips every collider that overlaps
//   the sphere where it starts. Triggers are hit unless the query says QueryTriggers::ignore.
// - Each fixed step (on_fixed_step): body settings are applied, kinematic bodies take their transform's
//   pose, a transform written since the last step teleports a dynamic body, forces are applied and cleared,
//   Bullet steps once by dt, dynamic bodies write their pose back (parents first), then trigger events go out.
// - Contacts: a body that ends a step inside another (a fast landing enters the ground by up to one step's
//   travel) is pushed out by position alone, 0.4 of the depth per step, never by a velocity: a landed body
//   comes to rest with no upward speed.
// - Triggers: every overlapping pair in which one collider is a trigger and one has a rigid body gets enter
//   (first step), stay (each later step, sleeping bodies included) and exit (when the overlap ends), sent to
//   the behaviours of both colliders' objects, in the order the colliders were created. A pair ended by
//   disabling, deactivating or destroying one side is dropped without an exit.
//
// One PhysicsWorld per World; it attaches itself on construction and adopts the colliders, bodies and joints
// that are already enabled. It must be destroyed before its World (tests declare it after the World).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"

namespace hv {

class Collider;
class Rigidbody;
class Joint;
class PhysicsWorld;

/// Every layer.
inline constexpr int k_all_layers = -1;
/// Every layer but "Ignore Raycast" (layer 2): the default mask of ray and sphere casts.
inline constexpr int k_default_raycast_layers = ~(1 << k_ignore_raycast_layer);

/// Whether a query reports trigger colliders.
enum class QueryTriggers { collide, ignore };

/// The closest hit of a ray or sphere cast. Pointers are valid for the calling frame only.
struct RaycastHit {
  Collider* collider = nullptr;
  GameObject* object = nullptr;    ///< The collider's own object.
  Rigidbody* rigidbody = nullptr;  ///< The body the collider is attached to, or null.
  Vec3 point{0.0f};                ///< World point of contact.
  Vec3 normal{0.0f};               ///< Unit surface normal at the point, facing the caster.
  float distance = 0.0f;           ///< From the origin along the direction, world units.
};

namespace detail {
/// Where an engine component sits in its physics world; cleared when it leaves or the world goes.
struct PhysicsLink {
  PhysicsWorld* world = nullptr;
  std::int32_t index = -1;
  bool linked() const { return world != nullptr; }
};
}  // namespace detail

class PhysicsWorld final : public System {
public:
  /// Attaches to `world` and adopts the enabled physics components already in it.
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The physics world attached to `world`, or null.
  static PhysicsWorld* of(const World& world) { return world.find_system<PhysicsWorld>(); }

  World& world() const { return m_world; }

  /// Acceleration of every body that uses gravity, world units per second squared. Default (0, -9.81, 0).
  Vec3 gravity() const;
  void set_gravity(Vec3 gravity);

  /// Closest collider along a ray from `origin` in `direction` (any length; zero gives no hit), at most
  /// `max_distance` world units away [Limits: 0 < max_distance; longer than 1e5 counts as 1e5].
  /// Colliders the origin lies inside are not hit. Fills `hit` and returns true on a hit.
  bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit,
               int layer_mask = k_default_raycast_layers, QueryTriggers triggers = QueryTriggers::collide);
  /// Closest collider swept by a sphere of `radius` (world units, > 0) moving from `origin` along `direction`
  /// for at most `max_distance`. Every collider the sphere overlaps at `origin` is skipped.
  /// `hit.distance` is how far the centre travelled; `hit.point` is the point of contact.
  bool spherecast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float max_distance,
                  int layer_mask = k_default_raycast_layers, QueryTriggers triggers = QueryTriggers::collide);
  /// Colliders that overlap (or touch) a sphere, in creation order, into `out` (cleared first); returns the count.
  int overlap_sphere(Vec3 center, float radius, std::vector<Collider*>& out, int layer_mask = k_all_layers,
                     QueryTriggers triggers = QueryTriggers::collide);

  /// Brings Bullet's copies of moved transforms up to date. Queries and steps call it; it costs two
  /// compares when no transform was written since the last call.
  void sync_transforms();

  void on_fixed_step(float dt) override;

  /// The Bullet side, complete only inside engine/physics.
  struct Impl;
  Impl& impl() const { return *m_impl; }

private:
  World& m_world;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace hv
