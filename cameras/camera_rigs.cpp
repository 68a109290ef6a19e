/*
 * Places and turns objects relative to a target, reading the target's transform afresh each frame.
 * Rigs that keep a distance measure an offset in start and reapply it in late_update, so start
 * must run first with the target and the rig at their intended places. Every rig gets its target
 * through one helper, which lets it skip the frame when there is none.
 */
#include "cameras/camera_rigs.hpp"

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "cameras/input_access.hpp"

namespace {

// The target for this frame, or null; a missing one is reported once per rig.
hv::GameObject* target_of(const hv::Behaviour& rig, const hv::Ref<hv::GameObject>& target, bool& warned) {
  hv::GameObject* object = target.get();
  // The flag belongs to the rig and is not cleared here, so a target lost again later gives no
  // second warning.
  if (object == nullptr && !warned) {
    warned = true;
    hv::log(hv::LogLevel::warning, "camera rig: no target set; the rig stays where it is", rig.game_object().name());
  }
  return object;
}

}  // namespace

void CameraFollow::start() {
  // Without a target at this point the offset keeps its zero default.
  if (hv::GameObject* t = target_of(*this, target, m_warned)) offset = transform().position() - t->transform().position();
}

void CameraFollow::late_update() {
  if (hv::GameObject* t = target_of(*this, target, m_warned)) transform().set_position(t->transform().position() + offset);
}

// Only the target is described; the offset comes from where the objects stand at start.
void CameraFollow::describe(hv::Describer<CameraFollow>& d) { d.field("target", &CameraFollow::target); }

void CameraLookAt::update() {
  if (hv::GameObject* t = target_of(*this, target, m_warned)) transform().look_at(t->transform().position(), hv::k_up);
}

void CameraLookAt::describe(hv::Describer<CameraLookAt>& d) { d.field("target", &CameraLookAt::target); }

void LookAtCamera::late_update() {
  if (hv::GameObject* t = target_of(*this, target, m_warned)) transform().look_at(t->transform().position(), hv::k_up);
}

void LookAtCamera::describe(hv::Describer<LookAtCamera>& d) { d.field("target", &LookAtCamera::target); }

void FollowCamera::start() {
  if (hv::GameObject* t = target_of(*this, target, m_warned)) offset = t->transform().position() - transform().position();
}

void FollowCamera::late_update() {
  hv::GameObject* t = target_of(*this, target, m_warned);
  if (t == nullptr) return;
  // The rig's own yaw is the smoothing state, so no separate angle is stored. From 350 towards 10
  // with damping 0.5, the 20 degree gap is halved and the yaw becomes 0.
  const float current = transform().euler_angles().y;
  const float desired = t->transform().euler_angles().y;
  // A fraction per frame, as the rig has always done: 1 snaps to the target's heading every frame.
  const float yaw = hv::lerp_angle(current, desired, damping);
  // Only yaw is used, so a target that pitches or rolls does not tilt the orbit.
  const hv::Quat rotation = hv::quat_from_euler({0.0f, yaw, 0.0f});
  const hv::Vec3 target_position = t->transform().position();
  // The offset points from rig to target, hence the subtraction. With the target at the origin and
  // offset (0, -5, 10), yaw 0 puts the rig at (0, 5, -10) and yaw 180 at (0, 5, 10).
  transform().set_position(target_position - rotation * offset);
  transform().look_at(target_position, hv::k_up);
}

void FollowCamera::describe(hv::Describer<FollowCamera>& d) {
  d.field("target", &FollowCamera::target);
  d.field("damping", &FollowCamera::damping).range(0, 1);
}

void MouseAimCamera::start() {
  if (hv::GameObject* t = target_of(*this, target, m_warned)) offset = t->transform().position() - transform().position();
}

void MouseAimCamera::late_update() {
  hv::GameObject* t = target_of(*this, target, m_warned);
  if (t == nullptr) return;
  const hv::Input* input = cameras_detail::input_of(*this, m_warned_input);
  // Without an input system the look is 0, so the rig still follows but does not turn the target.
  const float look = input != nullptr ? input->get_axis("Mouse X") : 0.0f;
  // The target turns before its yaw is read below, so the orbit follows in the same frame. A look
  // of 1.5 at speed 2 turns it 3 degrees.
  t->transform().rotate(hv::Vec3(0.0f, look * rotateSpeed, 0.0f), hv::Space::self);
  const hv::Quat rotation = hv::quat_from_euler({-30.0f, t->transform().euler_angles().y, 0.0f});
  const hv::Vec3 target_position = t->transform().position();
  transform().set_position(target_position - rotation * offset);
  // Facing depends on the rig's position, so this comes after the move.
  transform().look_at(target_position, hv::k_up);
}

void MouseAimCamera::describe(hv::Describer<MouseAimCamera>& d) {
  d.field("target", &MouseAimCamera::target);
  d.field("rotateSpeed", &MouseAimCamera::rotateSpeed);
}
