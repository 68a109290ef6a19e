/*
 * Forwards its steps to the shared conduct, whose update calls back into Attack_, Follow_Player
 * and Idle_Ant on this object.
 */
#include "companions/clan_member.hpp"

#include "companions/follower_conduct.hpp"

using ClanConduct = companions::FollowerConduct<Clan_Member>;

void Clan_Member::start() { ClanConduct::start(*this); }
void Clan_Member::update() { ClanConduct::update(*this); }
void Clan_Member::Power(float damage) { ClanConduct::power(*this, damage); }
void Clan_Member::Attack_() { ClanConduct::attack(*this); }
void Clan_Member::Follow_Player() { ClanConduct::follow_player(*this); }
void Clan_Member::Idle_Ant() { ClanConduct::idle(*this); }

// The flag is set only after the wait, because start_cooldown clears it right after starting this
// routine.
hv::Routine Clan_Member::Waitforfire() {
  co_await hv::wait_seconds(k_cooldown);
  Fire_Rate = true;
}

void Clan_Member::with_player(bool anim) { IsWith_Player = anim; }

void Clan_Member::describe(hv::Describer<Clan_Member>& d) { ClanConduct::describe(d); }
