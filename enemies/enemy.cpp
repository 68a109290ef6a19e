#include "enemies/enemy.hpp"

#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "rabbit/health.hpp"

namespace {

// One turning step towards a target, with world up. A missing target skips the step, and so does one
// standing where the enemy stands (its own model, when the controller sits on it): the look rotation
// of no direction would turn the enemy towards world forward.
void turn_towards(hv::Transform& self, const hv::GameObject* target, float factor) {
  if (target == nullptr) return;
  const hv::Vec3 to = target->transform().position() - self.position();
  if (glm::length(to) <= hv::k_min_length) return;
  self.set_rotation(hv::slerp_clamped(self.rotation(), hv::look_rotation(to, hv::k_up), factor));
}

}  // namespace

void Enemy::Power(float damage) { health::apply_damage(health, max_health, health_bar.get(), damage, game_object()); }

void Enemy::attack_enemy() {
  hv::Transform& self = transform();
  const float factor = k_turn_rate * world().time().delta_time();
  hv::Animator* animator = enemy.get();
  turn_towards(self, animator != nullptr ? &animator->game_object() : nullptr, factor);
  turn_towards(self, player.get(), factor);
  turn_towards(self, clan_member.get(), factor);
  if (animator != nullptr) {
    animator->set_bool("attack", true);
    animator->set_bool("walk", false);
  }
}

void Enemy::describe(hv::Describer<Enemy>& d) {
  d.field("player", &Enemy::player);
  d.field("clan_member", &Enemy::clan_member);
  d.field("health_bar", &Enemy::health_bar);
  d.field("health", &Enemy::health);
  d.field("max_health", &Enemy::max_health);
  d.field("enemy", &Enemy::enemy);
  d.field("attack", &Enemy::attack);
  d.method("Power", &Enemy::Power);
  d.method("attack_enemy", &Enemy::attack_enemy);
  d.validate([](const Enemy& e, std::string& error) {
    if (e.max_health > 0.0f) return true;
    error = "max_health must be positive (the damage operation divides by it)";
    return false;
  });
}
