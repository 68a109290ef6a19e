#pragma once
// The melee enemy: the ant, the spider, the turtle and the queen's enemy. It remembers no target:
// every frame its scanners bite any rabbit they touch, it walks to its clan member while the
// player's rabbit is within k_chase_range, faces both and attacks within k_attack_range, and it
// dies when its bar falls to a tenth.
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

class Enemy final : public hv::Behaviour, public actors::Fighter {
public:
  /// The player's rabbit (the object tagged "Player", looked up at start).
  hv::Ref<hv::GameObject> player;
  /// Scene wiring only.
  hv::Ref<hv::GameObject> canvas;
  /// The clan member this enemy goes after: the final destination of every chase, a facing target.
  hv::Ref<hv::GameObject> clan_member;
  /// The enemy's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> health_bar;
  /// Health points; not clamped, may go negative.
  float health = 100.0f;
  /// Health points of a full bar [Limits: > 0].
  float max_health = 100.0f;
  /// Distance to the rabbit, world units, refreshed every frame; kept, and its rules skipped, while there is no rabbit.
  float distance = 0.0f;
  /// Ray scanners: child objects turned k_scan_step degrees a frame, each casting k_scan_reach along its forward axis.
  std::vector<hv::Ref<hv::GameObject>> dog_raycast;
  /// The enemy's own rigid body (looked up at start).
  hv::Ref<hv::Rigidbody> rig;
  /// Drives the enemy's model through the bools "walk" and "attack".
  hv::Ref<hv::Animator> enemy;
  /// The enemy's own navigation agent, found when it first chases (not scene wiring).
  hv::Ref<hv::NavMeshAgent> nav_agent;
  /// Scene wiring only.
  bool walk = false;
  /// Set by the level set-up for the enemies it sends out; the enemy's conduct does not read it.
  bool attack = false;
  /// Damage of one bite, per touching scanner ray and frame.
  float Attack_Power = 0.0f;

  /// Turning rate towards a target: the slerp factor is k_turn_rate x frame time (s).
  static constexpr float k_turn_rate = 3.0f;
  /// Degrees a scanner turns about its own up axis each frame (not scaled by frame time).
  static constexpr float k_scan_step = 10.0f;
  /// Length of a scanner ray, world units.
  static constexpr float k_scan_reach = 1.0f;
  /// Within this distance of the rabbit (exclusive) the enemy chases, world units.
  static constexpr float k_chase_range = 30.0f;
  /// Within this distance of the rabbit (inclusive) it attacks, world units.
  static constexpr float k_attack_range = 5.0f;
  /// A victim's fill at or below this opens the fail screen (single precision).
  static constexpr float k_victim_fail_fill = 0.1f;
  /// The enemy dies at or below this fill (double precision).
  static constexpr double k_death_fill = 0.1;

  void start() override;
  void update() override;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void Power(float damage);
  /// Turns towards the animated model, the player and the clan member in turn (each by
  /// k_turn_rate x frame time of the way), then sets "attack" true and "walk" false.
  void attack_enemy();
  /// Lets the agent move, sets "walk" true and "attack" false, turns towards the rabbit and sends
  /// the agent to the clan member (a missing agent, rabbit or clan member skips its part).
  void Chase();

  actors::Kind fighter_kind() const override { return actors::Kind::melee_enemy; }
  void take_hit(float damage) override { Power(damage); }
  hv::Image* hit_bar() const override { return health_bar.get(); }
  bool beaten_by_bar() const override { return health::at_or_below_double(health::fill_of(health_bar.get()), k_death_fill); }

  static void describe(hv::Describer<Enemy>& d);

private:
  [[maybe_unused]] int i = 0;  // scene wiring only
};
