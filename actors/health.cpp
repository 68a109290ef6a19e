/*
 * Applies one hit or heal to a fighter's health float and redraws its bar.
 */
#include "actors/health.hpp"

#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"

namespace health {
namespace {
constexpr char k_bad_maximum[] = "health: the maximum health must be positive; the hit is ignored";  // once per world
}  // namespace

void apply_damage(float& current, float maximum, hv::Image* bar, float damage, const hv::GameObject& actor) {
  if (!(maximum > 0.0f)) {
    if (actor.world().first_time(k_bad_maximum)) hv::log(hv::LogLevel::warning, k_bad_maximum, actor.name());
    return;
  }
  if (bar != nullptr) {
    const float shown = bar->fill_amount();
    // With a maximum of 100, a float at 50 and a bar at 0.8, a hit of 10 starts from 80 and leaves
    // 70.
    if (shown != hv::clamp01(current / maximum)) current = shown * maximum;
  }
  current -= damage;
  if (bar != nullptr) bar->set_fill_amount(current / maximum);
}

}  // namespace health
