/*
 * Forwards the kitten's methods to the shared melee conduct, whose rules for this type chase only
 * between 1 and 2 units from the rabbit.
 */
#include "enemies/kitten.hpp"

#include "enemies/melee_conduct.hpp"

using KittenConduct = melee_detail::Conduct<kitten>;

void kitten::start() { KittenConduct::start(*this); }
void kitten::update() { KittenConduct::update(*this); }
void kitten::Chase() { KittenConduct::chase(*this); }
void kitten::Power(float damage) { KittenConduct::power(*this, damage); }
void kitten::attack_enemy() { KittenConduct::attack(*this); }
void kitten::describe(hv::Describer<kitten>& d) { KittenConduct::describe(d); }
