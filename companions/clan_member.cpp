#include "companions/clan_member.hpp"

#include "companions/follower_steps.hpp"
#include "companions/health_fields.hpp"
#include "engine/core/world.hpp"
#include "rabbit/health.hpp"
#include "rabbit/turning.hpp"

void Clan_Member::start() {
  if (auto* agent = game_object().get_component<hv::NavMeshAgent>()) Agent = agent;
  // A scene may wire the controller of a model child instead; the follower's own wins.
  if (auto* animator = game_object().get_component<hv::Animator>()) Anim = animator;
  Player = world().find_with_tag("Player");
}

void Clan_Member::update() {
  // The rays sweep every frame, engaged or not, so a new scan looks somewhere new.
  for (const hv::Ref<hv::GameObject>& ray : Ray_rotater)
    if (hv::GameObject* r = ray.get()) companions::sweep(*r, k_sweep_degrees);
  if (!attack_enemy && !Ray_rotater.empty()) scan();

  if (health::at_or_below_double(health::fill_of(Phealthbar.get()), k_death_fill)) {
    companions::die(game_object());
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

  if (!attack_enemy && IsWith_Player) {
    companions::set_stopped(Agent, false);
    companions::show(Canvas, true);
    if (hv::GameObject* player = Player.get()) {
      Distance = companions::distance(transform(), *player);
      companions::set_speed(Agent, Distance > k_far_distance ? k_fast_speed : k_slow_speed);
      if (Distance >= k_follow_distance)
        Follow_Player();
      else
        Idle_Ant();
    }
  }
  if (!attack_enemy && !IsWith_Player) {
    Idle_Ant();
    companions::set_stopped(Agent, true);
  }
}

void Clan_Member::scan() {
  hv::PhysicsWorld* physics = companions::physics_of(world());
  if (physics == nullptr) return;
  for (const hv::Ref<hv::GameObject>& ray_object : Ray_rotater) {
    hv::GameObject* ray = ray_object.get();
    if (ray == nullptr) continue;
    hv::GameObject* hit = companions::cast(*physics, *ray, distance_for_enemy, Ray_Hit);
    if (hit == nullptr || !(hit->compare_tag("Scorpion") || hit->compare_tag("Viper"))) continue;
    // A held target, even one out of reach, is not swapped for a new foe.
    if (enemy.is_null()) {
      enemy = hit;
      attack_enemy = true;
    }
  }
}

void Clan_Member::Power(float damage) { health::apply_damage(Health, Maxhealth, Phealthbar.get(), damage, game_object()); }

void Clan_Member::Attack_() {
  if (hv::GameObject* target = enemy.get())
    turning::turn_towards(transform(), target->transform().position(), k_turn_rate, world().time().delta_time());
  set_anim("attack", true);
  set_anim("walk", false);
  // The attack is the animation alone; the cooldown only paces it.
  if (Fire_Rate) {
    world().start_routine(*this, Waitforfire());
    Fire_Rate = false;
  }
}

void Clan_Member::Follow_Player() {
  set_anim("walk", true);
  set_anim("attack", false);
  if (hv::GameObject* player = Player.get()) companions::go_to(Agent, player->transform().position());
}

void Clan_Member::Idle_Ant() {
  set_anim("attack", false);
  set_anim("walk", false);
}

hv::Routine Clan_Member::Waitforfire() {
  co_await hv::wait_seconds(k_cooldown);
  Fire_Rate = true;
}

void Clan_Member::with_player(bool anim) { IsWith_Player = anim; }

void Clan_Member::set_anim(std::string_view parameter, bool value) { companions::set_anim(Anim, parameter, value); }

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
