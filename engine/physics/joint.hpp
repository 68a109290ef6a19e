#pragma once
// Joints hold this object's rigid body to another body (or to a fixed point in the world), as ragdoll
// bones are held together. The joint is built at the first physics step after it is enabled, from the
// poses the bodies have then (a ragdoll copy posed right after it is created keeps that pose); its
// settings are read at that moment. Bodies joined together do not collide with each other.

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/physics/physics_world.hpp"

namespace hv {

class Rigidbody;

class Joint : public Component {
public:
  ~Joint() override;

  /// The other body; null holds this body to the anchor's world position.
  Ref<Rigidbody> connected_body;
  /// Pivot in this object's local space.
  Vec3 anchor{0.0f};
  /// Main axis in this object's local space (the hinge axis, or the twist axis of a cone-twist joint).
  Vec3 axis{1.0f, 0.0f, 0.0f};

  /// Whether the joint currently holds its bodies (false until the first step after it is enabled).
  bool active() const;

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<Joint>& d) {
    d.field("connected_body", &Joint::connected_body);
    d.field("anchor", &Joint::anchor);
    d.field("axis", &Joint::axis);
  }

protected:
  Joint() = default;

private:
  friend struct PhysicsWorld::Impl;

  void leave();

  detail::PhysicsLink m_link;
};

/// Turns about `axis` only, optionally between two angles.
class HingeJoint final : public Joint {
public:
  bool use_limits = false;
  /// Degrees about the axis, relative to the pose at creation [Limits: -180..180, min_angle <= max_angle].
  float min_angle = 0.0f;
  float max_angle = 0.0f;

  static void describe(Describer<HingeJoint>& d) {
    d.inherit<Joint>();
    d.field("use_limits", &HingeJoint::use_limits);
    d.field("min_angle", &HingeJoint::min_angle).range(-180, 180);
    d.field("max_angle", &HingeJoint::max_angle).range(-180, 180);
  }
};

/// A ball joint whose twist axis may swing within a cone and twist within a range: a ragdoll's shoulder or hip.
class ConeTwistJoint final : public Joint {
public:
  /// Second axis in this object's local space; the first swing limit turns about it.
  Vec3 swing_axis{0.0f, 1.0f, 0.0f};
  /// Degrees the twist axis may swing about swing_axis [Limits: 0..180].
  float swing_span1 = 45.0f;
  /// Degrees it may swing about the third axis (axis × swing_axis) [Limits: 0..180].
  float swing_span2 = 45.0f;
  /// Degrees it may twist about itself, either way [Limits: 0..180].
  float twist_span = 45.0f;

  static void describe(Describer<ConeTwistJoint>& d) {
    d.inherit<Joint>();
    d.field("swing_axis", &ConeTwistJoint::swing_axis);
    d.field("swing_span1", &ConeTwistJoint::swing_span1).range(0, 180);
    d.field("swing_span2", &ConeTwistJoint::swing_span2).range(0, 180);
    d.field("twist_span", &ConeTwistJoint::twist_span).range(0, 180);
  }
};

}  // namespace hv
