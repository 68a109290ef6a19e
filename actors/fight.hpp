#pragma once
// What the fighters share when they reach into the scene: the tags they test, the fail screen, the
// death swap and the scanner ray. Every look-up tolerates what a scene may lack (no physics
// world, no screen controller, no ragdoll), so a missing piece skips its step.

#include <string_view>

#include "actors/damage_manager.hpp"
#include "actors/level_requests.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/math.hpp"
#include "engine/core/transform.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics_world.hpp"

namespace fight {

inline constexpr std::string_view k_player_tag = "Player";
inline constexpr std::string_view k_clan_member_tag = "Clan_Member";
/// `Play_code.number` of the fail screen.
inline constexpr int k_fail_screen = 3;

/// Loses the level: the fail screen opens unless the level's clear has begun (the first outcome
/// wins); nothing when the scene has no screen controller.
inline void open_fail_screen(hv::World& world) { actors::request_fail(world); }

/// Swaps `actor` for its ragdoll (entry 0); nothing when it carries no DamageManager.
inline void ragdoll(hv::GameObject& actor) {
  if (auto* damage = actor.get_component<DamageManager>()) damage->Dead(0);
}

/// Casts along `from`'s forward axis for at most `reach` (default layers); false with no physics
/// world or a non-positive reach.
inline bool cast_forward(hv::World& world, const hv::Transform& from, float reach, hv::RaycastHit& hit) {
  hv::PhysicsWorld* physics = hv::PhysicsWorld::of(world);
  if (physics == nullptr || !(reach > 0.0f)) return false;
  return physics->raycast(from.position(), from.forward(), reach, hit);
}

/// Turns a scanner about its own up axis, a fixed step per frame.
inline void turn_scanner(hv::Transform& scanner, float degrees) { scanner.rotate(hv::k_up, degrees, hv::Space::self); }

}  // namespace fight
