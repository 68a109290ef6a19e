#pragma once
// The snake's conduct, shared by the snake and the scorpion; Rules<S> holds where they differ.
// Private to enemies/: kitten_enemy.cpp and scorpion.cpp instantiate it.

#include <cstdint>
#include <type_traits>

#include "actors/fight.hpp"
#include "actors/fighter.hpp"
#include "actors/health.hpp"
#include "actors/turning.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/scorpion.hpp"
#include "engine/anim/animation.hpp"
#include "engine/nav/nav_mesh_agent.hpp"

namespace snake_detail {

template <class S>
struct Rules;

template <>
struct Rules<kitten_enemy> {
  /// The companion struck and watched while hunting (a Partner).
  static constexpr actors::Kind k_companion = actors::Kind::partner;
  /// Scanners turn only while not hunting, just before their ray.
  static constexpr bool turns_every_frame = false;
  static constexpr bool scans_for_rabbit = true;
  static constexpr bool strike_ray_hits_companion = true;
  static bool zeroes_health(float fill) { return health::at_or_below_single(fill, kitten_enemy::k_death_fill); }
  static bool dies(float fill) { return health::at_or_below_single(fill, kitten_enemy::k_death_fill); }
};

template <>
struct Rules<Scorpion> {
  static constexpr actors::Kind k_companion = actors::Kind::clan_member;
  static constexpr bool turns_every_frame = true;
  static constexpr bool scans_for_rabbit = false;
  static constexpr bool strike_ray_hits_companion = false;
  static bool zeroes_health(float fill) { return health::at_or_below_single(fill, Scorpion::k_zero_health_fill); }
  static bool dies(float fill) { return health::at_or_below_double(fill, Scorpion::k_death_fill); }
};

template <class S>
struct Conduct {
  using R = Rules<S>;

  static hv::Animation* clips(S& s) { return s.game_object().template get_component<hv::Animation>(); }

  static void cross_fade(S& s, const std::string& clip, float fade) {
    if (hv::Animation* a = clips(s)) a->cross_fade(clip, fade, hv::PlayMode::stop_all);
  }

  static void show_canvas(S& s, bool on) {
    if (hv::GameObject* c = s.canvas.get()) c->set_active(on);
  }

  static void turn_to(S& s, const hv::GameObject& target) {
    turning::turn_towards(s.transform(), target.transform().position(), S::k_turn_rate, s.world().time().delta_time());
  }

  static void start_cooldown(S& s) {
    s.m_cooldown = s.world().start_routine(s, s.Waitforfire());
    s.firerate = false;
  }

  // Hiding the object ends its routines, and a strike left cooling would never be ready again.
  // Re-enabling only the behaviour leaves its routine running: that one is replaced, so two
  // cooldowns never overlap.
  static void on_enable(S& s) {
    if (!s.started() || s.firerate) return;
    s.world().stop_routine(s.m_cooldown);
    s.m_cooldown = s.world().start_routine(s, s.Waitforfire());
  }

  static void start(S& s) {
    s.firerate = true;
    s.maxhealth = s.health;
    if (hv::Animation* a = clips(s)) {
      a->set_layer(s.idleamin, S::k_idle_layer);
      a->set_layer(s.runanimation, S::k_run_layer);
      a->set_layer(s.attackanimation, S::k_attack_layer);
      a->set_wrap_mode(s.idleamin, hv::AnimationWrap::loop);
      a->set_wrap_mode(s.runanimation, hv::AnimationWrap::loop);
      a->set_wrap_mode(s.attackanimation, hv::AnimationWrap::loop);
    }
    s.player = s.world().find_with_tag(fight::k_player_tag);
    s.rig = s.game_object().template get_component<hv::Rigidbody>();
  }

  static void scan(S& s) {
    if constexpr (R::turns_every_frame)
      for (const auto& scanner : s.Ray_rotater)
        if (hv::GameObject* o = scanner.get()) fight::turn_scanner(o->transform(), S::k_scan_step);
    if (s.Enemy_insight) return;
    for (const auto& scanner : s.Ray_rotater) {
      hv::GameObject* o = scanner.get();
      if (o == nullptr) continue;
      if constexpr (!R::turns_every_frame) fight::turn_scanner(o->transform(), S::k_scan_step);
      hv::RaycastHit h;
      const bool did_hit =
          fight::cast_forward(s.world(), o->transform(), s.attack_Enemy_dist, h) && h.object != nullptr;
      s.hit.assign(did_hit, h);
      if (!did_hit) continue;
      // The first target found stays the target.
      const bool prey = (R::scans_for_rabbit && h.object->compare_tag(fight::k_player_tag)) ||
                        h.object->compare_tag(fight::k_clan_member_tag);
      if (prey && s.Enemy.is_null()) {
        s.Enemy = h.object;
        s.Enemy_insight = true;
      }
    }
  }

  static void update(S& s) {
    scan(s);
    const float fill = health::fill_of(s.healthbar.get());
    if (R::zeroes_health(fill)) {
      s.health = 0.0f;
      s.m_zeroed_at_fill = fill;
    }
    const hv::GameObject* rabbit = s.player.get();
    if (rabbit != nullptr) s.distance = glm::distance(s.transform().position(), rabbit->transform().position());
    if (R::dies(fill)) {
      fight::ragdoll(s.game_object());
      return;
    }
    if (!s.Enemy_insight) {
      if (rabbit != nullptr) by_rabbit_distance(s);
      return;
    }
    hunt(s);
  }

