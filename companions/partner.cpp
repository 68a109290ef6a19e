/*
 * Runs one follower: most entry points hand over to the shared follower conduct, while the ray
 * scan and the bite are written here. The scan damages the foes its rays touch and fills enemy and
 * attack_enemy. Attack_ then works on the held enemy, bites a snake when Fire_Rate allows it, and
 * lets the snake go once its bar is nearly empty. Waitforfire gives Fire_Rate back after the
 * cooldown.
 */
#include "companions/partner.hpp"

#include "actors/health.hpp"
#include "actors/fighter.hpp"
#include "companions/follower_conduct.hpp"

using PartnerConduct = companions::FollowerConduct<Partner>;

void Partner::start() { PartnerConduct::start(*this); }
void Partner::update() { PartnerConduct::update(*this); }

void Partner::scan() {
  hv::PhysicsWorld* physics = companions::physics_of(world());
  for (const hv::Ref<hv::GameObject>& ray_object : Ray_rotater) {
    hv::GameObject* ray = ray_object.get();
    if (ray == nullptr) continue;
    companions::sweep(*ray, k_sweep_degrees);
    // Tested after the sweep, so the ray origins keep turning even without a physics world.
    if (physics == nullptr) continue;
    hv::GameObject* hit = companions::cast(*physics, *ray, distance_for_enemy, Ray_Hit);
    if (hit == nullptr) continue;

    // A tagged object without the behaviour its tag promises is still a foe, but takes no damage.
    if (hit->compare_tag("enemy")) {
      actors::Fighter* foe = actors::fighter_of(*hit, actors::Kind::melee_enemy);
      if (foe != nullptr) foe->take_hit(k_scan_damage);
      // A target already held is kept; another foe touched by a ray still takes the scan damage.
      if (enemy.is_null()) enemy = hit;
      attack_enemy = true;
      set_anim("attack", true);
      if (foe != nullptr && health::at_or_below_double(health::fill_of(foe->hit_bar()), k_foe_death_fill))
        companions::die(*hit);
    }
    if (hit->compare_tag("Snake")) {
      actors::Fighter* snake = actors::fighter_of(*hit, actors::Kind::snake);
      if (snake != nullptr) snake->take_hit(k_scan_damage);
      if (enemy.is_null()) enemy = hit;
      attack_enemy = true;
      set_anim("attack", true);
      if (snake != nullptr && health::at_or_below_double(health::fill_of(snake->hit_bar()), k_foe_death_fill))
        companions::die(*hit);
    } else {
      // Anything but a snake, a melee enemy included, ends the engagement this ray began.
      set_anim("attack", false);
      // The rays share this flag, so the last one that hits something decides it. A ray that hits
      // nothing leaves it alone, and enemy stays held.
      attack_enemy = false;
    }
  }
}

void Partner::Power(float damage) { PartnerConduct::power(*this, damage); }

void Partner::Attack_() {
  PartnerConduct::begin_attack(*this);
  // The bite lands on snakes only; a melee enemy held from an earlier sweep takes none of it.
  hv::GameObject* target = enemy.get();
  actors::Fighter* snake = target != nullptr ? actors::fighter_of(*target, actors::Kind::snake) : nullptr;
  if (Fire_Rate) {
    if (snake != nullptr) snake->take_hit(Attack_power);
    // Reached whenever Fire_Rate is true, even if there was no snake to bite.
    PartnerConduct::start_cooldown(*this);
  }
  // Tested whether or not a bite was ready, since scan rays also wear the snake down. At a fill of
  // 0.08 it stays held; at 0.05 it is let go.
  if (snake != nullptr && health::at_or_below_double(health::fill_of(snake->hit_bar()), k_drop_fill)) {
    enemy = nullptr;
    attack_enemy = false;
  }
}

void Partner::Follow_Player() { PartnerConduct::follow_player(*this); }
void Partner::Idle_Ant() { PartnerConduct::idle(*this); }

hv::Routine Partner::Waitforfire() {
  co_await hv::wait_seconds(k_cooldown);
  Fire_Rate = true;
}

void Partner::set_anim(std::string_view parameter, bool value) { companions::set_anim(Anim, parameter, value); }

void Partner::describe(hv::Describer<Partner>& d) { PartnerConduct::describe(d); }
