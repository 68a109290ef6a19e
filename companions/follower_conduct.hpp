#pragma once
// The conduct the three followers share; FollowerRules<F> holds where they differ. Private to
// companions/: partner.cpp, clan_member.cpp and escort_partner.cpp instantiate it. Partner keeps
// its own scan and attack, which deal damage; the other two attack with the animation alone.

#include <string_view>

#include "actors/beaten.hpp"
#include "actors/fight.hpp"
#include "actors/health.hpp"
#include "actors/turning.hpp"
#include "companions/clan_member.hpp"
#include "companions/escort_partner.hpp"
#include "companions/follower_steps.hpp"
#include "companions/health_fields.hpp"
#include "companions/partner.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"

namespace companions {

template <class F>
struct FollowerRules;

template <>
struct FollowerRules<Partner> {
  /// "idle" is set true at the start of every step.
  static constexpr bool idles_every_step = true;
  /// Partner's own scan turns each ray just before its cast, and only while scanning.
  static constexpr bool sweeps_every_step = false;
  /// Beaten at this fill (double precision) ...
  static constexpr double k_lost_fill = Partner::k_fail_fill;
  /// ... which fails the level instead of felling the follower.
  static constexpr bool fails_level_when_lost = true;
  static constexpr bool resumes_agent_when_engaged = true;
  static constexpr bool follow_resumes_agent = false;
  static constexpr bool follow_shows_canvas = false;
  static constexpr bool stops_agent_when_staying = false;
  /// Bools: cleared when the chase starts, and the one following and idling switch.
  static constexpr std::string_view k_chase_off = "idle";
  static constexpr std::string_view k_walk = "walk";
  static constexpr bool forgets_target_after_attack = false;
  /// `Agent` is a described field of Partner only.
  static constexpr bool describes_agent = true;
  static constexpr bool has_with_player = false;
};

template <>
struct FollowerRules<Clan_Member> {
  static constexpr bool idles_every_step = false;
  static constexpr bool sweeps_every_step = true;
  static constexpr double k_lost_fill = Clan_Member::k_death_fill;
  static constexpr bool fails_level_when_lost = false;
  static constexpr bool resumes_agent_when_engaged = true;
  static constexpr bool follow_resumes_agent = true;
  static constexpr bool follow_shows_canvas = true;
  static constexpr bool stops_agent_when_staying = true;
  static constexpr std::string_view k_chase_off = "idle";
  static constexpr std::string_view k_walk = "walk";
  static constexpr bool forgets_target_after_attack = false;
  static constexpr bool describes_agent = false;
  static constexpr bool has_with_player = true;
  static bool is_foe(const hv::GameObject& o) { return o.compare_tag("Scorpion") || o.compare_tag("Viper"); }
};

template <>
struct FollowerRules<EscortPartner> {
  static constexpr bool idles_every_step = false;
  static constexpr bool sweeps_every_step = true;
  static constexpr double k_lost_fill = EscortPartner::k_death_fill;
  static constexpr bool fails_level_when_lost = false;
  // The escort never resumes its agent itself; it only changes where the agent heads.
  static constexpr bool resumes_agent_when_engaged = false;
  static constexpr bool follow_resumes_agent = false;
  static constexpr bool follow_shows_canvas = true;
  static constexpr bool stops_agent_when_staying = false;
  static constexpr std::string_view k_chase_off = "down";
  static constexpr std::string_view k_walk = "run";
  static constexpr bool forgets_target_after_attack = true;
  static constexpr bool describes_agent = false;
  static constexpr bool has_with_player = true;
  static bool is_foe(const hv::GameObject& o) { return o.compare_tag("enemy"); }
};

template <class F>
struct FollowerConduct {
  using R = FollowerRules<F>;

  static void start(F& f) {
    // A scene may wire the agent or controller of a model child instead; the follower's own wins.
    if (auto* agent = f.game_object().template get_component<hv::NavMeshAgent>()) f.Agent = agent;
    if (auto* animator = f.game_object().template get_component<hv::Animator>()) f.Anim = animator;
    f.Player = f.world().find_with_tag("Player");
  }

  static void update(F& f) {
    let_go_of_a_spent_target(f);
    if constexpr (R::idles_every_step) set_anim(f.Anim, "idle", true);
    if constexpr (R::sweeps_every_step) {
      // The rays sweep every frame, engaged or not, so a new scan looks somewhere new.
      for (const hv::Ref<hv::GameObject>& ray : f.Ray_rotater)
        if (hv::GameObject* r = ray.get()) sweep(*r, F::k_sweep_degrees);
      if (!f.attack_enemy && !f.Ray_rotater.empty()) scan(f);
    } else {
      if (!f.attack_enemy) f.scan();
    }

    if (health::at_or_below_double(health::fill_of(f.Phealthbar.get()), R::k_lost_fill)) {
      if constexpr (R::fails_level_when_lost)
        fight::open_fail_screen(f.world());  // every frame; the follower is not turned into a ragdoll
      else
        die(f.game_object());
      return;
    }

    if (f.attack_enemy && !engaged_step(f)) return;

    // Read again: the attack step may just have let the target go.
    if (!f.attack_enemy && f.IsWith_Player) {
      if constexpr (R::follow_resumes_agent) set_stopped(f.Agent, false);
      if constexpr (R::follow_shows_canvas) show(f.Canvas, true);
      if (hv::GameObject* player = f.Player.get()) {
        f.Distance = distance(f.transform(), *player);
        set_speed(f.Agent, f.Distance > F::k_far_distance ? F::k_fast_speed : F::k_slow_speed);
        if (f.Distance >= F::k_follow_distance)
          f.Follow_Player();
        else
          f.Idle_Ant();
      }
    }
    if (!f.attack_enemy && !f.IsWith_Player) {
      f.Idle_Ant();
      if constexpr (R::stops_agent_when_staying) set_stopped(f.Agent, true);
    }
  }

