#include "companions/escort_partner.hpp"

#include "companions/health_fields.hpp"
#include "rabbit/health.hpp"

void EscortPartner::Power(float damage) { health::apply_damage(Health, Maxhealth, Phealthbar.get(), damage, game_object()); }

void EscortPartner::describe(hv::Describer<EscortPartner>& d) {
  d.field("IsWith_Player", &EscortPartner::IsWith_Player);
  companions::describe_health(d);
  d.method("Power", &EscortPartner::Power);
}
