/*
 * Binds the shared conduct to this class, keeping only the cooldown and the follow switch as code
 * of its own.
 */
#include "companions/escort_partner.hpp"

#include "companions/follower_conduct.hpp"

using EscortConduct = companions::FollowerConduct<EscortPartner>;

void EscortPartner::start() { EscortConduct::start(*this); }
void EscortPartner::update() { EscortConduct::update(*this); }
void EscortPartner::Power(float damage) { EscortConduct::power(*this, damage); }
void EscortPartner::Attack_() { EscortConduct::attack(*this); }
void EscortPartner::Follow_Player() { EscortConduct::follow_player(*this); }
void EscortPartner::Idle_Ant() { EscortConduct::idle(*this); }

// While this waits, attack steps still play the animation; only starting another cooldown is held
// back.
hv::Routine EscortPartner::Waitforfire() {
  co_await hv::wait_seconds(k_cooldown);
  Fire_Rate = true;
}

// The update acts on this flag only while no target is engaged.
void EscortPartner::with_player(bool anim) { IsWith_Player = anim; }

void EscortPartner::describe(hv::Describer<EscortPartner>& d) { EscortConduct::describe(d); }
