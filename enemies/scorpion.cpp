#include "enemies/scorpion.hpp"

#include "rabbit/health.hpp"

void Scorpion::start() { maxhealth = health; }

void Scorpion::power(float damage) { health::apply_damage(health, maxhealth, healthbar.get(), damage, game_object()); }

void Scorpion::describe(hv::Describer<Scorpion>& d) {
  d.field("healthbar", &Scorpion::healthbar);
  d.field("health", &Scorpion::health);
  d.method("power", &Scorpion::power);
  d.validate([](const Scorpion& s, std::string& error) {
    if (s.health > 0.0f) return true;
    error = "health must be positive (it becomes the maximum the damage operation divides by)";
    return false;
  });
}
