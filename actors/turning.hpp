#pragma once
// Turning towards a point, shared by the enemies and the followers: each call moves the rotation
// `rate` x frame time of the way to facing the point, so the turn eases out as it closes.

#include "engine/core/math.hpp"
#include "engine/core/transform.hpp"

namespace turning {

/// Sets `self`'s world rotation to the slerp from it towards the look rotation of (target - position)
/// with world up, factor rate x dt (clamped to 0..1). A target within hv::k_min_length of `self`
/// leaves the rotation unchanged: facing no direction would snap to world forward.
inline void turn_towards(hv::Transform& self, hv::Vec3 target, float rate, float dt) {
  const hv::Vec3 to = target - self.position();
  if (glm::length(to) <= hv::k_min_length) return;
  self.set_rotation(hv::slerp_clamped(self.rotation(), hv::look_rotation(to, hv::k_up), rate * dt));
}

}  // namespace turning