  // A held target that is destroyed, inactive (killed) or beaten by its own rule is let go before
  // anything else, engaged or not: the follower then scans and follows as usual instead of
  // attacking an empty spot, and a follower that only takes a foe when it holds none can take one.
  static void let_go_of_a_spent_target(F& f) {
    const hv::GameObject* target = f.enemy.get();
    if (target != nullptr && !fight::beaten(*target)) return;
    if (target == nullptr && !f.attack_enemy) return;  // nothing held: nothing to let go
    f.enemy = nullptr;
    f.attack_enemy = false;
  }

  // Chase or attack the held target; false when the step ends here.
  static bool engaged_step(F& f) {
    if constexpr (R::resumes_agent_when_engaged) set_stopped(f.Agent, false);
    hv::GameObject* target = f.enemy.get();
    if (target == nullptr) {
      // Destroyed since the step began (a spent target was let go at its start): nothing to chase.
      f.enemy = nullptr;
      f.attack_enemy = false;
      return false;
    }
    f.enmy_dist = distance(f.transform(), *target);
    if (f.enmy_dist >= f.distance_for_enemy) {
      f.attack_enemy = false;
      return false;
    }
    if (f.enmy_dist > F::k_attack_range) {
      show(f.Canvas, false);
      set_anim(f.Anim, "run", true);
      set_anim(f.Anim, R::k_chase_off, false);
      go_to(f.Agent, target->transform().position());
    } else {
      show(f.Canvas, true);
      f.Attack_();
    }
    return true;
  }

  // The scan of the followers that only mark a foe: no damage, and other hits change nothing.
  static void scan(F& f) {
    hv::PhysicsWorld* physics = physics_of(f.world());
    if (physics == nullptr) return;
    for (const hv::Ref<hv::GameObject>& ray_object : f.Ray_rotater) {
      hv::GameObject* ray = ray_object.get();
      if (ray == nullptr) continue;
      hv::GameObject* hit = cast(*physics, *ray, f.distance_for_enemy, f.Ray_Hit);
      if (hit == nullptr || !R::is_foe(*hit)) continue;
      // A held target, even one out of reach, is not swapped for a new foe.
      if (f.enemy.is_null()) {
        f.enemy = hit;
        f.attack_enemy = true;
      }
    }
  }

  /// Turns towards the target and plays the attack.
  static void begin_attack(F& f) {
    if (hv::GameObject* target = f.enemy.get())
      turning::turn_towards(f.transform(), target->transform().position(), F::k_turn_rate,
                            f.world().time().delta_time());
    set_anim(f.Anim, "attack", true);
    set_anim(f.Anim, R::k_walk, false);
  }

  static void start_cooldown(F& f) {
    f.world().start_routine(f, f.Waitforfire());
    f.Fire_Rate = false;
  }

  // The attack of the followers that deal no damage.
  static void attack(F& f) {
    begin_attack(f);
    // The attack is the animation alone; the cooldown only paces it.
    if (f.Fire_Rate) start_cooldown(f);
    if constexpr (R::forgets_target_after_attack) {
      f.enemy = nullptr;
      f.attack_enemy = false;
    }
  }

  static void follow_player(F& f) {
    set_anim(f.Anim, R::k_walk, true);
    set_anim(f.Anim, "attack", false);
    if (hv::GameObject* player = f.Player.get()) go_to(f.Agent, player->transform().position());
  }

  static void idle(F& f) {
    set_anim(f.Anim, "attack", false);
    set_anim(f.Anim, R::k_walk, false);
  }

  static void power(F& f, float damage) {
    health::apply_damage(f.Health, f.Maxhealth, f.Phealthbar.get(), damage, f.game_object());
  }

  static void describe(hv::Describer<F>& d) {
    d.field("enemy", &F::enemy);
    d.field("Distance", &F::Distance);
    d.field("enmy_dist", &F::enmy_dist);
    d.field("Anim", &F::Anim);
    d.field("Fire_Rate", &F::Fire_Rate);
    d.field("IsWith_Player", &F::IsWith_Player);
    d.field("attack_enemy", &F::attack_enemy);
    if constexpr (R::describes_agent) d.field("Agent", &F::Agent);
    d.field("Canvas", &F::Canvas);
    d.field("Attack_power", &F::Attack_power);
    d.field("distance_for_enemy", &F::distance_for_enemy);
    describe_health(d);
    d.field("localSpeed", &F::localSpeed);
    d.field("Ray_rotater", &F::Ray_rotater);
    d.method("Power", &F::Power);
    d.method("Attack_", &F::Attack_);
    d.method("Follow_Player", &F::Follow_Player);
    d.method("Idle_Ant", &F::Idle_Ant);
    d.method("Waitforfire", &F::Waitforfire);
    if constexpr (R::has_with_player) d.method("with_player", &F::with_player);
  }
};

}  // namespace companions
