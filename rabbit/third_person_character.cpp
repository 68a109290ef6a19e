/*
 * Each Move() call runs one locomotion step in a fixed order: it probes the ground, derives turn
 * and forward amounts, turns the object, handles jumping or falling, resizes the capsule and feeds
 * the animator. m_IsGrounded ties the steps together, as it selects the movement branch, allows
 * crouching and gates root motion. UpdateAnimator() sets m_MoveSpeedMultiplier, which
 * on_animator_move() uses to turn the animation's travel into body velocity. start() must run
 * first, because it collects the components and records the standing capsule and the original
 * probe length.
 */
#include "rabbit/third_person_character.hpp"

#include <cmath>

#include "actors/health.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics_world.hpp"

void ThirdPersonCharacter::start() {
  hv::GameObject& self = game_object();
  m_Animator = self.get_component<hv::Animator>();
  m_Rigidbody = self.get_component<hv::Rigidbody>();
  m_Capsule = self.get_component<hv::CapsuleCollider>();
  if (hv::CapsuleCollider* capsule = m_Capsule.get()) {
    m_CapsuleHeight = capsule->height();
    m_CapsuleCenter = capsule->center();
  }
  walking = self.get_component<hv::AudioSource>();
  if (hv::AudioSource* sound = walking.get()) sound->set_enabled(false);
  if (hv::Rigidbody* body = m_Rigidbody.get()) body->freeze_rotation(true);
  m_OrigGroundCheckDistance = m_GroundCheckDistance;
}

void ThirdPersonCharacter::update() {
  if (hv::Animator* a = rabit.get()) a->set_bool("Walk", Walk);
  if (hv::AudioSource* sound = walking.get()) sound->set_enabled(Walk);
  if (hv::Animator* a = rabit.get()) a->set_bool("Run", Run);
}

void ThirdPersonCharacter::Move(hv::Vec3 move, bool crouch, bool jump) {
  if (glm::length(move) > 1.0f) move = glm::normalize(move);
  move = transform().inverse_transform_direction(move);
  CheckGroundStatus();
  move = hv::project_on_plane(move, m_GroundNormal);
  // The angle is in radians from straight ahead: local (1, 0, 0) gives about 1.57, (0, 0, 1) gives
  // 0, and a zero vector also gives 0.
  m_TurnAmount = std::atan2(move.x, move.z);
  m_ForwardAmount = move.z;
  ApplyExtraTurnRotation();
  if (m_IsGrounded)
    HandleGroundedMovement(crouch, jump);
  else
    HandleAirborneMovement();
  ScaleCapsuleForCrouching(crouch);
  PreventStandingInLowHeadroom();
  UpdateAnimator(move);
}

void ThirdPersonCharacter::set_root_motion(bool on) {
  if (hv::Animator* a = m_Animator.get()) a->apply_root_motion = on;
}

void ThirdPersonCharacter::CheckGroundStatus() {
  hv::PhysicsWorld* physics = hv::PhysicsWorld::of(world());
  hv::RaycastHit hit;
  // The ray starts 0.1 above the feet, so a probe of 0.1 just reaches them while one of 0.01 stops
  // 0.09 short.
  const hv::Vec3 origin = transform().position() + hv::k_up * 0.1f;
  if (physics != nullptr && m_GroundCheckDistance > 0.0f &&
      physics->raycast(origin, hv::k_down, m_GroundCheckDistance, hit)) {
    m_GroundNormal = hit.normal;
    m_IsGrounded = true;
    set_root_motion(true);
  } else {
    m_IsGrounded = false;
    m_GroundNormal = hv::k_up;
    set_root_motion(false);
  }
}

void ThirdPersonCharacter::ApplyExtraTurnRotation() {
  // The blend is clamped: forward 0.5 gives 270 degrees per second per radian with the default
  // speeds, and negative forward stays at 180.
  const float turn_speed = hv::lerp_clamped(m_StationaryTurnSpeed, m_MovingTurnSpeed, m_ForwardAmount);
  transform().rotate(hv::k_up, m_TurnAmount * turn_speed * world().time().delta_time(), hv::Space::self);
}

