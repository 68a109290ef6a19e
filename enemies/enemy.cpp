#include "enemies/enemy.hpp"

#include "companions/partner.hpp"
#include "enemies/fight.hpp"
#include "engine/core/log.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "rabbit/health.hpp"
#include "rabbit/player_scr.hpp"
#include "rabbit/turning.hpp"

void Enemy::start() {
  player = world().find_with_tag(fight::k_player_tag);
  rig = game_object().get_component<hv::Rigidbody>();
  set_anim("attack", false);
}

void Enemy::update() {
  const hv::GameObject* rabbit = player.get();
  if (rabbit != nullptr) distance = glm::distance(transform().position(), rabbit->transform().position());

  for (const auto& scanner : dog_raycast)
    if (hv::GameObject* s = scanner.get()) scan(*s);

  // Without a rabbit there is nothing to measure the chase by.
  if (rabbit != nullptr) {
    if (distance < k_chase_range) Chase();
    if (distance <= k_attack_range) attack_enemy();
  }

  if (health::at_or_below_double(health::fill_of(health_bar.get()), k_death_fill)) fight::ragdoll(game_object());
}

void Enemy::scan(hv::GameObject& scanner) {
  fight::turn_scanner(scanner.transform(), k_scan_step);
  hv::RaycastHit hit;
  if (!fight::cast_forward(world(), scanner.transform(), k_scan_reach, hit) || hit.object == nullptr) return;
  hv::GameObject& victim = *hit.object;

  // The two tag tests are independent: a bite on the rabbit is followed by "attack" false from the
  // second, and the frame's chase and attack steps then decide the animation.
  if (victim.compare_tag(fight::k_player_tag)) {
    if (auto* rabbit = victim.get_component<player_scr>()) {
      rabbit->power(Attack_Power);
      attack_enemy();
      set_anim("attack", true);
      if (health::at_or_below_single(health::fill_of(rabbit->healthbar.get()), k_victim_fail_fill)) {
        hv::log(hv::LogLevel::info, "health 0", game_object().name());
        fight::open_fail_screen(world());
      }
    }
  } else {
    set_anim("attack", false);
  }

  if (victim.compare_tag(fight::k_clan_member_tag)) {
    if (auto* companion = victim.get_component<Partner>()) {
      companion->Power(Attack_Power);
      attack_enemy();
      set_anim("attack", true);
      if (health::at_or_below_single(health::fill_of(companion->Phealthbar.get()), k_victim_fail_fill))
        fight::open_fail_screen(world());
    }
  } else {
    set_anim("attack", false);
  }
}

void Enemy::Chase() {
  auto* agent = game_object().get_component<hv::NavMeshAgent>();
  if (agent != nullptr) agent->set_stopped(false);
  set_anim("walk", true);
  set_anim("attack", false);
  const hv::GameObject* rabbit = player.get();
  if (rabbit != nullptr)
    turning::turn_towards(transform(), rabbit->transform().position(), k_turn_rate, world().time().delta_time());
  if (agent == nullptr) return;
  // The clan member's destination replaces the rabbit's: the enemy walks to its clan member.
  if (rabbit != nullptr) agent->set_destination(rabbit->transform().position());
  if (const hv::GameObject* clan = clan_member.get()) agent->set_destination(clan->transform().position());
}

void Enemy::Power(float damage) { health::apply_damage(health, max_health, health_bar.get(), damage, game_object()); }

void Enemy::attack_enemy() {
  hv::Transform& self = transform();
  const float dt = world().time().delta_time();
  hv::Animator* animator = enemy.get();
  // A target where the enemy stands (its own model, when the controller sits on it) is skipped.
  if (animator != nullptr) turning::turn_towards(self, animator->transform().position(), k_turn_rate, dt);
  if (const hv::GameObject* rabbit = player.get())
    turning::turn_towards(self, rabbit->transform().position(), k_turn_rate, dt);
  if (const hv::GameObject* clan = clan_member.get())
    turning::turn_towards(self, clan->transform().position(), k_turn_rate, dt);
  set_anim("attack", true);
  set_anim("walk", false);
}

void Enemy::set_anim(std::string_view parameter, bool value) {
  if (hv::Animator* animator = enemy.get()) animator->set_bool(parameter, value);
}

void Enemy::describe(hv::Describer<Enemy>& d) {
  d.field("player", &Enemy::player);
  d.field("canvas", &Enemy::canvas);
  d.field("clan_member", &Enemy::clan_member);
  d.field("health_bar", &Enemy::health_bar);
  d.field("health", &Enemy::health);
  d.field("max_health", &Enemy::max_health);
  d.field("distance", &Enemy::distance);
  d.field("dog_raycast", &Enemy::dog_raycast);
  d.field("rig", &Enemy::rig);
  d.field("enemy", &Enemy::enemy);
  d.field("walk", &Enemy::walk);
  d.field("attack", &Enemy::attack);
  d.field("Attack_Power", &Enemy::Attack_Power);
  d.method("Power", &Enemy::Power);
  d.method("attack_enemy", &Enemy::attack_enemy);
  d.method("Chase", &Enemy::Chase);
  d.validate([](const Enemy& e, std::string& error) {
    if (e.max_health > 0.0f) return true;
    error = "max_health must be positive (the damage operation divides by it)";
    return false;
  });
}
