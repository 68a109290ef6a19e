#include "companions/clan_member.hpp"

#include "companions/health_fields.hpp"
#include "rabbit/health.hpp"

void Clan_Member::start() {}

void Clan_Member::update() {}

void Clan_Member::Power(float damage) { health::apply_damage(Health, Maxhealth, Phealthbar.get(), damage, game_object()); }

void Clan_Member::Attack_() {}

void Clan_Member::Follow_Player() {}

void Clan_Member::Idle_Ant() {}

hv::Routine Clan_Member::Waitforfire() {
  co_await hv::wait_seconds(k_cooldown);
  Fire_Rate = true;
}

void Clan_Member::with_player(bool anim) { IsWith_Player = anim; }

void Clan_Member::scan() {}

void Clan_Member::set_anim(std::string_view parameter, bool value) {
  if (hv::Animator* a = Anim.get()) a->set_bool(parameter, value);
}

void Clan_Member::describe(hv::Describer<Clan_Member>& d) {
  d.field("enemy", &Clan_Member::enemy);
  d.field("Distance", &Clan_Member::Distance);
  d.field("enmy_dist", &Clan_Member::enmy_dist);
  d.field("Anim", &Clan_Member::Anim);
  d.field("Fire_Rate", &Clan_Member::Fire_Rate);
  d.field("IsWith_Player", &Clan_Member::IsWith_Player);
  d.field("attack_enemy", &Clan_Member::attack_enemy);
  d.field("Canvas", &Clan_Member::Canvas);
  d.field("Attack_power", &Clan_Member::Attack_power);
  d.field("distance_for_enemy", &Clan_Member::distance_for_enemy);
  companions::describe_health(d);
  d.field("localSpeed", &Clan_Member::localSpeed);
  d.field("Ray_rotater", &Clan_Member::Ray_rotater);
  d.method("Power", &Clan_Member::Power);
  d.method("Attack_", &Clan_Member::Attack_);
  d.method("Follow_Player", &Clan_Member::Follow_Player);
  d.method("Idle_Ant", &Clan_Member::Idle_Ant);
  d.method("Waitforfire", &Clan_Member::Waitforfire);
  d.method("with_player", &Clan_Member::with_player);
}
