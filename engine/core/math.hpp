#pragma once
// Vectors, rotations and the scalar helpers behaviours use, on GLM.
//
// The frame: y up, z forward, x right (left-handed, as in the common 3D engines). Quaternion
// arithmetic is GLM's standard one, so `angle_axis(90, k_up) * k_forward == k_right` and
// `angle_axis(90, k_right) * k_forward == k_down`; rotate a vector with `q * v`.
// Angles are in degrees everywhere in this header.
//
// No rotation operation returns NaN for finite inputs: zero-length quaternions and axes become the
// identity, and vectors of length k_min_length or less count as zero.

#include <cmath>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace hv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 k_up{0, 1, 0}, k_down{0, -1, 0}, k_forward{0, 0, 1}, k_back{0, 0, -1}, k_right{1, 0, 0},
    k_left{-1, 0, 0}, k_zero3{0, 0, 0}, k_one3{1, 1, 1};
/// GLM's constructor takes (w, x, y, z).
inline constexpr Quat k_identity{1, 0, 0, 0};

/// A vector (or quaternion) of this length or less counts as zero.
inline constexpr float k_min_length = 1e-5f;

// Rotations.

/// Rotation of Euler degrees applied z, then x, then y: qy * qx * qz.
Quat quat_from_euler(Vec3 degrees);
/// Euler degrees of q, read back in the order quat_from_euler applies them, each in [0, 360).
/// x comes out in [0, 90] or [270, 360); at gimbal lock (x = 90 or 270) z is 0 and y carries the turn.
Vec3 euler_from_quat(Quat q);
/// Rotation of `degrees` about `axis` (any length); an axis of length k_min_length or less gives the identity.
Quat angle_axis(float degrees, Vec3 axis);
/// Rotation whose forward (z) axis points along `forward` and whose up lies in the plane of forward and `up`:
/// columns right = normalize(cross(up, forward)), up' = cross(forward, right), forward normalised.
/// A forward of length k_min_length or less gives the identity. A forward parallel to `up` (or a zero `up`)
/// uses k_forward as up instead, and k_up when the forward is along z as well.
Quat look_rotation(Vec3 forward, Vec3 up = k_up);
/// Spherical interpolation the shortest way round, t clamped to [0, 1] (NaN counts as 0).
Quat slerp_clamped(Quat a, Quat b, float t);
/// Turns `from` towards `to` by at most `max_degrees`, never past `to`; max_degrees <= 0 leaves `from`.
Quat rotate_towards(Quat from, Quat to, float max_degrees);
/// Angle between two rotations, in [0, 180]; q and -q are the same rotation.
float quat_angle(Quat a, Quat b);
/// q scaled to unit length; a quaternion of length k_min_length or less (or infinite) gives the identity.
/// Inline, as normalized_or_zero below: both run for every joint of every posed skeleton and every
/// level of a transform's parents, and a call passes its argument through the stack in halves that
/// are read back whole, a stall that cost more than the arithmetic.
inline Quat normalized(Quat q) {
  const float length = std::sqrt(glm::dot(q, q));
  if (!(length > k_min_length) || std::isinf(length)) return k_identity;
  return q * (1.0f / length);  // one division for the four components
}

// Interpolation and stepping.

/// Clamps to [0, 1]; NaN gives 0.
inline float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}
/// a + (b - a) * t with t clamped to [0, 1].
inline Vec3 lerp_clamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
inline float lerp_clamped(float a, float b, float t) { return a + (b - a) * clamp01(t); }
/// Where v lies between a and b, clamped to [0, 1]; 0 when a == b.
inline float inverse_lerp(float a, float b, float v) { return a != b ? clamp01((v - a) / (b - a)) : 0.0f; }

/// Shortest signed turn from `current` to `target`, in (-180, 180].
float delta_angle(float current, float target);
/// a + delta_angle(a, b) * clamp01(t): the shorter way round, not wrapped into [0, 360)
/// (lerp_angle(350, 10, 0.5) is 360).
float lerp_angle(float a, float b, float t);
/// Steps `current` towards `target` by at most `max_delta`, never past it (a negative max_delta moves away).
float move_towards(float current, float target, float max_delta);
/// Steps `current` towards `target` by at most `max_distance`, never past it (a negative one moves away).
Vec3 move_towards(Vec3 current, Vec3 target, float max_distance);
/// t wrapped into [0, length); a length of 0 or less gives 0.
float repeat(float t, float length);
/// Critically damped spring towards `target` (the common engines' formula): `velocity` is the caller's
/// state in units per second, `smooth_time` (s, at least 1e-4) roughly the time to reach the target,
/// `dt` the step in seconds, `max_speed` a cap on the speed in units per second. Never overshoots.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt,
                  float max_speed = std::numeric_limits<float>::infinity());

// Vectors.

/// v scaled to unit length; a vector of length k_min_length or less gives zero.
inline Vec3 normalized_or_zero(Vec3 v) {
  const float length = glm::length(v);
  return length > k_min_length ? v / length : k_zero3;
}
/// Unsigned angle between two directions, in [0, 180]; 0 when either is zero (length <= k_min_length).
float angle_between(Vec3 a, Vec3 b);
/// angle_between(from, to), positive when a positive angle_axis turn about `axis` carries `from` towards
/// `to` (dot(axis, cross(from, to)) >= 0; so signed_angle(k_forward, k_right, k_up) is +90), in [-180, 180].
float signed_angle(Vec3 from, Vec3 to, Vec3 axis);
/// v minus its component along `normal` (any length); a normal of length k_min_length or less gives v.
Vec3 project_on_plane(Vec3 v, Vec3 normal);

/// Translation * rotation * scale: the matrix from an object's space to its parent's.
Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);

}  // namespace hv
