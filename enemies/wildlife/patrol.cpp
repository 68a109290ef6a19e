/*
 * Forwards start, update and describe to the PatrolLoop template, handing it k_arrival_radius on
 * each update, and registers three further fields of its own.
 */
#include "enemies/wildlife/patrol.hpp"

#include "enemies/wildlife/patrol_loop.hpp"

void Patrol::start() { wildlife_detail::PatrolLoop<Patrol>::start(*this); }

void Patrol::update() { wildlife_detail::PatrolLoop<Patrol>::update(*this, k_arrival_radius); }

void Patrol::describe(hv::Describer<Patrol>& d) {
  wildlife_detail::PatrolLoop<Patrol>::describe(d);
  d.field("roar4LegsSound", &Patrol::roar4LegsSound);
  d.field("roar2LegsSound", &Patrol::roar2LegsSound);
  d.field("enemyHeight", &Patrol::enemyHeight);
}
