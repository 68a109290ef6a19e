#include "enemies/kitten_enemy.hpp"

#include "rabbit/health.hpp"

void kitten_enemy::start() { maxhealth = health; }

void kitten_enemy::power(float damage) { health::apply_damage(health, maxhealth, healthbar.get(), damage, game_object()); }

void kitten_enemy::describe(hv::Describer<kitten_enemy>& d) {
  d.field("Enemy_insight", &kitten_enemy::Enemy_insight);
  d.field("Enemy", &kitten_enemy::Enemy);
  d.field("healthbar", &kitten_enemy::healthbar);
  d.field("health", &kitten_enemy::health);
  d.field("maxhealth", &kitten_enemy::maxhealth);
  d.method("power", &kitten_enemy::power);
  d.validate([](const kitten_enemy& k, std::string& error) {
    if (k.health > 0.0f) return true;
    error = "health must be positive (it becomes the maximum the damage operation divides by)";
    return false;
  });
}
