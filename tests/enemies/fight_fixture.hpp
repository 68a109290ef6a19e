#pragma once
// The rabbit's world (physics, animation, sound) with navigation over its ground, a screen
// controller, a ragdoll template, and builders for the fighters: the melee enemy, the kitten, the
// snake, the scorpion and the companions they hurt. Companions' own behaviours are switched off so
// that only the enemy under test acts; their damage operations still work.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "companions/clan_member.hpp"
#include "companions/partner.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/scorpion.hpp"
#include "engine/anim/animation.hpp"
#include "engine/nav/nav_geometry.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/nav/nav_settings.hpp"
#include "engine/nav/nav_system.hpp"
#include "levelflow/play_code.hpp"
#include "rabbit/rabbit_fixture.hpp"

namespace fight_test {

using hv::Vec3;

/// A fighter's parts.
template <class B>
struct Fighter {
  hv::GameObject* object = nullptr;
  B* scr = nullptr;
  hv::NavMeshAgent* agent = nullptr;
  hv::Rigidbody* body = nullptr;
  hv::Animator* animator = nullptr;   // melee enemy and kitten
  hv::Animation* clips = nullptr;     // snake and scorpion
  hv::Image* bar = nullptr;
  hv::GameObject* canvas = nullptr;   // snake and scorpion
  hv::GameObject* point = nullptr;    // snake and scorpion
  std::vector<hv::GameObject*> scanners;
};

struct Options {
  bool agent = true;
  /// Yaw of each scanner before its first turn, degrees (0 faces the fighter's forward, +z).
  std::vector<float> scanner_yaws;
};

inline constexpr float k_strike_clip_length = 1.0f;

class FightWorld : public rabbit_test::RabbitWorld {
protected:
  hv::NavSystem nav{world};

  void SetUp() override {
    world.begin_staging();
    ground();
    hv::GameObject& t = spawn("Ragdoll");
    t.set_layer(hv::k_ignore_raycast_layer);  // a fresh body must not shield what stands behind it
    box_collider(t, Vec3(0.5f));
    t.add_component<hv::Rigidbody>();
    world.make_template(t);
    screens = &spawn("Screens").add_component<Play_code>();
    world.commit_staging(1, "fight");
    // The ground's walkable top, built once the scene is in (a scene change drops the old mesh).
    hv::NavGeometry flat;
    flat.add_box({0.0f, -0.5f, 0.0f}, {20.0f, 0.5f, 20.0f});
    std::string error;
    ASSERT_TRUE((error = nav.build(flat, hv::NavMeshSettings{}).text()).empty()) << error;
    world.step(0.02f);  // the screens start (on the objective message)
  }

  /// The number of live ragdoll copies.
  int ragdolls() const {
    int n = 0;
    for (hv::GameObject* o : world.objects())
      n += o->alive() && o->name() == "Ragdoll" && o->transform().parent() == nullptr ? 1 : 0;
    return n;
  }

  DamageManager& with_ragdoll(hv::GameObject& o) {
    auto& d = o.add_component<DamageManager>();
    d.deadbody.emplace_back(world.find_template("Ragdoll"));
    return d;
  }

  /// A bare object tagged "Player": a rabbit that only stands somewhere.
  hv::GameObject& marker_rabbit(Vec3 position) {
    hv::GameObject& o = spawn("Rabbit", position);
    o.set_tag("Player");
    return o;
  }

  /// A follower tagged "Clan_Member" with its box and ragdoll; its own conduct switched off.
  template <class C>
  C& companion(Vec3 position, float health, float max_health = 100.0f) {
    hv::GameObject& o = spawn("Companion", position);
    o.set_tag("Clan_Member");
    auto& box = box_collider(o, {0.6f, 1.0f, 0.6f});
    box.set_center({0.0f, 0.5f, 0.0f});
    with_ragdoll(o);
    auto& c = o.add_component<C>();
    c.Health = health;
    c.Maxhealth = max_health;
    c.Phealthbar = &image("CompanionBar", health / max_health);
    c.set_enabled(false);
    return c;
  }

  hv::AnimatorController& fighter_controller() {
    if (auto* existing = world.find_asset<hv::AnimatorController>("Fighter")) return *existing;
    auto made = std::make_unique<hv::AnimatorController>();
    std::string error;
    const hv::Json file = {
        {"format", 1},
        {"name", "Fighter"},
        {"parameters", {{{"name", "walk"}, {"type", "bool"}}, {{"name", "attack"}, {"type", "bool"}}}},
        {"layers", {{{"name", "Base"}, {"states", {{{"name", "Idle"}}}}}}}};
    EXPECT_TRUE((error = hv::AnimatorController::from_json(file, *made).text()).empty()) << error;
    made->set_name("Fighter");
    return static_cast<hv::AnimatorController&>(world.add_asset(std::move(made)));
  }

