#pragma once
// A rigid body: moves its object under gravity, forces and contacts, with the colliders on its object and
// on child objects (down to the next body) as its shape. Its centre of mass is the volume-weighted centre
// of those colliders. A body with no enabled collider touches nothing and falls through everything.
//
// Settings are plain fields read before every physics step, so they may be changed at any time; the
// velocity and force calls act on the body at once (forces at the next step).

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/physics/physics_world.hpp"

namespace hv {

/// How add_force and add_torque read their vector.
enum class ForceMode {
  force,            ///< Newtons (N·m for torque), spread over the step.
  acceleration,     ///< Units per second squared (radians for torque), whatever the mass.
  impulse,          ///< N·s, applied at once at the step.
  velocity_change,  ///< Units per second (radians for torque), whatever the mass.
};

class Rigidbody final : public Component {
public:
  Rigidbody() = default;
  ~Rigidbody() override;

  float mass = 1.0f;           ///< Kilograms [Limits: > 0].
  float drag = 0.0f;           ///< Linear drag per second: v shrinks by 1 / (1 + drag·dt) each step [Limits: >= 0].
  float angular_drag = 0.05f;  ///< The same for the spin [Limits: >= 0].
  bool use_gravity = true;
  /// Moved only by its transform and move_position / move_rotation; pushes dynamic bodies, is never pushed.
  bool is_kinematic = false;
  // Freezing, about world axes: a frozen axis keeps its position (or rotation) whatever pushes it.
  bool freeze_position_x = false;
  bool freeze_position_y = false;
  bool freeze_position_z = false;
  bool freeze_rotation_x = false;
  bool freeze_rotation_y = false;
  bool freeze_rotation_z = false;

  /// Freezes (or frees) rotation about all three axes.
  void freeze_rotation(bool on) { freeze_rotation_x = freeze_rotation_y = freeze_rotation_z = on; }

  /// Linear velocity of the centre of mass, world units per second.
  Vec3 velocity() const;
  /// Sets the velocity at once (frozen axes stay still); ignored while kinematic. Set in the frame a body
  /// stops being kinematic, it is its velocity from the next step on.
  void set_velocity(Vec3 velocity);
  /// Spin about world axes, radians per second.
  Vec3 angular_velocity() const;
  void set_angular_velocity(Vec3 angular_velocity);

  /// Pushes the centre of mass; accumulates until the next step and is then cleared.
  /// Discarded on kinematic bodies and on bodies not in a physics world.
  void add_force(Vec3 force, ForceMode mode = ForceMode::force);
  /// Twists the body about world axes; accumulates like add_force.
  void add_torque(Vec3 torque, ForceMode mode = ForceMode::force);
  /// A force at a world point: add_force plus the torque it has about the centre of mass.
  void add_force_at_position(Vec3 force, Vec3 world_point, ForceMode mode = ForceMode::force);

  /// Whether the simulation has put the body to rest (it wakes when touched, pushed or moved).
  bool is_sleeping() const;
  void wake_up();

  /// Moves a kinematic body to a world pose during the next step, pushing what is in its way; the transform
  /// takes the pose after that step. On a dynamic body it is a teleport at the next step.
  void move_position(Vec3 world_position);
  void move_rotation(Quat world_rotation);

  /// Set by a navigation agent while it moves the object: the body is then treated as kinematic.
  void set_agent_driven(bool driven) { m_agent_driven = driven; }
  bool agent_driven() const { return m_agent_driven; }
  /// Kinematic by its own flag or because an agent drives it.
  bool treated_as_kinematic() const { return is_kinematic || m_agent_driven; }

  /// World position of the centre of mass.
  Vec3 world_center_of_mass() const;

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<Rigidbody>& d) {
    d.field("mass", &Rigidbody::mass).positive();
    d.field("drag", &Rigidbody::drag).at_least(0);
    d.field("angular_drag", &Rigidbody::angular_drag).at_least(0);
    d.field("use_gravity", &Rigidbody::use_gravity);
    d.field("is_kinematic", &Rigidbody::is_kinematic);
    d.field("freeze_position_x", &Rigidbody::freeze_position_x);
    d.field("freeze_position_y", &Rigidbody::freeze_position_y);
    d.field("freeze_position_z", &Rigidbody::freeze_position_z);
    d.field("freeze_rotation_x", &Rigidbody::freeze_rotation_x);
    d.field("freeze_rotation_y", &Rigidbody::freeze_rotation_y);
    d.field("freeze_rotation_z", &Rigidbody::freeze_rotation_z);
    d.property("velocity", &Rigidbody::velocity, &Rigidbody::set_velocity);
    d.property("angular_velocity", &Rigidbody::angular_velocity, &Rigidbody::set_angular_velocity);
    d.method("wake_up", &Rigidbody::wake_up);
  }

private:
  friend struct PhysicsWorld::Impl;

  void leave();

  detail::PhysicsLink m_link;
  // Kept while the body is out of the world (or still kinematic in Bullet), and handed over when it joins.
  Vec3 m_velocity{0.0f};
  Vec3 m_angular_velocity{0.0f};
  bool m_velocity_pending = false;
  // What add_force and add_torque gathered since the last step, by mode.
  Vec3 m_force{0.0f}, m_acceleration{0.0f}, m_impulse{0.0f}, m_velocity_change{0.0f};
  Vec3 m_torque{0.0f}, m_angular_acceleration{0.0f}, m_angular_impulse{0.0f}, m_angular_velocity_change{0.0f};
  bool m_has_forces = false;
  Vec3 m_move_position{0.0f};
  Quat m_move_rotation = k_identity;
  bool m_move_position_pending = false;
  bool m_move_rotation_pending = false;
  bool m_agent_driven = false;
};

}  // namespace hv
