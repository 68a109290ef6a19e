#pragma once
// A world with physics, navigation over a 40 x 40 ground (top at y = 0) and animation, and the
// pieces the followers' tests build in a line each: a follower wired as the gameplay scene wires it
// (agent, controller, health bar, canvas, ragdoll, scan rays), the player, foes and the screens.
//
// Foes carry their behaviour disabled: it still takes damage and shows its bar, but its own conduct
// (hunting, biting, dying) stays out of the followers' tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "actors/damage_manager.hpp"
#include "companions/clan_member.hpp"
#include "companions/escort_partner.hpp"
#include "companions/partner.hpp"
#include "companions/register.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/register.hpp"
#include "enemies/scorpion.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/anim/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_geometry.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/nav/nav_system.hpp"
#include "engine/nav/register.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/register.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/register.hpp"
#include "levelflow/play_code.hpp"
#include "levelflow/register.hpp"
#include "rabbit/register.hpp"

namespace follower_test {

/// Height of the scan rays and of the foes' centres above the ground.
inline constexpr float k_ray_height = 0.5f;

/// A follower and the parts the tests look at.
template <class F>
struct Follower {
  hv::GameObject* object = nullptr;
  F* follower = nullptr;
  hv::NavMeshAgent* agent = nullptr;
  hv::Animator* animator = nullptr;
  hv::Image* bar = nullptr;
  hv::GameObject* canvas = nullptr;

  bool anim(std::string_view parameter) const { return animator->get_bool(parameter); }
  hv::Vec3 position() const { return object->transform().position(); }
};

class FollowerWorld : public ::testing::Test {
protected:
  FollowerWorld() {
    hv::register_physics_types();
    hv::register_nav_types();
    hv::register_anim_types();
    hv::register_ui_types();
    register_levelflow_types();
    register_rabbit_types();
    register_companions_types();
    register_enemies_types();
    hv::set_log_to_stderr(false);

    // The ragdoll template, as a scene load makes it.
    world.begin_staging();
    hv::GameObject& ragdoll = world.create_object("FollowerRagdoll");
    world.make_template(ragdoll);
    world.commit_staging(1, "followers");

    // After the load: a scene change drops the mesh of the scene before.
    hv::NavGeometry ground;
    ground.add_box({0.0f, -0.5f, 0.0f}, {20.0f, 0.5f, 20.0f});
    std::string error;
    EXPECT_TRUE((error = nav.build(ground, hv::NavMeshSettings{}).text()).empty()) << error;

    auto made = std::make_unique<hv::AnimatorController>();
    made->set_name("Follower");
    for (const char* name : {"idle", "walk", "run", "attack", "down"}) {
      hv::AnimatorParameter p;
      p.name = name;
      p.type = hv::AnimatorParameterType::boolean;
      made->parameters.push_back(p);
    }
    hv::AnimatorLayer base;
    base.name = "Base";
    hv::AnimatorState idle;
    idle.name = "Idle";
    idle.loop = true;
    base.states.push_back(idle);
    made->layers.push_back(base);
    controller = static_cast<hv::AnimatorController*>(&world.add_asset(std::move(made)));
  }
  ~FollowerWorld() override { hv::set_log_to_stderr(true); }

  hv::LogCapture log;
  hv::World world;
  // Declared after the world: they go first. Agents move before animators, as in the game.
  hv::PhysicsWorld physics{world};
  hv::NavSystem nav{world};
  hv::AnimationSystem animation{world};
  hv::AnimatorController* controller = nullptr;

  hv::GameObject& spawn(std::string_view name, hv::Vec3 position = hv::Vec3(0.0f), hv::GameObject* parent = nullptr) {
    hv::GameObject& o = world.create_object(name, parent != nullptr ? &parent->transform() : nullptr);
    o.transform().set_position(position);
    return o;
  }