  static void by_rabbit_distance(S& s) {
    if (s.distance > S::k_idle_range) {
      s.idle();
      show_canvas(s, false);
    } else if (s.distance > S::k_chase_near) {
      s.Chase();
    } else if (static_cast<double>(s.distance) < S::k_strike_range) {
      s.Attack();
      show_canvas(s, true);
    }
  }

  static void drop_target(S& s) {
    show_canvas(s, false);
    s.Enemy_insight = false;
    s.Enemy = nullptr;
  }

  // A target that was set and has since been destroyed reads null but keeps its slot; one never
  // set has none. Only the first is given up: a hunt switched on with no target waits for one.
  static bool target_destroyed(const S& s) { return s.Enemy.is_null() && s.Enemy.raw_index() != UINT32_MAX; }

  static void hunt(S& s) {
    hv::GameObject* target = s.Enemy.get();
    if (target == nullptr) {
      if (target_destroyed(s)) drop_target(s);
      return;
    }
    s.Dist_1 = glm::distance(s.transform().position(), target->transform().position());
    if (s.Dist_1 >= s.attack_Enemy_dist) {
      drop_target(s);
      return;
    }
    if (static_cast<double>(s.Dist_1) > S::k_run_range) {
      cross_fade(s, s.runanimation, S::k_fade);
      if (auto* agent = s.game_object().template get_component<hv::NavMeshAgent>())
        agent->set_destination(target->transform().position());
      show_canvas(s, false);
    } else if (s.Dist_1 < S::k_hunt_strike_range) {
      show_canvas(s, true);
      cross_fade(s, s.attackanimation, S::k_hunt_strike_fade);
      turn_to(s, *target);
      if (s.firerate) {
        if (auto* companion = actors::fighter_of(*target, R::k_companion)) {
          companion->take_hit(s.attack_power);
        } else if (auto* rabbit = actors::fighter_of(*target, actors::Kind::rabbit)) {
          rabbit->take_hit(s.attack_power);
        } else {
          return;  // nothing here takes a strike
        }
        start_cooldown(s);
      }
    }
    auto* companion = actors::fighter_of(*target, R::k_companion);
    const bool nearly_dead = companion != nullptr &&
                             health::at_or_below_double(health::fill_of(companion->hit_bar()), S::k_give_up_fill);
    if (nearly_dead || s.Enemy.is_null()) drop_target(s);
  }

  static void chase(S& s) {
    auto* agent = s.game_object().template get_component<hv::NavMeshAgent>();
    if (agent != nullptr) agent->set_stopped(false);
    cross_fade(s, s.runanimation, S::k_fade);
    const hv::GameObject* rabbit = s.player.get();
    if (rabbit == nullptr) return;
    turn_to(s, *rabbit);
    if (agent != nullptr) agent->set_destination(rabbit->transform().position());
  }

  static void attack(S& s) {
    if (const hv::GameObject* rabbit = s.player.get()) turn_to(s, *rabbit);
    cross_fade(s, s.attackanimation, S::k_fade);
    const hv::GameObject* from = s.point.get();
    if (from == nullptr) return;
    hv::RaycastHit h;
    const bool did_hit = fight::cast_forward(s.world(), from->transform(), S::k_strike_reach, h) && h.object != nullptr;
    s.hit.assign(did_hit, h);
    if (!did_hit) return;
    hv::GameObject& victim = *h.object;
    if (victim.compare_tag(fight::k_player_tag) && s.firerate) {
      if (auto* rabbit = actors::fighter_of(victim, actors::Kind::rabbit)) {
        rabbit->take_hit(s.attack_power);
        start_cooldown(s);
      }
    }
    if constexpr (R::strike_ray_hits_companion) {
      if (victim.compare_tag(fight::k_clan_member_tag) && s.firerate) {
        if (auto* companion = actors::fighter_of(victim, actors::Kind::partner)) {
          companion->take_hit(s.attack_power);
          start_cooldown(s);
        }
      }
    }
  }

  static void idle(S& s) {
    if (hv::Rigidbody* body = s.rig.get()) {
      body->freeze_position_x = body->freeze_position_y = body->freeze_position_z = true;
      body->freeze_rotation(true);
    }
    cross_fade(s, s.idleamin, S::k_fade);
  }

  // The shared rule starts from the bar when it disagrees with the float (someone wrote the
  // fill). Health zeroed at a low fill disagrees with the bar on purpose: while the bar still shows
  // the fill it was zeroed at, the hit starts from the zero, so it empties the bar.
  static void power(S& s, float damage) {
    hv::Image* bar = s.healthbar.get();
    const bool zeroed = s.m_zeroed_at_fill >= 0.0f && bar != nullptr && bar->fill_amount() == s.m_zeroed_at_fill;
    if (zeroed && s.maxhealth > 0.0f) {
      s.health -= damage;
      bar->set_fill_amount(s.health / s.maxhealth);
    } else {
      health::apply_damage(s.health, s.maxhealth, bar, damage, s.game_object());
    }
    s.m_zeroed_at_fill = -1.0f;
  }

  static float cooldown(S& s) {
    hv::Animation* a = clips(s);
    return a != nullptr ? a->clip_length(s.attackanimation) : 0.0f;
  }
};

}  // namespace snake_detail
