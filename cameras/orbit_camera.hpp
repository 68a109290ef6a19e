#pragma once
// The play camera: orbits a target at a set distance, turned by the look axes ("Mouse X" and
// "Mouse Y": relative mouse motion with no button held, and the right stick).
//
// - Yaw turns freely about the world's vertical axis; pitch (degrees below the horizon) is clamped
//   to min_pitch..max_pitch. The target itself is never turned: movement that reads the camera's
//   forward and right (the rabbit's user control) stays relative to the view.
// - Look input is applied per frame, look_speed degrees per unit of the axis (mouse axes carry this
//   frame's motion, so a mouse turns the same at any frame rate); none is read while the time scale
//   is 0 (a paused game keeps its view).
// - The pivot is the target's position raised by pivot_height; the camera sits `distance` behind it
//   along the orbit's pitch, turned view_raise degrees up from the line to the pivot: the target
//   sits below the frame's centre and the view reaches the horizon, while the line of sight from
//   camera to target (and the food just ahead of it) stays as steep as the orbit. A sphere of collision_radius is cast from the pivot towards that
//   spot (from start_clearance out, past the target's own body) against solid, non-trigger colliders (the "Ignore Raycast" layer and bodies that move on
//   their own, such as companions and food, are looked past): when scenery stands between, the
//   camera moves in to the hit at once (never closer than min_distance), and eases back out at
//   return_speed units per second of unscaled time once the way is clear.
// - At start the yaw is the target's heading (the camera starts behind it) unless keep_start_yaw.
// Runs after the frame's updates. Without a target it does nothing and logs once.

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

class OrbitCamera final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> target;
  float distance = 4.2f;         ///< Pivot to camera with nothing in between, units. [Limits: > 0]
  float pivot_height = 0.6f;     ///< Pivot above the target's origin, units.
  float yaw = 0.0f;              ///< Degrees about world up; 0 looks along +z.
  float pitch = 45.0f;           ///< Degrees below the horizon. [Limits: min_pitch..max_pitch]
  float view_raise = 14.0f;      ///< Degrees the view is turned up from the pivot. [Limits: 0..pitch]
  float min_pitch = 5.0f;        ///< Degrees.
  float max_pitch = 75.0f;       ///< Degrees.
  float look_speed = 1.5f;       ///< Degrees per unit of "Mouse X" / "Mouse Y", per frame.
  bool invert_y = false;         ///< Mouse up looks down.
  float collision_radius = 0.25f;  ///< Radius of the cast that keeps the camera out of scenery, units.
  float min_distance = 0.5f;     ///< Closest the camera is pulled in, units.
  float start_clearance = 0.6f;  ///< The collision cast starts this far out from the pivot (past the target's body).
  float return_speed = 4.0f;     ///< Units per second the camera eases back out.
  bool keep_start_yaw = false;   ///< Keep the authored yaw at start instead of starting behind the target.

  void start() override;
  void late_update() override;

  /// Distance from the pivot this frame (below `distance` while something stands in between).
  float current_distance() const { return m_current; }
  /// The target raised by pivot_height; the camera looks view_raise degrees above it.
  hv::Vec3 pivot() const;

  static void describe(hv::Describer<OrbitCamera>& d);

private:
  // How far from the pivot the camera may stand this frame, along `back`.
  float clear_distance(hv::Vec3 pivot, hv::Vec3 back) const;

  float m_current = -1.0f;
  bool m_warned = false;
  bool m_input_warned = false;
};
