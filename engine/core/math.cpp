#include "engine/core/math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hv {
namespace {

/// Radians (from atan2, so in [-pi, pi]) to degrees in [0, 360).
float wrapped_degrees(double radians) {
  double degrees = radians * (180.0 / std::numbers::pi);
  if (degrees < 0.0) degrees += 360.0;
  auto result = static_cast<float>(degrees);
  // 359.99999999 rounds to 360 in float; + 0 turns -0 into 0.
  return result >= 360.0f ? 0.0f : result + 0.0f;
}

}  // namespace

Quat angle_axis(float degrees, Vec3 axis) {
  Vec3 unit = normalized_or_zero(axis);
  if (unit == k_zero3) return k_identity;
  return glm::angleAxis(glm::radians(degrees), unit);
}

Quat quat_from_euler(Vec3 degrees) {
  return glm::angleAxis(glm::radians(degrees.y), k_up) * glm::angleAxis(glm::radians(degrees.x), k_right) *
         glm::angleAxis(glm::radians(degrees.z), k_forward);
}

Vec3 euler_from_quat(Quat q) {
  // Renormalised in double so that the matrix below is orthonormal to double precision; then the
  // gimbal-lock test can be tight and the angles lose nothing to the float quaternion's rounding.
  Quat unit = normalized(q);
  double w = unit.w, x = unit.x, y = unit.y, z = unit.z;
  double n = std::sqrt(w * w + x * x + y * y + z * z);
  w /= n, x /= n, y /= n, z /= n;

  // Entries (row, column) of R = Ry(b) * Rx(a) * Rz(c):
  //   r12 = -sin a, r02 / r22 = tan b, r10 / r11 = tan c (both pairs scaled by cos a).
  double r00 = 1 - 2 * (y * y + z * z), r01 = 2 * (x * y - w * z), r02 = 2 * (x * z + w * y);
  double r10 = 2 * (x * y + w * z), r11 = 1 - 2 * (x * x + z * z), r12 = 2 * (y * z - w * x);
  double r22 = 1 - 2 * (x * x + y * y);

  double cos_a = std::hypot(r10, r11);
  double a = std::atan2(-r12, cos_a);
  double b = 0, c = 0;
  // Float quaternions of exact lock land within ~1e-7 of it; forcing the lock costs at most cos_a radians.
  if (cos_a > 1e-6) {
    b = std::atan2(r02, r22);
    c = std::atan2(r10, r11);
  } else {
    // Gimbal lock (sin a = s = +-1): only b - s*c is defined, as r01 = s*sin(b - s*c), r00 = cos(b - s*c).
    // Put it all in y.
    b = r12 < 0 ? std::atan2(r01, r00) : std::atan2(-r01, r00);
  }
  return {wrapped_degrees(a), wrapped_degrees(b), wrapped_degrees(c)};
}

Quat look_rotation(Vec3 forward, Vec3 up) {
  Vec3 f = normalized_or_zero(forward);
  if (f == k_zero3) return k_identity;
  // The cross product in double keeps right at a right angle to f even when up is nearly parallel.
  glm::dvec3 df(f);
  for (Vec3 u : {normalized_or_zero(up), k_forward, k_up}) {
    glm::dvec3 r = glm::cross(glm::dvec3(u), df);
    double length = glm::length(r);
    if (length > k_min_length) {
      Vec3 right(r / length);
      return normalized(glm::quat_cast(glm::mat3(right, glm::cross(f, right), f)));
    }
  }
  return k_identity;  // not reached: no f is parallel to both k_forward and k_up
}

Quat slerp_clamped(Quat a, Quat b, float t) {
  return normalized(glm::slerp(normalized(a), normalized(b), clamp01(t)));
}

float quat_angle(Quat a, Quat b) {
  // atan2 of the relative rotation stays exact for small angles, where acos(dot) does not.
  Quat r = glm::conjugate(normalized(a)) * normalized(b);
  float half = std::atan2(glm::length(Vec3(r.x, r.y, r.z)), std::abs(r.w));
  return glm::degrees(2.0f * half);
}

Quat rotate_towards(Quat from, Quat to, float max_degrees) {
  float angle = quat_angle(from, to);
  if (angle == 0.0f) return normalized(to);
  return slerp_clamped(from, to, max_degrees / angle);
}

float repeat(float t, float length) {
  if (!(length > 0.0f)) return 0.0f;
  float r = std::fmod(t, length);
  if (r < 0.0f) r += length;
  // -1e-9 + 360 rounds to 360.
  return r >= length ? 0.0f : r + 0.0f;
}

float delta_angle(float current, float target) {
  float delta = repeat(target - current, 360.0f);
  return delta > 180.0f ? delta - 360.0f : delta;
}

float lerp_angle(float a, float b, float t) { return a + delta_angle(a, b) * clamp01(t); }

float move_towards(float current, float target, float max_delta) {
  if (std::abs(target - current) <= max_delta) return target;
  return current + (target > current ? max_delta : -max_delta);
}

Vec3 move_towards(Vec3 current, Vec3 target, float max_distance) {
  Vec3 to = target - current;
  float distance = glm::length(to);
  if (distance == 0.0f || (max_distance >= 0.0f && distance <= max_distance)) return target;
  return current + to * (max_distance / distance);
}

float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt, float max_speed) {
  smooth_time = std::max(1e-4f, smooth_time);
  float omega = 2.0f / smooth_time;
  float x = omega * dt;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);  // approximates exp(-x)
  float max_change = max_speed * smooth_time;
  float change = std::clamp(current - target, -max_change, max_change);
  float goal = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float result = goal + (change + temp) * decay;
  if ((target - current > 0.0f) == (result > target)) {
    // Would overshoot: stop on the target. (The common formula divides 0 by dt here, NaN at dt = 0.)
    result = target;
    velocity = 0.0f;
  }
  return result;
}

float angle_between(Vec3 a, Vec3 b) {
  Vec3 ua = normalized_or_zero(a), ub = normalized_or_zero(b);
  if (ua == k_zero3 || ub == k_zero3) return 0.0f;
  // atan2 keeps small and near-180 angles exact, where acos(dot) loses them.
  return glm::degrees(std::atan2(glm::length(glm::cross(ua, ub)), glm::dot(ua, ub)));
}

float signed_angle(Vec3 from, Vec3 to, Vec3 axis) {
  float angle = angle_between(from, to);
  return glm::dot(axis, glm::cross(from, to)) < 0.0f ? -angle : angle;
}

Vec3 project_on_plane(Vec3 v, Vec3 normal) {
  Vec3 n = normalized_or_zero(normal);
  return v - n * glm::dot(v, n);
}

Mat4 trs(Vec3 position, Quat rotation, Vec3 scale) {
  Mat4 m = glm::mat4_cast(normalized(rotation));
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(position, 1.0f);
  return m;
}

}  // namespace hv
