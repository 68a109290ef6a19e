/*
 * Gives the scorpion the same conduct as the snake by instantiating the shared template for its
 * own type. Each method passes the object itself along, and Waitforfire makes firerate true again
 * once the conduct's cooldown has run out. The member table differs from the snake's: it has no
 * clan_member and no maxhealth entry.
 */
#include "enemies/scorpion.hpp"

#include "enemies/snake_conduct.hpp"

using ScorpionConduct = snake_detail::Conduct<Scorpion>;

void Scorpion::start() { ScorpionConduct::start(*this); }
void Scorpion::update() { ScorpionConduct::update(*this); }
void Scorpion::on_enable() { ScorpionConduct::on_enable(*this); }
void Scorpion::Chase() { ScorpionConduct::chase(*this); }
void Scorpion::Attack() { ScorpionConduct::attack(*this); }
void Scorpion::idle() { ScorpionConduct::idle(*this); }

hv::Routine Scorpion::Waitforfire() {
  co_await hv::wait_seconds(ScorpionConduct::cooldown(*this));
  // Runs only on resumption, so firerate keeps whatever value it had for the whole wait.
  firerate = true;
}

void Scorpion::power(float damage) { ScorpionConduct::power(*this, damage); }

void Scorpion::describe(hv::Describer<Scorpion>& d) {
  d.field("healthbar", &Scorpion::healthbar);
  d.field("rig", &Scorpion::rig);
  d.field("player", &Scorpion::player);
  d.field("canvas", &Scorpion::canvas);
  d.field("distance", &Scorpion::distance);
  d.field("Dist_1", &Scorpion::Dist_1);
  d.field("speed", &Scorpion::speed);
  d.field("point", &Scorpion::point);
  d.field("Ray_rotater", &Scorpion::Ray_rotater);
  d.field("idleamin", &Scorpion::idleamin);
  d.field("runanimation", &Scorpion::runanimation);
  d.field("attackanimation", &Scorpion::attackanimation);
  d.field("firerate", &Scorpion::firerate);
  d.field("Enemy_insight", &Scorpion::Enemy_insight);
  d.field("health", &Scorpion::health);
  d.field("Enemy", &Scorpion::Enemy);
  d.field("attack_Enemy_dist", &Scorpion::attack_Enemy_dist);
  d.field("attack_power", &Scorpion::attack_power);
  d.field("Fire_Float", &Scorpion::Fire_Float);
  d.field("Electric_Float", &Scorpion::Electric_Float);
  d.method("power", &Scorpion::power);
  d.method("Chase", &Scorpion::Chase);
  d.method("Attack", &Scorpion::Attack);
  d.method("idle", &Scorpion::idle);
  d.method("Waitforfire", &Scorpion::Waitforfire);
  // Checks the authored health because the full-bar maximum comes from it: 0 would later be a
  // divisor, while any value above 0, even a fraction such as 0.5, passes.
  d.validate([](const Scorpion& s) {
    if (s.health > 0.0f) return hv::Status();
    return hv::Status::failure("health must be positive (it becomes the maximum the damage operation divides by)");
  });
}
