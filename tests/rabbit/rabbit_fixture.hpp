#pragma once
// A world with physics, input, animation and recorded sound, and the pieces the rabbit's tests
// build in a line each: ground, food, fill images, enemies, and the player's rabbit wired the way
// scene 1 wires it (capsule and foot collider, head rays, carry slot, bars, sounds).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "actors/damage_manager.hpp"
#include "companions/register.hpp"
#include "enemies/register.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/anim/register.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/audio/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/joint.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/register.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/register.hpp"
#include "levelflow/register.hpp"
#include "rabbit/player_scr.hpp"
#include "rabbit/register.hpp"
#include "rabbit/third_person_character.hpp"
#include "rabbit/third_person_user_control.hpp"
#include "support/source_dir.hpp"

namespace rabbit_test {

using test_support::source_dir;

inline void register_everything() {
  hv::register_physics_types();
  hv::register_anim_types();
  hv::register_audio_types();
  hv::register_ui_types();
  register_levelflow_types();
  register_rabbit_types();
  register_companions_types();
  register_enemies_types();
}

/// The player's rabbit as scene 1 builds it, with handles to its parts.
struct Rabbit {
  hv::GameObject* object = nullptr;
  player_scr* scr = nullptr;
  ThirdPersonCharacter* character = nullptr;
  ThirdPersonUserControl* control = nullptr;
  hv::Rigidbody* body = nullptr;
  hv::CapsuleCollider* capsule = nullptr;
  hv::Animator* animator = nullptr;
  hv::Image* health_bar = nullptr;
  hv::Image* power_bar = nullptr;
  hv::GameObject* reach = nullptr;  // the one reach ray
  hv::GameObject* bite_left = nullptr;
  hv::GameObject* bite_right = nullptr;
  hv::GameObject* slot = nullptr;
  hv::GameObject* eat_btn = nullptr;
  hv::GameObject* pick_btn = nullptr;
  hv::GameObject* drop_btn = nullptr;
  hv::AudioSource* eating_sound = nullptr;
};

class RabbitWorld : public ::testing::Test {
protected:
  RabbitWorld() {
    register_everything();
    hv::set_log_to_stderr(false);
  }
  ~RabbitWorld() override { hv::set_log_to_stderr(true); }

  hv::LogCapture log;
  hv::World world;
  // Declared after the world: they go first.
  hv::PhysicsWorld physics{world};
  hv::Input input{world};
  hv::AnimationSystem animation{world};
  hv::RecordingAudioBackend audio_backend;
  hv::AudioSystem audio{world, audio_backend};

  /// Frames of exactly one physics step (0.02 s) each.
  void fixed_steps(int n) {
    for (int i = 0; i < n; ++i) world.step(0.02f);
  }

  hv::GameObject& spawn(std::string_view name, hv::Vec3 position = hv::Vec3(0.0f), hv::GameObject* parent = nullptr) {
    hv::GameObject& o = world.create_object(name, parent != nullptr ? &parent->transform() : nullptr);
    o.transform().set_position(position);
    return o;
  }

  hv::BoxCollider& box_collider(hv::GameObject& o, hv::Vec3 size, bool trigger = false) {
    auto& c = o.add_component<hv::BoxCollider>();
    c.set_size(size);
    c.set_trigger(trigger);
    return c;
  }

  /// A 40 x 1 x 40 static slab whose top is at y = 0.
  hv::GameObject& ground() {
    hv::GameObject& g = spawn("Ground", {0.0f, -0.5f, 0.0f});
    box_collider(g, {40.0f, 1.0f, 40.0f});
    return g;
  }

  hv::Image& image(std::string_view name, float fill) {
    auto& i = spawn(name).add_component<hv::Image>();
    i.type = hv::ImageType::filled;
    i.set_fill_amount(fill);
    return i;
  }

  /// A food item as the scene authors it: solid box first, trigger sphere second, a rigid body.
  /// `floating` food stays where it is put (no gravity), so a test can hold it against the rabbit.
  hv::GameObject& food(std::string_view tag, hv::Vec3 position, float scale = 1.0f, bool floating = false) {
    hv::GameObject& f = spawn(tag, position);
    f.set_tag(tag);
    f.transform().set_local_scale(hv::Vec3(scale));
    box_collider(f, hv::Vec3(0.3f));
    auto& trigger = f.add_component<hv::SphereCollider>();
    trigger.set_radius(0.5f);
    trigger.set_trigger(true);
    auto& body = f.add_component<hv::Rigidbody>();
    body.mass = 0.2f;
    body.use_gravity = !floating;
    return f;
  }

