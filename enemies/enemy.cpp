/*
 * Binds the melee enemy to the conduct template it shares with the kitten; the template calls
 * Chase and attack_enemy back through this class.
 */
#include "enemies/enemy.hpp"

#include "enemies/melee_conduct.hpp"

using EnemyConduct = melee_detail::Conduct<Enemy>;

void Enemy::start() { EnemyConduct::start(*this); }
void Enemy::update() { EnemyConduct::update(*this); }
void Enemy::Chase() { EnemyConduct::chase(*this); }
void Enemy::Power(float damage) { EnemyConduct::power(*this, damage); }
void Enemy::attack_enemy() { EnemyConduct::attack(*this); }
void Enemy::describe(hv::Describer<Enemy>& d) { EnemyConduct::describe(d); }
