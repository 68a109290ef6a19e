#pragma once
// The kitten attacker. It guards its spot: its scanners scratch any rabbit they touch (one point
// per ray and frame, and a victim left at a tenth falls as a ragdoll and opens the fail screen),
// it steps towards the player's rabbit only between k_attack_range and k_chase_range, and it
// faces and attacks it within k_attack_range.
//
// Its object carries a navigation agent, a rigid body and a DamageManager; the animation
// controller `enemy` drives its model and the scanners of `dog_raycast` are child objects.

#include <vector>

#include "actors/fighter.hpp"
#include "actors/health.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/ui/image.hpp"

class kitten final : public hv::Behaviour, public actors::Fighter {
public:
  /// The player's rabbit (the object tagged "Player", looked up at start).
  hv::Ref<hv::GameObject> player;
  /// Scene wiring only.
  hv::Ref<hv::GameObject> canvas;
  /// The kitten's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> health_bar;
  /// Health points; not clamped, may go negative.
  float health = 100.0f;
  /// Health points of a full bar [Limits: > 0].
  float max_health = 100.0f;
  /// Distance to the rabbit, world units, refreshed every frame; kept, and its rules skipped, while there is no rabbit.
  float distance = 0.0f;
  /// Ray scanners: child objects turned k_scan_step degrees a frame, each casting k_scan_reach along its forward axis.
  std::vector<hv::Ref<hv::GameObject>> dog_raycast;
  /// The kitten's own rigid body (looked up at start).
  hv::Ref<hv::Rigidbody> rig;
  /// Drives the kitten's model through the bools "walk" and "attack".
  hv::Ref<hv::Animator> enemy;
  /// The kitten's own navigation agent, found when it first chases (not scene wiring).
  hv::Ref<hv::NavMeshAgent> nav_agent;
  /// Scene wiring only.
  bool walk = false;
  /// Scene wiring only.
  bool attack = false;

  /// Turning rate towards the rabbit: the slerp factor is k_turn_rate x frame time (s).
  static constexpr float k_turn_rate = 3.0f;
  /// Degrees a scanner turns about its own up axis each frame (not scaled by frame time).
  static constexpr float k_scan_step = 10.0f;
  /// Length of a scanner ray, world units.
  static constexpr float k_scan_reach = 3.0f;
  /// Damage of one scratch, per touching scanner ray and frame.
  static constexpr float k_scratch_damage = 1.0f;
  /// The kitten chases while k_attack_range < distance < k_chase_range and attacks at or within k_attack_range.
  static constexpr float k_chase_range = 2.0f;
  static constexpr float k_attack_range = 1.0f;
  /// A victim's fill at or below this makes it fall and opens the fail screen (single precision).
  static constexpr float k_victim_fail_fill = 0.1f;
  /// The kitten dies at or below this fill (double precision).
  static constexpr double k_death_fill = 0.1;

  void start() override;
  void update() override;

  /// One hit of `damage` points (negative heals), from the health the bar shows. Only scene events call it.
  void Power(float damage);
  /// Turns towards the rabbit by k_turn_rate x frame time of the way, then sets "attack" true and "walk" false.
  void attack_enemy();
  /// Lets the agent move, sets "walk" true and "attack" false, turns towards the rabbit and sends
  /// the agent there (a missing agent or rabbit skips its part).
  void Chase();

  actors::Kind fighter_kind() const override { return actors::Kind::kitten; }
  void take_hit(float damage) override { Power(damage); }
  hv::Image* hit_bar() const override { return health_bar.get(); }
  bool beaten_by_bar() const override { return health::at_or_below_double(health::fill_of(health_bar.get()), k_death_fill); }

  static void describe(hv::Describer<kitten>& d);

private:
  [[maybe_unused]] int i = 0;  // scene wiring only
};
