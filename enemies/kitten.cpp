#include "enemies/kitten.hpp"

#include "companions/partner.hpp"
#include "enemies/fight.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "rabbit/health.hpp"
#include "rabbit/player_scr.hpp"
#include "rabbit/turning.hpp"

void kitten::start() {
  player = world().find_with_tag(fight::k_player_tag);
  rig = game_object().get_component<hv::Rigidbody>();
  set_anim("attack", false);
}

void kitten::update() {
  const hv::GameObject* rabbit = player.get();
  if (rabbit != nullptr) distance = glm::distance(transform().position(), rabbit->transform().position());

  for (const auto& scanner : dog_raycast)
    if (hv::GameObject* s = scanner.get()) scan(*s);

  if (rabbit != nullptr) {
    if (distance > k_attack_range && distance < k_chase_range) Chase();
    if (distance <= k_attack_range) attack_enemy();
  }

  if (health::at_or_below_double(health::fill_of(health_bar.get()), k_death_fill)) fight::ragdoll(game_object());
}

void kitten::scan(hv::GameObject& scanner) {
  fight::turn_scanner(scanner.transform(), k_scan_step);
  hv::RaycastHit hit;
  if (!fight::cast_forward(world(), scanner.transform(), k_scan_reach, hit) || hit.object == nullptr) return;
  // The victim is only deactivated by its ragdoll, never destroyed, so it stays valid for the second test.
  hv::GameObject& victim = *hit.object;

  if (victim.compare_tag(fight::k_player_tag)) {
    if (auto* rabbit = victim.get_component<player_scr>()) {
      rabbit->power(k_scratch_damage);
      attack_enemy();
      if (health::at_or_below_single(health::fill_of(rabbit->healthbar.get()), k_victim_fail_fill)) {
        fight::ragdoll(victim);
        fight::open_fail_screen(world());
      }
    }
  } else {
    set_anim("attack", false);
  }

  if (victim.compare_tag(fight::k_clan_member_tag)) {
    if (auto* companion = victim.get_component<Partner>()) {
      companion->Power(k_scratch_damage);
      attack_enemy();
      if (health::at_or_below_single(health::fill_of(companion->Phealthbar.get()), k_victim_fail_fill)) {
        fight::ragdoll(victim);
        fight::open_fail_screen(world());
      }
    }
  } else {
    set_anim("attack", false);
  }
}

void kitten::attack_enemy() {
  turn_to_rabbit();
  set_anim("attack", true);
  set_anim("walk", false);
}

void kitten::Chase() {
  auto* agent = game_object().get_component<hv::NavMeshAgent>();
  if (agent != nullptr) agent->set_stopped(false);
  set_anim("walk", true);
  set_anim("attack", false);
  turn_to_rabbit();
  if (const hv::GameObject* rabbit = player.get(); rabbit != nullptr && agent != nullptr)
    agent->set_destination(rabbit->transform().position());
}

void kitten::turn_to_rabbit() {
  if (const hv::GameObject* rabbit = player.get())
    turning::turn_towards(transform(), rabbit->transform().position(), k_turn_rate, world().time().delta_time());
}

void kitten::set_anim(std::string_view parameter, bool value) {
  if (hv::Animator* animator = enemy.get()) animator->set_bool(parameter, value);
}

void kitten::Power(float damage) { health::apply_damage(health, max_health, health_bar.get(), damage, game_object()); }

void kitten::describe(hv::Describer<kitten>& d) {
  d.field("player", &kitten::player);
  d.field("canvas", &kitten::canvas);
  d.field("health_bar", &kitten::health_bar);
  d.field("health", &kitten::health);
  d.field("max_health", &kitten::max_health);
  d.field("distance", &kitten::distance);
  d.field("dog_raycast", &kitten::dog_raycast);
  d.field("rig", &kitten::rig);
  d.field("enemy", &kitten::enemy);
  d.field("walk", &kitten::walk);
  d.field("attack", &kitten::attack);
  d.method("Power", &kitten::Power);
  d.method("attack_enemy", &kitten::attack_enemy);
  d.method("Chase", &kitten::Chase);
  d.validate([](const kitten& k, std::string& error) {
    if (k.max_health > 0.0f) return true;
    error = "max_health must be positive (the damage operation divides by it)";
    return false;
  });
}
