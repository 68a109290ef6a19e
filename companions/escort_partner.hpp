#pragma once
// A follower that hunts melee enemies. It sweeps rays round itself, runs at a foe it spots and plays
// its attack at it (no damage), forgetting the foe after every attack step so only a new sweep finds
// it again; it follows the player when told to and becomes a ragdoll when its own bar runs low. A
// held target that is destroyed, killed or beaten (fight::beaten) is let go at once.

#include <vector>

#include "actors/ray_hit.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/ui/image.hpp"

namespace companions {
template <class F>
struct FollowerConduct;
}  // namespace companions

class EscortPartner final : public hv::Behaviour {
  // The fields keep the order the scenes and the other followers share; the private ones sit in it.
  hv::Ref<hv::GameObject> Player;  // the object tagged "Player", found at start

public:
  /// The current target; null when none is held.
  hv::Ref<hv::GameObject> enemy;
  /// Distance to the player (units), written each following step.
  float Distance = 0.0f;
  /// Distance to the target (units), written each engaged step.
  float enmy_dist = 0.0f;
  /// The follower's animation controller (bools "run", "down", "attack"); found at start.
  hv::Ref<hv::Animator> Anim;
  /// Attack ready: the cooldown is over.
  bool Fire_Rate = true;
  /// Follow the player when true, stay when false.
  bool IsWith_Player = false;
  /// Engaged: a target is being chased or attacked.
  bool attack_enemy = false;

private:
  hv::Ref<hv::NavMeshAgent> Agent;  // the navigation agent on the follower's own object, found at start
  RayHitRecord Ray_Hit;             // the last scan ray's result

public:
  /// The health-bar display: shown while attacking and following, hidden while chasing.
  hv::Ref<hv::GameObject> Canvas;
  /// Scene wiring only; this follower's attack deals no damage.
  float Attack_power = 0.0f;
  /// Length of the scan rays and radius of engagement (units).
  float distance_for_enemy = 0.0f;
  /// The follower's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> Phealthbar;
  /// Health points; not clamped, may go negative.
  float Health = 0.0f;
  /// Health points of a full bar [Limits: > 0].
  float Maxhealth = 0.0f;
  /// Scene wiring only; nothing reads it.
  float localSpeed = 0.0f;
  /// Scan-ray origins: all turn k_sweep_degrees about their own up axes every step, then cast.
  std::vector<hv::Ref<hv::GameObject>> Ray_rotater;

  /// Sweep step of every scan ray per frame, degrees.
  static constexpr float k_sweep_degrees = 30.0f;
  /// Own fill at or below which the follower becomes a ragdoll (double precision).
  static constexpr double k_death_fill = 0.05;
  /// Beyond this distance to the target (units) the follower chases; within it, it attacks.
  static constexpr float k_attack_range = 3.4f;
  /// Follow when at least this far from the player (units).
  static constexpr float k_follow_distance = 5.0f;
  /// Beyond this distance to the player (units) the agent runs at k_fast_speed, else k_slow_speed.
  static constexpr float k_far_distance = 6.0f;
  /// Agent speeds while following, units per second.
  static constexpr float k_fast_speed = 5.0f;
  static constexpr float k_slow_speed = 2.0f;
  /// Turning rate towards the target: the slerp factor is k_turn_rate x frame time (s).
  static constexpr float k_turn_rate = 2.0f;
  /// Cooldown of the attack animation, seconds.
  static constexpr float k_cooldown = 3.0f;

  void start() override;
  void update() override;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void Power(float damage);
  /// One attack step: turn to the target, attack animation, start the cooldown when ready.
  /// The target is then forgotten: only a new sweep finds it again.
  void Attack_();
  /// "run" true, "attack" false, and the agent heads for the player.
  void Follow_Player();
  /// "attack" false, "run" false.
  void Idle_Ant();
  /// Cooldown: after k_cooldown seconds `Fire_Rate` is true again.
  hv::Routine Waitforfire();
  /// `IsWith_Player` <- anim (bound to the scene's follow and stay controls).
  void with_player(bool anim);

  static void describe(hv::Describer<EscortPartner>& d);

private:
  friend struct companions::FollowerConduct<EscortPartner>;
};
