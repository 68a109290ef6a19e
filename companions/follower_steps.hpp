#pragma once
// Small steps the three followers share. Each follower keeps its own fields under the game's names;
// these take the pieces they need, and each does nothing when its piece is missing from the scene.

#include <string_view>

#include "actors/damage_manager.hpp"
#include "actors/ray_hit.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/physics/physics_world.hpp"

namespace companions {

inline void set_anim(const hv::Ref<hv::Animator>& anim, std::string_view parameter, bool value) {
  if (hv::Animator* a = anim.get()) a->set_bool(parameter, value);
}

inline void show(const hv::Ref<hv::GameObject>& object, bool visible) {
  if (hv::GameObject* o = object.get()) o->set_active(visible);
}

inline void set_stopped(const hv::Ref<hv::NavMeshAgent>& agent, bool stopped) {
  if (hv::NavMeshAgent* a = agent.get()) a->set_stopped(stopped);
}

inline void set_speed(const hv::Ref<hv::NavMeshAgent>& agent, float speed) {
  if (hv::NavMeshAgent* a = agent.get()) a->speed = speed;
}

inline void go_to(const hv::Ref<hv::NavMeshAgent>& agent, hv::Vec3 destination) {
  if (hv::NavMeshAgent* a = agent.get()) a->set_destination(destination);
}

inline float distance(const hv::Transform& self, const hv::GameObject& other) {
  return glm::length(other.transform().position() - self.position());
}

/// Turns a scan-ray origin by `degrees` about its own up axis.
inline void sweep(hv::GameObject& ray, float degrees) { ray.transform().rotate(hv::k_up, degrees, hv::Space::self); }

inline constexpr char k_no_physics[] = "followers: no physics world is attached; scan rays find nothing";

/// The physics world, or null with one warning per world: without it no scan ray is cast.
inline hv::PhysicsWorld* physics_of(const hv::World& world) {
  hv::PhysicsWorld* physics = hv::PhysicsWorld::of(world);
  if (physics == nullptr && world.first_time(k_no_physics)) hv::log_warning(k_no_physics);
  return physics;
}

/// One scan ray along the origin's forward axis, `length` long, into `record`; the hit object or null.
inline hv::GameObject* cast(hv::PhysicsWorld& physics, const hv::GameObject& ray, float length, RayHitRecord& record) {
  const hv::Transform& t = ray.transform();
  hv::RaycastHit h;
  const bool did_hit = physics.raycast(t.position(), t.forward(), length, h);
  record.assign(did_hit, h);
  return did_hit ? h.object : nullptr;
}

/// Ragdoll of `actor` (template 0); nothing without a DamageManager.
inline void die(const hv::GameObject& actor) {
  if (auto* death = actor.get_component<DamageManager>()) death->Dead(0);
}

}  // namespace companions
