#include "companions/partner.hpp"

#include "companions/health_fields.hpp"
#include "rabbit/health.hpp"

void Partner::start() {}

void Partner::update() {}

void Partner::Power(float damage) { health::apply_damage(Health, Maxhealth, Phealthbar.get(), damage, game_object()); }

void Partner::Attack_() {}

void Partner::Follow_Player() {}

void Partner::Idle_Ant() {}

hv::Routine Partner::Waitforfire() {
  co_await hv::wait_seconds(k_cooldown);
  Fire_Rate = true;
}

void Partner::scan() {}

void Partner::set_anim(std::string_view parameter, bool value) {
  if (hv::Animator* a = Anim.get()) a->set_bool(parameter, value);
}

void Partner::describe(hv::Describer<Partner>& d) {
  d.field("enemy", &Partner::enemy);
  d.field("Distance", &Partner::Distance);
  d.field("enmy_dist", &Partner::enmy_dist);
  d.field("Anim", &Partner::Anim);
  d.field("Fire_Rate", &Partner::Fire_Rate);
  d.field("IsWith_Player", &Partner::IsWith_Player);
  d.field("attack_enemy", &Partner::attack_enemy);
  d.field("Agent", &Partner::Agent);
  d.field("Canvas", &Partner::Canvas);
  d.field("Attack_power", &Partner::Attack_power);
  d.field("distance_for_enemy", &Partner::distance_for_enemy);
  companions::describe_health(d);
  d.field("localSpeed", &Partner::localSpeed);
  d.field("Ray_rotater", &Partner::Ray_rotater);
  d.method("Power", &Partner::Power);
  d.method("Attack_", &Partner::Attack_);
  d.method("Follow_Player", &Partner::Follow_Player);
  d.method("Idle_Ant", &Partner::Idle_Ant);
  d.method("Waitforfire", &Partner::Waitforfire);
}
