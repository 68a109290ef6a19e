#include "enemies/kitten.hpp"

#include "rabbit/health.hpp"

void kitten::Power(float damage) { health::apply_damage(health, max_health, health_bar.get(), damage, game_object()); }

void kitten::describe(hv::Describer<kitten>& d) {
  d.field("health_bar", &kitten::health_bar);
  d.field("health", &kitten::health);
  d.field("max_health", &kitten::max_health);
  d.method("Power", &kitten::Power);
  d.validate([](const kitten& k, std::string& error) {
    if (k.max_health > 0.0f) return true;
    error = "max_health must be positive (the damage operation divides by it)";
    return false;
  });
}
