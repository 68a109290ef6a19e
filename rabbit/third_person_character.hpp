#pragma once
// The rabbit's character controller: turns a world-space move direction into turning, jumping,
// crouching and animation parameters, once per physics step. Distance travelled comes from the
// animation's root motion, scaled by m_MoveSpeedMultiplier (0.7 walking, 1.3 running).
//
// Walk/run on a power bar: while steered on the ground, running drains the bar by k_run_drain per
// physics step and walking refills it by k_walk_refill; a run request finding the bar at
// k_run_cutoff or below (single precision) is cancelled outright, so run must be pressed again.
// Standing still or airborne leaves the bar alone.
//
// The object carries a rigid body (rotation frozen: it turns only here), a capsule collider, the
// locomotion animation controller and, first among its audio sources, the walking sound.

#include "engine/anim/animator.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/ui/image.hpp"

class ThirdPersonCharacter final : public hv::Behaviour {
public:
  float m_MovingTurnSpeed = 360.0f;     ///< Degrees per second per unit of turn at full forward amount.
  float m_StationaryTurnSpeed = 180.0f;  ///< The same when not moving forward.
  float m_JumpPower = 12.0f;            ///< Upward speed at take-off, units per second.
  float m_GravityMultiplier = 2.0f;     ///< Gravity factor while airborne [Limits: 1..4].
  float m_RunCycleLegOffset = 0.2f;     ///< Run-cycle phase offset for "JumpLeg".
  float m_MoveSpeedMultiplier = 1.0f;   ///< Root-motion speed factor; rewritten while steered.
  float m_AnimSpeedMultiplier = 1.0f;   ///< Animation playback speed while steered on the ground.
  float m_GroundCheckDistance = 0.1f;   ///< Current length of the ground probe, units.

  bool Walk = false;  ///< Walk mode: the walk animation and the walking sound.
  bool Run = false;   ///< Run mode: set by the run control, cleared when power is low.
  hv::Ref<hv::Animator> rabit;   ///< Receives the bools "Walk" and "Run".
  hv::Ref<hv::Image> power_bar;  ///< The power bar (fill 0..1).

  static constexpr float k_Half = 0.5f;
  /// Power per physics step while running (drain) and walking (refill); the run cut-off (single precision).
  static constexpr float k_run_drain = 0.002f;
  static constexpr float k_walk_refill = 0.003f;
  static constexpr float k_run_cutoff = 0.12f;
  static constexpr float k_walk_speed = 0.7f;
  static constexpr float k_run_speed = 1.3f;
  /// Damping time of "Forward" and "Turn", seconds.
  static constexpr float k_parameter_damping = 0.1f;
  /// Ground probe while rising, and right after take-off, units.
  static constexpr float k_rising_probe = 0.01f;
  static constexpr float k_takeoff_probe = 0.1f;
  /// Upward speed above which an airborne rabbit counts as rising and keeps the short probe, units/s;
  /// at or below it (the top of a jump, a landed rabbit at rest) the scene's probe is used.
  static constexpr float k_clearly_rising_speed = 0.5f;

  void start() override;
  /// Shows the walk/run mode on `rabit` and the walking sound.
  void update() override;
  void on_animator_move() override;

  /// One locomotion step (called by the user control once per physics step): `move` in world space
  /// (longer than 1 is normalised), crouch held, jump requested.
  void Move(hv::Vec3 move, bool crouch, bool jump);
  void Run_on() { Run = true; }
  void Run_off() { Run = false; }

  // Read by tests and the runner.
  bool grounded() const { return m_IsGrounded; }
  bool crouching() const { return m_Crouching; }
  float turn_amount() const { return m_TurnAmount; }
  float forward_amount() const { return m_ForwardAmount; }

  static void describe(hv::Describer<ThirdPersonCharacter>& d);

private:
  void CheckGroundStatus();
  void ApplyExtraTurnRotation();
  void HandleGroundedMovement(bool crouch, bool jump);
  void HandleAirborneMovement();
  void ScaleCapsuleForCrouching(bool crouch);
  void PreventStandingInLowHeadroom();
  void UpdateAnimator(hv::Vec3 move);
  // The upward sphere cast of the crouch checks: whether something is over the rabbit's head.
  bool headroom_blocked() const;
  void set_root_motion(bool on);

  hv::Ref<hv::Rigidbody> m_Rigidbody;
  hv::Ref<hv::Animator> m_Animator;
  bool m_IsGrounded = false;
  float m_OrigGroundCheckDistance = 0.0f;
  float m_TurnAmount = 0.0f;
  float m_ForwardAmount = 0.0f;
  hv::Vec3 m_GroundNormal = hv::k_up;
  float m_CapsuleHeight = 0.0f;
  hv::Vec3 m_CapsuleCenter{0.0f};
  hv::Ref<hv::CapsuleCollider> m_Capsule;
  bool m_Crouching = false;
  hv::Ref<hv::AudioSource> walking;
};
