#pragma once
// The conduct the melee enemy and the kitten share: scanners that bite any rabbit they touch, a
// chase and an attack measured by the rabbit's distance. Rules<E> holds where they differ.
// Private to enemies/: enemy.cpp and kitten.cpp instantiate it.

#include <string>
#include <string_view>

#include "actors/fight.hpp"
#include "actors/fighter.hpp"
#include "actors/health.hpp"
#include "actors/turning.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten.hpp"
#include "engine/core/log.hpp"
#include "engine/nav/nav_mesh_agent.hpp"

namespace melee_detail {

template <class E>
struct Rules;

template <>
struct Rules<Enemy> {
  /// Walks to its clan member and faces its model and the clan member as well as the rabbit.
  static constexpr bool goes_after_clan_member = true;
  /// A bite that beats the rabbit is logged ...
  static constexpr bool logs_beaten_rabbit = true;
  /// ... and a beaten victim keeps its body.
  static constexpr bool victim_falls = false;
  static float bite_damage(const Enemy& e) { return e.Attack_Power; }
  static bool chases(float distance) { return distance < Enemy::k_chase_range; }
  static constexpr bool describes_attack_power = true;
};

template <>
struct Rules<kitten> {
  static constexpr bool goes_after_clan_member = false;
  static constexpr bool logs_beaten_rabbit = false;
  static constexpr bool victim_falls = true;
  static float bite_damage(const kitten&) { return kitten::k_scratch_damage; }
  // Only within a band: the kitten guards its spot.
  static bool chases(float distance) { return distance > kitten::k_attack_range && distance < kitten::k_chase_range; }
  static constexpr bool describes_attack_power = false;
};

template <class E>
struct Conduct {
  using R = Rules<E>;

  static void set_anim(E& e, std::string_view parameter, bool value) {
    if (hv::Animator* animator = e.enemy.get()) animator->set_bool(parameter, value);
  }

  static void start(E& e) {
    e.player = e.world().find_with_tag(fight::k_player_tag);
    e.rig = e.game_object().template get_component<hv::Rigidbody>();
    set_anim(e, "attack", false);
  }

  static void update(E& e) {
    const hv::GameObject* rabbit = e.player.get();
    if (rabbit != nullptr) e.distance = glm::distance(e.transform().position(), rabbit->transform().position());

    for (const auto& scanner : e.dog_raycast)
      if (hv::GameObject* s = scanner.get()) scan(e, *s);

    // Without a rabbit there is nothing to measure the chase by.
    if (rabbit != nullptr) {
      if (R::chases(e.distance)) e.Chase();
      if (e.distance <= E::k_attack_range) e.attack_enemy();
    }

    if (health::at_or_below_double(health::fill_of(e.health_bar.get()), E::k_death_fill)) fight::ragdoll(e.game_object());
  }

  static void scan(E& e, hv::GameObject& scanner) {
    fight::turn_scanner(scanner.transform(), E::k_scan_step);
    hv::RaycastHit hit;
    if (!fight::cast_forward(e.world(), scanner.transform(), E::k_scan_reach, hit) || hit.object == nullptr) return;
    // A beaten victim is only deactivated by its ragdoll, never destroyed, so it stays valid for the
    // second test.
    hv::GameObject& victim = *hit.object;

    // The two tag tests are independent: a bite on the rabbit is followed by "attack" false from the
    // second, and the frame's chase and attack steps then decide the animation.
    if (victim.compare_tag(fight::k_player_tag)) {
      if (auto* rabbit = actors::fighter_of(victim, actors::Kind::rabbit)) {
        rabbit->take_hit(R::bite_damage(e));
        bitten(e, victim, rabbit->hit_bar(), true);
      }
    } else {
      set_anim(e, "attack", false);
    }

    if (victim.compare_tag(fight::k_clan_member_tag)) {
      if (auto* companion = actors::fighter_of(victim, actors::Kind::partner)) {
        companion->take_hit(R::bite_damage(e));
        bitten(e, victim, companion->hit_bar(), false);
      }
    } else {
      set_anim(e, "attack", false);
    }
  }

  // After a bite: turn to attack, and end the level when the victim is down to a tenth.
  static void bitten(E& e, hv::GameObject& victim, const hv::Image* victim_bar, bool is_rabbit) {
    e.attack_enemy();
    if (!health::at_or_below_single(health::fill_of(victim_bar), E::k_victim_fail_fill)) return;
    if constexpr (R::logs_beaten_rabbit)
      if (is_rabbit) hv::log(hv::LogLevel::debug, "health 0", e.game_object().name());
    if constexpr (R::victim_falls) fight::ragdoll(victim);
    fight::open_fail_screen(e.world());
  }

  static void chase(E& e) {
    // Kept between frames: a crowd of chasers would otherwise search its components every frame.
    hv::NavMeshAgent* agent = e.nav_agent.get();
    if (agent == nullptr && (agent = e.game_object().template get_component<hv::NavMeshAgent>()) != nullptr)
      e.nav_agent = hv::Ref<hv::NavMeshAgent>(*agent);
    if (agent != nullptr) agent->set_stopped(false);
    set_anim(e, "walk", true);
    set_anim(e, "attack", false);
    const hv::GameObject* rabbit = e.player.get();
    if (rabbit != nullptr) turn_to(e, rabbit->transform().position());
    if (agent == nullptr) return;
    if (rabbit != nullptr) agent->set_destination(rabbit->transform().position());
    // The clan member's destination replaces the rabbit's: the enemy walks to its clan member.
    if constexpr (R::goes_after_clan_member)
      if (const hv::GameObject* clan = e.clan_member.get()) agent->set_destination(clan->transform().position());
  }

  static void attack(E& e) {
    if constexpr (R::goes_after_clan_member) {
      // A target where the enemy stands (its own model, when the controller sits on it) is skipped.
      if (hv::Animator* animator = e.enemy.get()) turn_to(e, animator->transform().position());
    }
    if (const hv::GameObject* rabbit = e.player.get()) turn_to(e, rabbit->transform().position());
    if constexpr (R::goes_after_clan_member)
      if (const hv::GameObject* clan = e.clan_member.get()) turn_to(e, clan->transform().position());
    set_anim(e, "attack", true);
    set_anim(e, "walk", false);
  }

  static void turn_to(E& e, hv::Vec3 target) {
    turning::turn_towards(e.transform(), target, E::k_turn_rate, e.world().time().delta_time());
  }

  static void power(E& e, float damage) {
    health::apply_damage(e.health, e.max_health, e.health_bar.get(), damage, e.game_object());
  }

  static void describe(hv::Describer<E>& d) {
    d.field("player", &E::player);
    d.field("canvas", &E::canvas);
    if constexpr (R::goes_after_clan_member) d.field("clan_member", &E::clan_member);
    d.field("health_bar", &E::health_bar);
    d.field("health", &E::health);
    d.field("max_health", &E::max_health);
    d.field("distance", &E::distance);
    d.field("dog_raycast", &E::dog_raycast);
    d.field("rig", &E::rig);
    d.field("enemy", &E::enemy);
    d.field("walk", &E::walk);
    d.field("attack", &E::attack);
    if constexpr (R::describes_attack_power) d.field("Attack_Power", &E::Attack_Power);
    d.method("Power", &E::Power);
    d.method("attack_enemy", &E::attack_enemy);
    d.method("Chase", &E::Chase);
    d.validate([](const E& e) {
      if (e.max_health > 0.0f) return hv::Status();
      return hv::Status::failure("max_health must be positive (the damage operation divides by it)");
    });
  }
};

}  // namespace melee_detail
