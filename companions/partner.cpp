#include "companions/partner.hpp"

#include "companions/health_fields.hpp"
#include "rabbit/health.hpp"

void Partner::Power(float damage) { health::apply_damage(Health, Maxhealth, Phealthbar.get(), damage, game_object()); }

void Partner::describe(hv::Describer<Partner>& d) {
  d.field("IsWith_Player", &Partner::IsWith_Player);
  companions::describe_health(d);
  d.method("Power", &Partner::Power);
}
