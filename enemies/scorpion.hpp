#pragma once
// The scorpion: the snake's design (see kitten_enemy.hpp) with its own numbers. Its scanners turn
// k_scan_step degrees every frame, hunting or not, and take only companions tagged "Clan_Member"
// as targets (a `Clan_Member` is struck while hunting); without a target it chases the player's
// rabbit from k_idle_range down and its strike ray harms only the rabbit. Its health becomes 0 at
// a fill of k_zero_health_fill and it dies at k_death_fill.

#include <string>
#include <vector>

#include "actors/fighter.hpp"
#include "actors/health.hpp"
#include "actors/ray_hit.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/ui/image.hpp"

namespace snake_detail {
template <class S>
struct Conduct;
}  // namespace snake_detail

class Scorpion final : public hv::Behaviour, public actors::Fighter {
public:
  /// The scorpion's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> healthbar;
  /// The scorpion's own rigid body (looked up at start); frozen for good the first time it idles.
  hv::Ref<hv::Rigidbody> rig;
  /// The player's rabbit (the object tagged "Player", looked up at start).
  hv::Ref<hv::GameObject> player;
  /// The canvas showing `healthbar`: shown while the scorpion strikes, hidden while it idles or runs.
  hv::Ref<hv::GameObject> canvas;
  /// Distance to the rabbit, world units, refreshed every frame; kept, and its rules skipped, while there is no rabbit.
  float distance = 0.0f;
  /// Distance to the target, world units, refreshed every frame while hunting.
  float Dist_1 = 0.0f;
  /// Scene wiring only.
  float speed = 0.0f;
  /// The strike point: the strike ray (k_strike_reach long) runs from it along its forward axis.
  hv::Ref<hv::GameObject> point;
  /// Ray scanners: child objects turned k_scan_step degrees every frame, each casting
  /// attack_Enemy_dist along its forward axis while not hunting.
  std::vector<hv::Ref<hv::GameObject>> Ray_rotater;
  /// Clip names on the object's clip player: idle, run and strike (whose length is the strike cooldown).
  std::string idleamin;
  std::string runanimation;
  std::string attackanimation;
  /// Strike ready: true after start, false during the cooldown.
  bool firerate = false;
  /// Hunting: the scorpion goes after `Enemy`.
  bool Enemy_insight = false;
  /// Health points, authored [Limits: > 0 in the scene: it becomes the maximum]; may go negative.
  float health = 0.0f;
  /// The target while hunting; may be preset in the scene.
  hv::Ref<hv::GameObject> Enemy;
  /// Length of the scanner rays, and the range within which a target is held, world units.
  float attack_Enemy_dist = 0.0f;
  /// Damage of one strike.
  float attack_power = 0.0f;
  /// Scene wiring only.
  float Fire_Float = 0.0f;
  float Electric_Float = 0.0f;

  /// Turning rate towards a target: the slerp factor is k_turn_rate x frame time (s).
  static constexpr float k_turn_rate = 3.0f;
  /// Degrees every scanner turns about its own up axis each frame, hunting or not.
  static constexpr float k_scan_step = 20.0f;
  /// Length of the strike ray from `point`, world units.
  static constexpr float k_strike_reach = 50.0f;
  /// Not hunting: idle beyond k_idle_range, chase above k_chase_near up to it, strike below k_strike_range.
  static constexpr float k_idle_range = 8.0f;
  static constexpr float k_chase_near = 3.5f;
  static constexpr double k_strike_range = 3.2;
  /// Hunting: run beyond k_run_range (double precision), strike below k_hunt_strike_range.
  static constexpr double k_run_range = 3.6;
  static constexpr float k_hunt_strike_range = 3.5f;
  /// A hunted companion at or below this fill is given up (double precision).
  static constexpr double k_give_up_fill = 0.06;
  /// At or below this fill health becomes 0 (single precision) ...
  static constexpr float k_zero_health_fill = 0.2f;
  /// ... and at or below this one the scorpion dies (double precision).
  static constexpr double k_death_fill = 0.15;
  /// Cross-fade times, seconds.
  static constexpr float k_fade = 0.5f;
  static constexpr float k_hunt_strike_fade = 0.3f;
  /// Layers of the three clips.
  static constexpr int k_idle_layer = 14, k_run_layer = 15, k_attack_layer = 16;

  void start() override;
  void update() override;
  /// A strike cooling down when the object was hidden (which ends routines) cools down afresh.
  void on_enable() override;

  /// One hit of `damage` points (negative heals), from the health the bar shows; once health was
  /// zeroed at a low fill, the next hit starts from that zero (so it empties the bar).
  void power(float damage);
  /// Lets the agent move, runs, turns towards the rabbit and sends the agent there.
  void Chase();
  /// Turns towards the rabbit, plays the strike clip and, when ready, strikes the rabbit if the ray
  /// from `point` meets it.
  void Attack();
  /// Freezes the rigid body on every axis and plays the idle clip.
  void idle();
  /// The strike cooldown: waits the strike clip's length, then makes the strike ready.
  hv::Routine Waitforfire();

  actors::Kind fighter_kind() const override { return actors::Kind::scorpion; }
  void take_hit(float damage) override { power(damage); }
  hv::Image* hit_bar() const override { return healthbar.get(); }
  bool beaten_by_bar() const override { return health::at_or_below_double(health::fill_of(healthbar.get()), k_death_fill); }

  static void describe(hv::Describer<Scorpion>& d);

private:
  friend struct snake_detail::Conduct<Scorpion>;

  RayHitRecord hit;                // last ray cast
  float maxhealth = 0.0f;          // `health` as it is at start
  float m_zeroed_at_fill = -1.0f;  // the fill at which health was last zeroed; -1 when it was not
  hv::RoutineId m_cooldown = 0;    // the running Waitforfire, if any
};