  /// The body every fighter shares: tag, a 0.6 box on the ground, a rigid body, an agent, a
  /// ragdoll, and its scanners as children at the box's centre (inside it, so they never see it).
  template <class B>
  Fighter<B> body(std::string_view name, std::string_view tag, Vec3 position, const Options& options) {
    Fighter<B> f;
    hv::GameObject& o = spawn(name, position);
    o.set_tag(tag);
    f.object = &o;
    auto& box = box_collider(o, Vec3(0.6f));
    box.set_center({0.0f, 0.3f, 0.0f});
    f.body = &o.add_component<hv::Rigidbody>();
    f.body->use_gravity = false;
    f.body->is_kinematic = !options.agent;  // stands where it is put
    if (options.agent) {
      f.agent = &o.add_component<hv::NavMeshAgent>();
      f.agent->speed = 2.0f;
    }
    with_ragdoll(o);
    f.bar = &image("EnemyBar", 1.0f);
    for (float yaw : options.scanner_yaws) {
      hv::GameObject& s = spawn("Scanner", position + Vec3(0.0f, 0.3f, 0.0f), &o);
      s.transform().set_local_rotation(hv::angle_axis(yaw, hv::k_up));
      f.scanners.push_back(&s);
    }
    return f;
  }

  Fighter<Enemy> melee(Vec3 position, float attack_power, const Options& options = {}) {
    auto f = body<Enemy>("Ant", "enemy", position, options);
    f.animator = &f.object->add_component<hv::Animator>();
    f.animator->controller = &fighter_controller();
    f.scr = &f.object->add_component<Enemy>();
    f.scr->health_bar = f.bar;
    f.scr->enemy = f.animator;
    f.scr->Attack_Power = attack_power;
    for (auto* s : f.scanners) f.scr->dog_raycast.emplace_back(s);
    return f;
  }

  Fighter<kitten> cat(Vec3 position, const Options& options = {}) {
    auto f = body<kitten>("Kitten", "Untagged", position, options);
    f.animator = &f.object->add_component<hv::Animator>();
    f.animator->controller = &fighter_controller();
    f.scr = &f.object->add_component<kitten>();
    f.scr->health_bar = f.bar;
    f.scr->enemy = f.animator;
    for (auto* s : f.scanners) f.scr->dog_raycast.emplace_back(s);
    return f;
  }

  /// A snake or scorpion: clips "idle", "run" and "strike" (k_strike_clip_length s), the canvas and
  /// the strike point as children, health 100 and the given reach and strike.
  template <class S>
  Fighter<S> striker(std::string_view name, std::string_view tag, Vec3 position, float reach, float attack_power,
                     const Options& options) {
    auto f = body<S>(name, tag, position, options);
    hv::GameObject& o = *f.object;
    f.clips = &o.add_component<hv::Animation>();
    f.clips->clips = {{"idle", 2.0f}, {"run", 0.8f}, {"strike", k_strike_clip_length}};
    f.canvas = &spawn("Canvas", position + Vec3(0.0f, 1.0f, 0.0f), f.object);
    f.point = &spawn("Point", position + Vec3(0.0f, 0.3f, 0.2f), f.object);
    f.scr = &o.add_component<S>();
    f.scr->healthbar = f.bar;
    f.scr->canvas = f.canvas;
    f.scr->point = f.point;
    f.scr->idleamin = "idle";
    f.scr->runanimation = "run";
    f.scr->attackanimation = "strike";
    f.scr->health = 100.0f;
    f.scr->attack_Enemy_dist = reach;
    f.scr->attack_power = attack_power;
    for (auto* s : f.scanners) f.scr->Ray_rotater.emplace_back(s);
    return f;
  }

  Fighter<kitten_enemy> snake(Vec3 position, float reach, float attack_power, const Options& options = {}) {
    return striker<kitten_enemy>("Snake", "Snake", position, reach, attack_power, options);
  }
  Fighter<Scorpion> scorpion(Vec3 position, float reach, float attack_power, const Options& options = {}) {
    return striker<Scorpion>("Scorpion", "Scorpion", position, reach, attack_power, options);
  }

  Play_code* screens = nullptr;
};

}  // namespace fight_test
