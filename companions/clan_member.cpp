#include "companions/clan_member.hpp"

#include "companions/health_fields.hpp"
#include "rabbit/health.hpp"

void Clan_Member::Power(float damage) { health::apply_damage(Health, Maxhealth, Phealthbar.get(), damage, game_object()); }

void Clan_Member::describe(hv::Describer<Clan_Member>& d) {
  d.field("IsWith_Player", &Clan_Member::IsWith_Player);
  companions::describe_health(d);
  d.method("Power", &Clan_Member::Power);
}