  /// A follower standing at `position` facing +z with a full bar of 100 health points and scan rays
  /// 8 long; no rays yet (add_ray), not with the player.
  template <class F>
  Follower<F> follower(hv::Vec3 position = hv::Vec3(0.0f)) {
    Follower<F> f;
    hv::GameObject& o = spawn("Follower", position);
    o.set_tag("Clan_Member");
    f.object = &o;
    f.agent = &o.add_component<hv::NavMeshAgent>();
    f.animator = &o.add_component<hv::Animator>();
    f.animator->controller = controller;
    auto& death = o.add_component<DamageManager>();
    death.deadbody.emplace_back(world.find_template("FollowerRagdoll"));
    f.canvas = &spawn("FollowerCanvas", position + hv::Vec3(0.0f, 1.5f, 0.0f), &o);
    f.bar = &image("FollowerBar", 1.0f);

    f.follower = &o.add_component<F>();
    f.follower->Phealthbar = f.bar;
    f.follower->Health = 100.0f;
    f.follower->Maxhealth = 100.0f;
    f.follower->Canvas = f.canvas;
    f.follower->distance_for_enemy = 8.0f;
    return f;
  }

  /// A scan ray of `f` at ray height, turned `yaw` degrees about up from the follower's forward.
  template <class F>
  hv::GameObject& add_ray(Follower<F>& f, float yaw_degrees) {
    hv::GameObject& ray = spawn("Ray", f.position() + hv::Vec3(0.0f, k_ray_height, 0.0f), f.object);
    ray.transform().set_local_rotation(hv::angle_axis(yaw_degrees, hv::k_up));
    f.follower->Ray_rotater.emplace_back(&ray);
    return ray;
  }

  hv::Image& image(std::string_view name, float fill) {
    auto& i = spawn(name).add_component<hv::Image>();
    i.type = hv::ImageType::filled;
    i.set_fill_amount(fill);
    return i;
  }

  /// A tagged 1 x 1 x 1 box standing on the ground at `position`.
  hv::GameObject& target(std::string_view tag, hv::Vec3 position) {
    hv::GameObject& o = spawn(tag, position);
    o.set_tag(tag);
    auto& box = o.add_component<hv::BoxCollider>();
    box.set_center({0.0f, k_ray_height, 0.0f});
    return o;
  }

  /// A snake of `health` of 100 points; its own conduct is off.
  kitten_enemy& snake(hv::Vec3 position, float health = 100.0f) {
    hv::GameObject& o = target("Snake", position);
    auto& s = o.add_component<kitten_enemy>();
    s.set_enabled(false);
    s.healthbar = &image("SnakeBar", health / 100.0f);
    s.health = health;
    s.maxhealth = 100.0f;
    o.add_component<DamageManager>().deadbody.emplace_back(world.find_template("FollowerRagdoll"));
    return s;
  }

  /// A melee enemy of `health` of 100 points; its own conduct is off.
  Enemy& melee(hv::Vec3 position, float health = 100.0f) {
    hv::GameObject& o = target("enemy", position);
    auto& e = o.add_component<Enemy>();
    e.set_enabled(false);
    e.health_bar = &image("EnemyBar", health / 100.0f);
    e.health = health;
    o.add_component<DamageManager>().deadbody.emplace_back(world.find_template("FollowerRagdoll"));
    return e;
  }

  hv::GameObject& player(hv::Vec3 position) {
    hv::GameObject& p = spawn("Rabbit", position);
    p.set_tag("Player");
    return p;
  }

  /// The in-level screens; once started they show the objective message (5).
  Play_code& screens() { return spawn("Screens").add_component<Play_code>(); }

  /// Number of ragdoll copies in the scene.
  int ragdolls() const {
    int n = 0;
    for (const hv::GameObject* o : world.objects())
      if (o->name() == "FollowerRagdoll" && o->active_in_hierarchy()) ++n;
    return n;
  }
};

}  // namespace follower_test
