/*
 * Places a camera around a target once per late update. The start step settles the angles; after
 * that, look input changes yaw and pitch, these give the backward direction, and a sphere cast
 * along it tells how far out the camera may stand. The distance used is kept from frame to frame,
 * which lets the camera snap in but ease out.
 */
#include "cameras/orbit_camera.hpp"

#include <algorithm>

#include "cameras/input_access.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace {
// How many movers the collision cast looks past before it gives up and stops at the next hit.
constexpr int k_max_skips = 3;
}  // namespace

void OrbitCamera::start() {
  if (const hv::GameObject* t = target.get(); t != nullptr && !keep_start_yaw)
    yaw = t->transform().euler_angles().y;
  pitch = std::clamp(pitch, min_pitch, max_pitch);
}

hv::Vec3 OrbitCamera::pivot() const {
  const hv::GameObject* t = target.get();
  // Falls back to the camera's own position, so callers get a usable point without a target.
  return t != nullptr ? t->transform().position() + hv::k_up * pivot_height : transform().position();
}

float OrbitCamera::clear_distance(hv::Vec3 from, hv::Vec3 back) const {
  hv::PhysicsWorld* physics = hv::PhysicsWorld::of(world());
  if (physics == nullptr) return distance;
  // Cast from just outside the target's own body: nothing can stand between camera and pivot that
  // close, and a sweep that starts inside a collider costs a penetration test for each one it is in.
  float travelled = std::min(start_clearance, distance);
  for (int i = 0; i <= k_max_skips; ++i) {
    hv::RaycastHit hit;
    const float left = distance - travelled;
    if (left <= 0.0f ||
        !physics->spherecast(from + back * travelled, collision_radius, back, hit, left, hv::k_default_raycast_layers,
                             hv::QueryTriggers::ignore))
      return distance;
    const hv::Rigidbody* body = hit.rigidbody;
    const bool mover = body != nullptr && !body->is_kinematic;
    if (!mover || i == k_max_skips) return travelled + hit.distance;
    // Look past a companion or a food item: start again beyond it.
    travelled += hit.distance + 2.0f * collision_radius;
  }
  return distance;
}

void OrbitCamera::late_update() {
  hv::GameObject* t = target.get();
  if (t == nullptr) {
    if (!m_warned) hv::log(hv::LogLevel::warning, "OrbitCamera: no target; the camera stays put", game_object().name());
    m_warned = true;
    return;
  }
  hv::World& w = world();
  if (w.time().time_scale() > 0.0f) {
    if (const hv::Input* input = cameras_detail::input_of(*this, m_input_warned)) {
      yaw = hv::repeat(yaw + input->get_axis("Mouse X") * look_speed, 360.0f);
      const float look_y = input->get_axis("Mouse Y") * look_speed;
      pitch -= invert_y ? -look_y : look_y;
    }
  }
  // Clamped outside the input branch, so a pitch or limit changed elsewhere is also held on frames
  // without look input.
  pitch = std::clamp(pitch, min_pitch, max_pitch);

  const hv::Quat rotation = hv::quat_from_euler(hv::Vec3(pitch, yaw, 0.0f));
  const hv::Vec3 back = rotation * hv::k_back;
  const hv::Vec3 at = pivot();
  // The inner min keeps the floor from pushing the camera past its set distance: with distance 0.3
  // and min_distance 0.5 it stands at 0.3.
  const float clear = std::max(clear_distance(at, back), std::min(min_distance, distance));
  // A negative value means no frame has been placed yet, so the first one takes the clear distance
  // without easing.
  if (m_current < 0.0f || clear < m_current)
    m_current = clear;
  else
    m_current = std::min(clear, m_current + return_speed * w.time().unscaled_delta_time());
  transform().set_position(at + back * m_current);
  // The raise is capped by the pitch, so it cannot tip the view above the horizon: pitch 45 looks
  // 31 degrees down, pitch 5 looks level.
  const float raise = std::min(std::max(view_raise, 0.0f), std::max(pitch, 0.0f));
  transform().set_rotation(hv::quat_from_euler(hv::Vec3(pitch - raise, yaw, 0.0f)));
}

void OrbitCamera::describe(hv::Describer<OrbitCamera>& d) {
  d.field("target", &OrbitCamera::target);
  d.field("distance", &OrbitCamera::distance).positive();
  d.field("pivot_height", &OrbitCamera::pivot_height);
  d.field("yaw", &OrbitCamera::yaw);
  d.field("pitch", &OrbitCamera::pitch);
  d.field("view_raise", &OrbitCamera::view_raise);
  d.field("min_pitch", &OrbitCamera::min_pitch);
  d.field("max_pitch", &OrbitCamera::max_pitch);
  d.field("look_speed", &OrbitCamera::look_speed);
  d.field("invert_y", &OrbitCamera::invert_y);
  d.field("collision_radius", &OrbitCamera::collision_radius).positive();
  d.field("min_distance", &OrbitCamera::min_distance).at_least(0);
  d.field("start_clearance", &OrbitCamera::start_clearance).at_least(0);
  d.field("return_speed", &OrbitCamera::return_speed).positive();
  d.field("keep_start_yaw", &OrbitCamera::keep_start_yaw);
}
