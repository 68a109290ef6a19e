#include "companions/escort_partner.hpp"

#include "companions/health_fields.hpp"
#include "rabbit/health.hpp"

void EscortPartner::start() {}

void EscortPartner::update() {}

void EscortPartner::Power(float damage) { health::apply_damage(Health, Maxhealth, Phealthbar.get(), damage, game_object()); }

void EscortPartner::Attack_() {}

void EscortPartner::Follow_Player() {}

void EscortPartner::Idle_Ant() {}

hv::Routine EscortPartner::Waitforfire() {
  co_await hv::wait_seconds(k_cooldown);
  Fire_Rate = true;
}

void EscortPartner::with_player(bool anim) { IsWith_Player = anim; }

void EscortPartner::scan() {}

void EscortPartner::set_anim(std::string_view parameter, bool value) {
  if (hv::Animator* a = Anim.get()) a->set_bool(parameter, value);
}

void EscortPartner::describe(hv::Describer<EscortPartner>& d) {
  d.field("enemy", &EscortPartner::enemy);
  d.field("Distance", &EscortPartner::Distance);
  d.field("enmy_dist", &EscortPartner::enmy_dist);
  d.field("Anim", &EscortPartner::Anim);
  d.field("Fire_Rate", &EscortPartner::Fire_Rate);
  d.field("IsWith_Player", &EscortPartner::IsWith_Player);
  d.field("attack_enemy", &EscortPartner::attack_enemy);
  d.field("Canvas", &EscortPartner::Canvas);
  d.field("Attack_power", &EscortPartner::Attack_power);
  d.field("distance_for_enemy", &EscortPartner::distance_for_enemy);
  companions::describe_health(d);
  d.field("localSpeed", &EscortPartner::localSpeed);
  d.field("Ray_rotater", &EscortPartner::Ray_rotater);
  d.method("Power", &EscortPartner::Power);
  d.method("Attack_", &EscortPartner::Attack_);
  d.method("Follow_Player", &EscortPartner::Follow_Player);
  d.method("Idle_Ant", &EscortPartner::Idle_Ant);
  d.method("Waitforfire", &EscortPartner::Waitforfire);
  d.method("with_player", &EscortPartner::with_player);
}
