/*
 * Hands the snake's start, frame, hunt and strike steps to the conduct template it shares with the
 * scorpion. Only the strike cooldown and the table of described members are written out here. The
 * conduct receives this object by reference, so the state it works on stays in the component.
 */
#include "enemies/kitten_enemy.hpp"

#include "enemies/snake_conduct.hpp"

using SnakeConduct = snake_detail::Conduct<kitten_enemy>;

void kitten_enemy::start() { SnakeConduct::start(*this); }
void kitten_enemy::update() { SnakeConduct::update(*this); }
void kitten_enemy::on_enable() { SnakeConduct::on_enable(*this); }
void kitten_enemy::Chase() { SnakeConduct::chase(*this); }
void kitten_enemy::Attack() { SnakeConduct::attack(*this); }
void kitten_enemy::idle() { SnakeConduct::idle(*this); }

// The wait length is worked out once, before the routine suspends. The flag is written after the
// wait, so the object must still exist when the routine resumes.
hv::Routine kitten_enemy::Waitforfire() {
  co_await hv::wait_seconds(SnakeConduct::cooldown(*this));
  firerate = true;
}

void kitten_enemy::power(float damage) { SnakeConduct::power(*this, damage); }

void kitten_enemy::describe(hv::Describer<kitten_enemy>& d) {
  d.field("healthbar", &kitten_enemy::healthbar);
  d.field("rig", &kitten_enemy::rig);
  d.field("player", &kitten_enemy::player);
  d.field("canvas", &kitten_enemy::canvas);
  d.field("clan_member", &kitten_enemy::clan_member);
  d.field("distance", &kitten_enemy::distance);
  d.field("Dist_1", &kitten_enemy::Dist_1);
  d.field("speed", &kitten_enemy::speed);
  d.field("point", &kitten_enemy::point);
  d.field("Ray_rotater", &kitten_enemy::Ray_rotater);
  d.field("idleamin", &kitten_enemy::idleamin);
  d.field("runanimation", &kitten_enemy::runanimation);
  d.field("attackanimation", &kitten_enemy::attackanimation);
  d.field("firerate", &kitten_enemy::firerate);
  d.field("Enemy_insight", &kitten_enemy::Enemy_insight);
  d.field("health", &kitten_enemy::health);
  d.field("maxhealth", &kitten_enemy::maxhealth);
  d.field("Enemy", &kitten_enemy::Enemy);
  d.field("attack_Enemy_dist", &kitten_enemy::attack_Enemy_dist);
  d.field("attack_power", &kitten_enemy::attack_power);
  d.field("Fire_Float", &kitten_enemy::Fire_Float);
  d.field("Electric_Float", &kitten_enemy::Electric_Float);
  d.method("power", &kitten_enemy::power);
  d.method("Chase", &kitten_enemy::Chase);
  d.method("Attack", &kitten_enemy::Attack);
  d.method("idle", &kitten_enemy::idle);
  d.method("Waitforfire", &kitten_enemy::Waitforfire);
  // Zero and negative health are refused, and so is a NaN, because the comparison is then false.
  // The test is on health rather than maxhealth, which is taken from it at start.
  d.validate([](const kitten_enemy& k) {
    if (k.health > 0.0f) return hv::Status();
    return hv::Status::failure("health must be positive (it becomes the maximum the damage operation divides by)");
  });
}