  hv::AnimatorController& controller() {
    if (auto* existing = world.find_asset<hv::AnimatorController>("PlayerRabbit")) return *existing;
    auto made = std::make_unique<hv::AnimatorController>();
    std::string error;
    EXPECT_TRUE((error = hv::load_animator_controller(source_dir() / "scenes/controllers/player_rabbit.controller.json", *made).text()).empty())
        << error;
    made->set_name("PlayerRabbit");
    return static_cast<hv::AnimatorController&>(world.add_asset(std::move(made)));
  }

  /// The rabbit standing at `position` facing +z: capsule 1 tall (radius 0.3) and a foot sphere,
  /// a reach ray and two bite rays from inside the capsule, the carry slot in front of the mouth.
  Rabbit rabbit(hv::Vec3 position = hv::Vec3(0.0f), float health = 100.0f, float fill = 1.0f) {
    Rabbit r;
    hv::GameObject& o = spawn("Rabbit", position);
    o.set_tag("Player");
    r.object = &o;
    // The walking sound comes first among the object's sources: the character takes the first.
    auto& steps = o.add_component<hv::AudioSource>();
    steps.clip = "step";
    steps.loop = true;
    r.body = &o.add_component<hv::Rigidbody>();
    r.body->mass = 2.0f;
    r.capsule = &o.add_component<hv::CapsuleCollider>();
    r.capsule->set_radius(0.3f);
    r.capsule->set_height(1.0f);
    r.capsule->set_center({0.0f, 0.5f, 0.0f});
    auto& foot = o.add_component<hv::SphereCollider>();
    foot.set_radius(0.15f);
    foot.set_center({0.0f, 0.15f, 0.0f});
    r.animator = &o.add_component<hv::Animator>();
    r.animator->controller = &controller();

    r.reach = &spawn("Reach", position + hv::Vec3(0.0f, 0.25f, 0.2f), &o);
    r.bite_left = &spawn("BiteLeft", position + hv::Vec3(-0.05f, 0.25f, 0.2f), &o);
    r.bite_right = &spawn("BiteRight", position + hv::Vec3(0.05f, 0.25f, 0.2f), &o);
    r.slot = &spawn("Slot", position + hv::Vec3(0.0f, 0.25f, 0.35f), &o);
    hv::GameObject& sounds = spawn("Sounds", position, &o);
    auto& one_shots = sounds.add_component<hv::AudioSource>();
    one_shots.play_on_awake = false;
    hv::GameObject& chewing = spawn("Chewing", position, &o);
    r.eating_sound = &chewing.add_component<hv::AudioSource>();
    r.eating_sound->clip = "eat";
    r.eating_sound->loop = true;

    r.health_bar = &image("HealthBar", fill);
    r.power_bar = &image("PowerBar", 0.5f);
    r.eat_btn = &spawn("EatButton");
    r.pick_btn = &spawn("PickButton");
    r.drop_btn = &spawn("DropButton");

    r.character = &o.add_component<ThirdPersonCharacter>();
    r.character->m_GroundCheckDistance = 0.3f;
    r.character->rabit = r.animator;
    r.character->power_bar = r.power_bar;
    r.control = &o.add_component<ThirdPersonUserControl>();

    r.scr = &o.add_component<player_scr>();
    r.scr->slot = r.slot;
    r.scr->raycast = {r.reach};
    r.scr->Rays = {r.bite_left, r.bite_right};
    r.scr->healthbar = r.health_bar;
    r.scr->health = health;
    r.scr->maxhealth = 100.0f;
    r.scr->anim = r.animator;
    r.scr->Eat_btn = r.eat_btn;
    r.scr->pick_btn = r.pick_btn;
    r.scr->Drop_btn = r.drop_btn;
    r.scr->btn_sound = &one_shots;
    r.scr->EATING = r.eating_sound;
    return r;
  }

  /// A fighter in front of the rabbit's bite rays: tagged, a box collider, and its behaviour.
  template <class Behaviour>
  Behaviour& fighter(std::string_view tag, hv::Vec3 position) {
    hv::GameObject& f = spawn(tag, position);
    f.set_tag(tag);
    box_collider(f, {1.0f, 1.0f, 0.4f});
    return f.add_component<Behaviour>();
  }
};

}  // namespace rabbit_test
