#include "actors/health.hpp"

#include "engine/core/log.hpp"
#include "engine/core/math.hpp"

namespace health {

void apply_damage(float& current, float maximum, hv::Image* bar, float damage, const hv::GameObject& actor) {
  if (!(maximum > 0.0f)) {
    static bool warned = false;  // game thread only
    if (!warned) {
      warned = true;
      hv::log(hv::LogLevel::warning, "health: the maximum health must be positive; the hit is ignored", actor.name());
    }
    return;
  }
  if (bar != nullptr) {
    const float shown = bar->fill_amount();
    if (shown != hv::clamp01(current / maximum)) current = shown * maximum;
  }
  current -= damage;
  if (bar != nullptr) bar->set_fill_amount(current / maximum);
}

}  // namespace health
