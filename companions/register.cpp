/*
 * Enters the three follower behaviours in the shared class registry, each under a string equal to
 * its class name.
 */
#include "companions/register.hpp"

#include "companions/clan_member.hpp"
#include "companions/escort_partner.hpp"
#include "companions/partner.hpp"
#include "engine/core/reflect.hpp"

void register_companions_types() {
  auto& registry = hv::ClassRegistry::instance();
  registry.add<Partner>("Partner");
  registry.add<Clan_Member>("Clan_Member");
  registry.add<EscortPartner>("EscortPartner");
}
