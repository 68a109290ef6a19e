#pragma once
// A world with physics and helpers that build the usual pieces in a line each.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/joint.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/register.hpp"
#include "engine/physics/rigidbody.hpp"

namespace hv::test {

struct PhysicsScene {
  PhysicsScene() { register_physics_types(); }

  World world;
  PhysicsWorld physics{world};  // declared after the world: it goes first

  GameObject& spawn(std::string_view name, Vec3 position = Vec3{0.0f}, Transform* parent = nullptr) {
    GameObject& object = world.create_object(name, parent);
    object.transform().set_position(position);
    return object;
  }
  GameObject& box(std::string_view name, Vec3 position, Vec3 size = Vec3{1.0f}, bool trigger = false) {
    GameObject& object = spawn(name, position);
    auto& c = object.add_component<BoxCollider>();
    c.set_size(size);
    c.set_trigger(trigger);
    return object;
  }
  /// A 40 x 1 x 40 slab whose top is at y = 0.
  GameObject& ground() { return box("Ground", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f}); }
  /// A 1 kg unit box with a body.
  Rigidbody& body_box(std::string_view name, Vec3 position, Vec3 size = Vec3{1.0f}) {
    GameObject& object = box(name, position, size);
    return object.add_component<Rigidbody>();
  }

  /// Frames of exactly one fixed step (0.02 s) each.
  void fixed_steps(int n) {
    for (int i = 0; i < n; ++i) world.step(0.02f);
  }

  bool ray(Vec3 origin, Vec3 direction, RaycastHit& hit, float distance = 100.0f, int mask = k_default_raycast_layers,
           QueryTriggers triggers = QueryTriggers::collide) {
    return physics.raycast(origin, direction, distance, hit, mask, triggers);
  }
  /// Name of what a ray hits, or "" for nothing.
  std::string ray_name(Vec3 origin, Vec3 direction, float distance = 100.0f, int mask = k_default_raycast_layers,
                       QueryTriggers triggers = QueryTriggers::collide) {
    RaycastHit hit;
    return ray(origin, direction, hit, distance, mask, triggers) ? hit.object->name() : std::string();
  }
};

/// Records the trigger hooks it gets, as "enter Other" lines.
class TriggerLog : public Behaviour {
public:
  void on_trigger_enter(Collider& other) override { lines.push_back("enter " + other.game_object().name()); }
  void on_trigger_stay(Collider& other) override { lines.push_back("stay " + other.game_object().name()); }
  void on_trigger_exit(Collider& other) override { lines.push_back("exit " + other.game_object().name()); }

  int count(std::string_view line) const {
    int n = 0;
    for (const auto& l : lines) n += l == line ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

}  // namespace hv::test
