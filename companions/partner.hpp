#pragma once
// The follower the level scripts drive and the enemies hurt: the king, the queen, their children,
// the partner and the clan-member rabbits. It sweeps rays round itself for melee enemies and snakes,
// chases and bites a snake it holds, follows the player when told to, and opens the fail screen when
// its own bar runs low. Like every follower it lets go at once of a held target that is destroyed,
// killed (inactive) or beaten by its own rule (fight::beaten), and scans and follows again.

#include <string_view>
#include <vector>

#include "actors/fighter.hpp"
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

class Partner final : public hv::Behaviour, public actors::Fighter, public actors::Follower {
  // The fields keep the order the scenes and the other followers share; the two private ones sit in it.
  hv::Ref<hv::GameObject> Player;  // the object tagged "Player", found at start

public:
  /// The current target; null when none is held.
  hv::Ref<hv::GameObject> enemy;
  /// Distance to the player (units), written each following step.
  float Distance = 0.0f;
  /// Distance to the target (units), written each engaged step.
  float enmy_dist = 0.0f;
  /// The follower's animation controller (bools "idle", "walk", "run", "attack"); found at start.
  hv::Ref<hv::Animator> Anim;
  /// Attack ready: the cooldown is over. Starts false, so a partner never bites until a scene sets it.
  bool Fire_Rate = false;
  /// Follow the player when true, stay when false (level scripts, the follow and stay controls).
  bool IsWith_Player = false;
  /// Engaged: a target is being chased or attacked.
  bool attack_enemy = false;
  /// The follower's navigation agent; found at start.
  hv::Ref<hv::NavMeshAgent> Agent;

private:
  RayHitRecord Ray_Hit;  // the last scan ray's result

public:
  /// The health-bar display: shown while attacking, hidden while chasing.
  hv::Ref<hv::GameObject> Canvas;
  /// Damage of one bite on a held snake (health points).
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
  /// Scan-ray origins: each turns k_sweep_degrees about its own up axis just before its cast.
  std::vector<hv::Ref<hv::GameObject>> Ray_rotater;

  /// Sweep step of one scan ray per frame, degrees.
  static constexpr float k_sweep_degrees = 10.0f;
  /// Damage of one scan ray on a foe, health points.
  static constexpr float k_scan_damage = 2.0f;
  /// A foe swept to this fill or below (double precision) becomes a ragdoll.
  static constexpr double k_foe_death_fill = 0.1;
  /// Own fill at or below which the fail screen opens (double precision).
  static constexpr double k_fail_fill = 0.07;
  /// A held snake at this fill or below (double precision) is let go.
  static constexpr double k_drop_fill = 0.06;
  /// Beyond this distance to the target (units) the follower chases; within it, it attacks.
  static constexpr float k_attack_range = 3.4f;
  /// Follow when at least this far from the player (units).
  static constexpr float k_follow_distance = 3.0f;
  /// Beyond this distance to the player (units) the agent runs at k_fast_speed, else k_slow_speed.
  static constexpr float k_far_distance = 6.0f;
  /// Agent speeds while following, units per second.
  static constexpr float k_fast_speed = 3.0f;
  static constexpr float k_slow_speed = 2.0f;
  /// Turning rate towards the target: the slerp factor is k_turn_rate x frame time (s).
  static constexpr float k_turn_rate = 2.0f;
  /// Cooldown between two bites, seconds.
  static constexpr float k_cooldown = 3.0f;

  void start() override;
  void update() override;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void Power(float damage);
  /// One attack step: turn to the target, attack animation, bite when ready, let a spent snake go.
  void Attack_();
  /// "walk" true, "attack" false, and the agent heads for the player.
  void Follow_Player();
  /// "attack" false, "walk" false.
  void Idle_Ant();
  /// Cooldown: after k_cooldown seconds `Fire_Rate` is true again.
  hv::Routine Waitforfire();

  actors::Kind fighter_kind() const override { return actors::Kind::partner; }
  void take_hit(float damage) override { Power(damage); }
  hv::Image* hit_bar() const override { return Phealthbar.get(); }
  void set_with_player(bool with) override { IsWith_Player = with; }
  bool with_player() const override { return IsWith_Player; }

  static void describe(hv::Describer<Partner>& d);

private:
  friend struct companions::FollowerConduct<Partner>;

  void scan();
  void set_anim(std::string_view parameter, bool value);
};
