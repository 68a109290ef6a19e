#pragma once
// Camera rigs: small behaviours that keep a camera (or any object) on a target. All but
// CameraLookAt run after the frame's updates, so they see where the target ended up this frame.
// A rig without a target does nothing; the first frame without one logs a warning.

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

/// Keeps its start offset from the target in world space; never turns.
class CameraFollow final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> target;

  void start() override;
  void late_update() override;

  static void describe(hv::Describer<CameraFollow>& d);

private:
  hv::Vec3 offset{0.0f};  // own position minus the target's, at start
  bool m_warned = false;
};

/// Faces the target every frame, in the ordinary update.
class CameraLookAt final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> target;

  void update() override;

  static void describe(hv::Describer<CameraLookAt>& d);

private:
  bool m_warned = false;
};

/// Faces the target after the frame's updates.
class LookAtCamera final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> target;

  void late_update() override;

  static void describe(hv::Describer<LookAtCamera>& d);

private:
  bool m_warned = false;
};

/// Swings behind the target's heading: each frame it closes `damping` of the yaw gap (the shorter
/// way round), keeps its start offset turned by that yaw and faces the target.
class FollowCamera final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> target;
  float damping = 1.0f;  ///< Fraction of the yaw gap closed per frame, not per second. [Limits: 0..1]

  void start() override;
  void late_update() override;

  static void describe(hv::Describer<FollowCamera>& d);

private:
  hv::Vec3 offset{0.0f};  // target position minus own position, at start
  bool m_warned = false;
};

/// Orbits the target at a fixed pitch of -30 degrees; the horizontal look axis ("Mouse X") turns the
/// target itself by `rotateSpeed` degrees per unit per frame.
class MouseAimCamera final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> target;
  float rotateSpeed = 2.0f;  ///< Degrees of target turn per unit of the look axis per frame.

  void start() override;
  void late_update() override;

  static void describe(hv::Describer<MouseAimCamera>& d);

private:
  hv::Vec3 offset{0.0f};  // target position minus own position, at start
  bool m_warned = false;
  bool m_warned_input = false;
};
