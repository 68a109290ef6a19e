#include "companions/partner.hpp"

#include "companions/follower_steps.hpp"
#include "companions/health_fields.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten_enemy.hpp"
#include "engine/core/world.hpp"
#include "levelflow/play_code.hpp"
#include "rabbit/health.hpp"
#include "rabbit/turning.hpp"

namespace {

constexpr int k_fail_screen = 3;

}  // namespace

void Partner::start() {
  // A scene may wire the agent or controller of a model child instead; the follower's own wins.
  if (auto* agent = game_object().get_component<hv::NavMeshAgent>()) Agent = agent;
  if (auto* animator = game_object().get_component<hv::Animator>()) Anim = animator;
  Player = world().find_with_tag("Player");
}

void Partner::update() {
  set_anim("idle", true);
  if (!attack_enemy) scan();

  // Lost: the level fails every frame; the partner is not turned into a ragdoll.
  if (health::at_or_below_double(health::fill_of(Phealthbar.get()), k_fail_fill)) {
    if (auto* screens = world().find_object_of_type<Play_code>()) screens->number = k_fail_screen;
    return;
  }

  if (attack_enemy) {
    companions::set_stopped(Agent, false);
    hv::GameObject* target = enemy.get();
    if (target == nullptr) {
      // Destroyed, not just killed (a killed foe is inactive and keeps its place): nothing to chase.
      enemy = nullptr;
      attack_enemy = false;
      return;
    }
    enmy_dist = companions::distance(transform(), *target);
    if (enmy_dist >= distance_for_enemy) {
      attack_enemy = false;
      return;
    }
    if (enmy_dist > k_attack_range) {
      companions::show(Canvas, false);
      set_anim("run", true);
      set_anim("idle", false);
      companions::go_to(Agent, target->transform().position());
    } else {
      companions::show(Canvas, true);
      Attack_();
    }
  }

  // Read again: the attack step may just have let the target go.
  if (!attack_enemy && IsWith_Player) {
    if (hv::GameObject* player = Player.get()) {
      Distance = companions::distance(transform(), *player);
      companions::set_speed(Agent, Distance > k_far_distance ? k_fast_speed : k_slow_speed);
      if (Distance >= k_follow_distance)
        Follow_Player();
      else
        Idle_Ant();
    }
  }
  if (!attack_enemy && !IsWith_Player) Idle_Ant();
}

void Partner::scan() {
  hv::PhysicsWorld* physics = companions::physics_of(world());
  for (const hv::Ref<hv::GameObject>& ray_object : Ray_rotater) {
    hv::GameObject* ray = ray_object.get();
    if (ray == nullptr) continue;
    companions::sweep(*ray, k_sweep_degrees);
    if (physics == nullptr) continue;
    hv::GameObject* hit = companions::cast(*physics, *ray, distance_for_enemy, Ray_Hit);
    if (hit == nullptr) continue;

    // A tagged object without the behaviour its tag promises is still a foe, but takes no damage.
    if (hit->compare_tag("enemy")) {
      Enemy* foe = hit->get_component<Enemy>();
      if (foe != nullptr) foe->Power(k_scan_damage);
      if (enemy.is_null()) enemy = hit;
      attack_enemy = true;
      set_anim("attack", true);
      if (foe != nullptr && health::at_or_below_double(health::fill_of(foe->health_bar.get()), k_foe_death_fill))
        companions::die(*hit);
    }
    if (hit->compare_tag("Snake")) {
      kitten_enemy* snake = hit->get_component<kitten_enemy>();
      if (snake != nullptr) snake->power(k_scan_damage);
      if (enemy.is_null()) enemy = hit;
      attack_enemy = true;
      set_anim("attack", true);
      if (snake != nullptr && health::at_or_below_double(health::fill_of(snake->healthbar.get()), k_foe_death_fill))
        companions::die(*hit);
    } else {
      // Anything but a snake, a melee enemy included, ends the engagement this ray began.
      set_anim("attack", false);
      attack_enemy = false;
    }
  }
}

void Partner::Power(float damage) { health::apply_damage(Health, Maxhealth, Phealthbar.get(), damage, game_object()); }

void Partner::Attack_() {
  hv::GameObject* target = enemy.get();
  if (target != nullptr)
    turning::turn_towards(transform(), target->transform().position(), k_turn_rate, world().time().delta_time());
  set_anim("attack", true);
  set_anim("walk", false);

  // The bite lands on snakes only; a melee enemy held from an earlier sweep takes none of it.
  kitten_enemy* snake = target != nullptr ? target->get_component<kitten_enemy>() : nullptr;
  if (Fire_Rate) {
    if (snake != nullptr) snake->power(Attack_power);
    world().start_routine(*this, Waitforfire());
    Fire_Rate = false;
  }
  if (snake != nullptr && health::at_or_below_double(health::fill_of(snake->healthbar.get()), k_drop_fill)) {
    enemy = nullptr;
    attack_enemy = false;
  }
}

void Partner::Follow_Player() {
  set_anim("walk", true);
  set_anim("attack", false);
  if (hv::GameObject* player = Player.get()) companions::go_to(Agent, player->transform().position());
}

void Partner::Idle_Ant() {
  set_anim("attack", false);
  set_anim("walk", false);
}

hv::Routine Partner::Waitforfire() {
  co_await hv::wait_seconds(k_cooldown);
  Fire_Rate = true;
}

void Partner::set_anim(std::string_view parameter, bool value) { companions::set_anim(Anim, parameter, value); }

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
