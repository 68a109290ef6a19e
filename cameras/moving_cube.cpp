/*
 * Shifts the object each frame along its own axes by direction, frame time and speed.
 */
#include "cameras/moving_cube.hpp"

#include "cameras/input_access.hpp"
#include "engine/core/math.hpp"

void MovingCube::update() {
  const hv::Input* input = cameras_detail::input_of(*this, m_warned);
  if (input == nullptr) return;
  // Both axes at 1 give about (0.71, 0, 0.71), length 1 instead of 1.41.
  const hv::Vec3 direction =
      hv::normalized_or_zero({input->get_axis_raw("Horizontal"), 0.0f, input->get_axis_raw("Vertical")});
  transform().translate(direction * world().time().delta_time() * speed, hv::Space::self);
}

void MovingCube::describe(hv::Describer<MovingCube>& d) { d.field("speed", &MovingCube::speed); }