void ThirdPersonCharacter::HandleGroundedMovement(bool crouch, bool jump) {
  if (!jump || crouch) return;
  hv::Animator* animator = m_Animator.get();
  if (animator == nullptr || animator->current_state_name(0) != "Grounded") return;
  if (hv::Rigidbody* body = m_Rigidbody.get()) {
    const hv::Vec3 v = body->velocity();
    body->set_velocity(hv::Vec3(v.x, m_JumpPower, v.z));
  }
  // Cleared at once so that the crouch and animator steps later in this Move() already treat the
  // rabbit as airborne.
  m_IsGrounded = false;
  set_root_motion(false);
  m_GroundCheckDistance = k_takeoff_probe;
}

void ThirdPersonCharacter::HandleAirborneMovement() {
  hv::Rigidbody* body = m_Rigidbody.get();
  if (body == nullptr) return;
  if (hv::PhysicsWorld* physics = hv::PhysicsWorld::of(world())) {
    const hv::Vec3 gravity = physics->gravity();
    // Adds only the excess over ordinary gravity: a multiplier of 2 adds gravity once more, 1 adds
    // nothing.
    body->add_force(gravity * m_GravityMultiplier - gravity);
  }
  // Only a clearly rising rabbit keeps the short probe: one that has landed rests at a vertical speed
  // of about zero, and a 0.01 probe from 0.1 above its feet could never find the ground again.
  m_GroundCheckDistance = body->velocity().y > k_clearly_rising_speed ? k_rising_probe : m_OrigGroundCheckDistance;
}

bool ThirdPersonCharacter::headroom_blocked() const {
  const hv::CapsuleCollider* capsule = m_Capsule.get();
  hv::PhysicsWorld* physics = hv::PhysicsWorld::of(world());
  if (capsule == nullptr || physics == nullptr) return false;
  const float radius = capsule->radius() * k_Half;
  // Uses the recorded standing height, not the halved one, so the answer is whether standing up
  // would fit. With height 1 and radius 0.4 the sphere has radius 0.2 and its centre travels from
  // 0.2 to 1.0 above the feet.
  const float length = m_CapsuleHeight - radius;
  if (!(radius > 0.0f) || !(length > 0.0f)) return false;
  hv::RaycastHit hit;
  return physics->spherecast(transform().position() + hv::k_up * radius, radius, hv::k_up, hit, length,
                             hv::k_all_layers, hv::QueryTriggers::ignore);
}

void ThirdPersonCharacter::ScaleCapsuleForCrouching(bool crouch) {
  hv::CapsuleCollider* capsule = m_Capsule.get();
  if (m_IsGrounded && crouch) {
    // Without the m_Crouching test each step would halve the capsule again: 1, 0.5, 0.25.
    if (m_Crouching || capsule == nullptr) return;
    capsule->set_height(capsule->height() / 2.0f);
    capsule->set_center(capsule->center() / 2.0f);
    m_Crouching = true;
    return;
  }
  if (headroom_blocked()) {
    m_Crouching = true;
    return;
  }
  // Reached also when crouch is held in the air, so the capsule regains its standing size there
  // unless something is overhead.
  if (capsule != nullptr) {
    capsule->set_height(m_CapsuleHeight);
    capsule->set_center(m_CapsuleCenter);
  }
  m_Crouching = false;
}

void ThirdPersonCharacter::PreventStandingInLowHeadroom() {
  if (!m_Crouching && headroom_blocked()) m_Crouching = true;
}

void ThirdPersonCharacter::UpdateAnimator(hv::Vec3 move) {
  hv::Animator* animator = m_Animator.get();
  const hv::Rigidbody* body = m_Rigidbody.get();
  const float dt = world().time().delta_time();
  if (animator != nullptr) {
    animator->set_float("Forward", m_ForwardAmount, k_parameter_damping, dt);
    animator->set_float("Turn", m_TurnAmount, k_parameter_damping, dt);
    animator->set_bool("Crouch", m_Crouching);
    animator->set_bool("OnGround", m_IsGrounded);
    if (!m_IsGrounded && body != nullptr) animator->set_float("Jump", body->velocity().y);
    // Keeps the fraction of the cycle, which picks the leg: 3.1 + 0.2 wraps to 0.3 and gives +1,
    // 0.4 + 0.2 gives 0.6 and -1.
    const float run_cycle = hv::repeat(animator->normalized_time(0) + m_RunCycleLegOffset, 1.0f);
    const float jump_leg = (run_cycle < k_Half ? 1.0f : -1.0f) * m_ForwardAmount;
    if (m_IsGrounded) animator->set_float("JumpLeg", jump_leg);
  }

  if (m_IsGrounded && glm::length(move) > 0.0f) {
    if (animator != nullptr) animator->speed = m_AnimSpeedMultiplier;
    hv::Image* bar = power_bar.get();
    // No bar means no power to run on: the rabbit walks.
    if (Run && bar != nullptr && !health::at_or_below_single(bar->fill_amount(), k_run_cutoff)) {
      m_MoveSpeedMultiplier = k_run_speed;
      // Drain and refill are per call, not scaled by time, so they depend on a fixed call rate: a
      // full bar reaches the 0.12 cut-off after about 440 running steps.
      bar->set_fill_amount(bar->fill_amount() - k_run_drain);
    } else {
      Walk = true;
      Run = false;
      m_MoveSpeedMultiplier = k_walk_speed;
      if (bar != nullptr) bar->set_fill_amount(bar->fill_amount() + k_walk_refill);
    }
  } else {
    if (animator != nullptr) animator->speed = 1.0f;
    Walk = false;
    Run = false;
  }
}

void ThirdPersonCharacter::on_animator_move() {
  const float dt = world().time().delta_time();
  hv::Rigidbody* body = m_Rigidbody.get();
  hv::Animator* animator = m_Animator.get();
  if (!m_IsGrounded || !(dt > 0.0f) || body == nullptr || animator == nullptr) return;
  // Travel divided by the step time is a velocity: 0.02 units in 0.02 s at multiplier 0.7 gives
  // 0.7 units per second. The vertical part is then replaced by the body's own, so the animation
  // does not cancel a rise or fall.
  hv::Vec3 v = animator->delta_position() * m_MoveSpeedMultiplier / dt;
  v.y = body->velocity().y;
  body->set_velocity(v);
}

void ThirdPersonCharacter::describe(hv::Describer<ThirdPersonCharacter>& d) {
  d.field("m_MovingTurnSpeed", &ThirdPersonCharacter::m_MovingTurnSpeed);
  d.field("m_StationaryTurnSpeed", &ThirdPersonCharacter::m_StationaryTurnSpeed);
  d.field("m_JumpPower", &ThirdPersonCharacter::m_JumpPower);
  d.field("m_GravityMultiplier", &ThirdPersonCharacter::m_GravityMultiplier).range(1, 4);
  d.field("m_RunCycleLegOffset", &ThirdPersonCharacter::m_RunCycleLegOffset);
  d.field("m_MoveSpeedMultiplier", &ThirdPersonCharacter::m_MoveSpeedMultiplier);
  d.field("m_AnimSpeedMultiplier", &ThirdPersonCharacter::m_AnimSpeedMultiplier);
  d.field("m_GroundCheckDistance", &ThirdPersonCharacter::m_GroundCheckDistance).at_least(0);
  d.field("Walk", &ThirdPersonCharacter::Walk);
  d.field("Run", &ThirdPersonCharacter::Run);
  d.field("rabit", &ThirdPersonCharacter::rabit);
  d.field("power_bar", &ThirdPersonCharacter::power_bar);
  d.method("Run_on", &ThirdPersonCharacter::Run_on);
  d.method("Run_off", &ThirdPersonCharacter::Run_off);
}
