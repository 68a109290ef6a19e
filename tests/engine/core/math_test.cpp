/*
 * Exercises the vector, quaternion, angle and smoothing helpers of the math header, mostly through
 * tables of inputs and expected results that one loop checks. Results are compared through small
 * helpers that allow for rounding, for q and -q being the same rotation, and for angles a whole
 * turn apart. Expected values rest on one frame: right is x, up is y, forward is z, and a positive
 * turn about up takes forward to right. Besides ordinary values the tables hold zero, tiny, huge
 * and non-unit inputs and NaN factors, for which a defined, finite result is required.
 */
#include "engine/core/math.hpp"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace hv {
namespace {

// Used as an interpolation factor: the cases below expect a NaN factor to act like 0, not to
// spread into the result.
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

::testing::AssertionResult near(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
  // A NaN component makes the length NaN and the comparison false, so NaN is reported as a
  // failure. A tolerance of 0 demands exact equality.
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

/// Same rotation (q and -q alike), judged by where both send two axes.
::testing::AssertionResult same_rotation(Quat actual, Quat expected, float tolerance = 1e-5f) {
  // A rotation is fixed by where it sends two independent directions, so two axes are enough, and
  // the sign of the quaternion drops out. The tolerance therefore bounds the distance between
  // rotated unit vectors, not between quaternion components.
  for (Vec3 axis : {k_right, k_up}) {
    auto result = near(actual * axis, expected * axis, tolerance);
    if (!result) return result << " (rotating axis " << axis.x << "," << axis.y << "," << axis.z << ")";
  }
  return ::testing::AssertionSuccess();
}

/// Equal as angles, modulo 360.
::testing::AssertionResult same_degrees(float actual, float expected, float tolerance = 1e-3f) {
  // Distance on the circle: 359.9995 against 0 gives d = 359.9995, and 360 - d is about 0.0005,
  // which passes.
  float d = std::fmod(std::abs(actual - expected), 360.0f);
  if (std::min(d, 360.0f - d) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not " << expected << " (mod 360)";
}

bool finite(Quat q) { return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z); }
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(MathConstants, IdentityIsWOne) {
  EXPECT_EQ(k_identity.w, 1.0f);
  EXPECT_EQ(k_identity.x, 0.0f);
  // Tolerance 0: rotating by the identity has to give back exactly the same floats.
  EXPECT_TRUE(near(k_identity * Vec3(1, 2, 3), {1, 2, 3}, 0.0f));
}

TEST(Rotation, FollowsTheYUpZForwardFrame) {
  struct Case {
    Quat q;
    Vec3 v, expected;
  };
  // Quarter turns move one axis onto another: about y, z goes to x; about x, z goes to -y; about
  // z, x goes to y. The Euler rows repeat this one component at a time, which pins down that they
  // use degrees and the same signs as angle_axis.
  const Case cases[] = {
      {angle_axis(90, k_up), k_forward, k_right},
      {angle_axis(90, k_right), k_forward, k_down},
      {angle_axis(90, k_forward), k_right, k_up},
      {angle_axis(90, Vec3(0, 7, 0)), k_forward, k_right},  // the axis need not be unit
      {quat_from_euler({0, 90, 0}), k_forward, k_right},
      {quat_from_euler({90, 0, 0}), k_forward, k_down},
      {quat_from_euler({0, 0, 90}), k_right, k_up},
      {quat_from_euler({0, -90, 0}), k_forward, k_left},
  };
  for (const Case& c : cases) EXPECT_TRUE(near(c.q * c.v, c.expected));
}

TEST(Rotation, ZeroAxisGivesIdentity) {
  EXPECT_EQ(angle_axis(45, k_zero3), k_identity);
  // A length of 1e-6 counts as zero too, so this axis is not scaled up to a unit one.
  EXPECT_EQ(angle_axis(45, Vec3(1e-6f, 0, 0)), k_identity);
}

TEST(Euler, AppliesZThenXThenY) {
  struct Case {
    Vec3 euler, v, expected;
  };
  // Each case gives a different answer in any other order.
  const Case cases[] = {
      {{90, 90, 0}, k_forward, k_down},   // x first: forward -> down, which y keeps (y first: right)
      {{0, 90, 90}, k_right, k_up},       // z first: right -> up, which y keeps (y first: back)
      {{90, 0, 90}, k_right, k_forward},  // z: right -> up, then x: up -> forward (x first: up)
  };
  for (const Case& c : cases) EXPECT_TRUE(near(quat_from_euler(c.euler) * c.v, c.expected));

  // In a quaternion product the right-hand factor acts first, so y * x * z turns about z, then x,
  // then y.
  Vec3 e{30, 45, 60};
  EXPECT_TRUE(same_rotation(quat_from_euler(e), angle_axis(e.y, k_up) * angle_axis(e.x, k_right) *
                                                    angle_axis(e.z, k_forward)));
}

TEST(Euler, ReadsBackEachAngleInZeroTo360) {
  struct Case {
    Vec3 euler, expected;
  };
  // Angles wrap into one turn: -10 reads back as 350 and 725 as 725 - 720 = 5. A pitch beyond 90
  // folds over: 100 becomes 180 - 100 = 80 with y and z both turned by 180. For -1e-6, adding 360
  // rounds to 360 in float, which the half-open range excludes, so 0 is expected. In gimbal lock z
  // reads 0 and y takes the rest: 30 - 20 = 10 at x = 90, and 30 + 20 = 50 at x = 270.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{370, 725, -360}, {10, 5, 0}},
      {{80, 200, 300}, {80, 200, 300}},
      {{100, 0, 0}, {80, 180, 180}},  // x reads back in [-90, 90]
      {{-1e-6f, -1e-6f, -1e-6f}, {0, 0, 0}},
      // Gimbal lock: only y - z (x = 90) or y + z (x = 270) is defined; it is read into y.
      {{90, 30, 20}, {90, 10, 0}},
      {{270, 30, 20}, {270, 50, 0}},
      {{-90, 0, 45}, {270, 45, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "euler " << c.euler.x << ", " << c.euler.y << ", " << c.euler.z);
    Quat q = quat_from_euler(c.euler);
    Vec3 back = euler_from_quat(q);
    for (int i = 0; i < 3; ++i) {
      // same_degrees would accept 360 in place of 0, so the range is checked separately.
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
      EXPECT_TRUE(same_degrees(back[i], c.expected[i]));
    }
    // Different triples can name one rotation, so the angles read back are also turned into a
    // quaternion again and compared with the source.
    EXPECT_TRUE(same_rotation(quat_from_euler(back), q));
  }
}

TEST(Euler, RoundTripsRandomRotationsIncludingNearGimbalLock) {
  // The fixed seed gives the same inputs on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(-720, 720);
  const float pitches[] = {89.9999f, 90.0f, 90.0001f, 270.0f, -89.99f, 0.0f};
  for (int i = 0; i < 2000; ++i) {
    // The first 600 rounds go through the six pitches 100 times each, with random y and z. The
    // other 1400 draw all three angles.
    Vec3 e{i < 600 ? pitches[i % 6] : angle(rng), angle(rng), angle(rng)};
    Quat q = quat_from_euler(e);
    Vec3 back = euler_from_quat(q);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(back[k] >= 0.0f && back[k] < 360.0f) << back[k];
    ASSERT_TRUE(same_rotation(quat_from_euler(back), q, 1e-4f)) << e.x << ", " << e.y << ", " << e.z;
  }
}

TEST(Euler, ReadsNonUnitAndZeroQuaternions) {
  // near does not wrap angles, so the zero quaternion has to read as 0 here; 359.99 would fail.
  // Scaling a quaternion by 3 below must not change its angles either.
  EXPECT_TRUE(near(euler_from_quat(Quat(0, 0, 0, 0)), k_zero3));
  Quat q = quat_from_euler({10, 20, 30});
  EXPECT_TRUE(near(euler_from_quat(q * 3.0f), {10, 20, 30}, 1e-3f));
}

TEST(LookRotation, PointsForwardAlongTheVector) {
  struct Case {
    Vec3 forward, up;
    Quat expected;
  };
  // A positive x angle pitches down, so looking along (0, -1, 1) is 45 about x. With k_right as
  // up, the turned y axis has to point along x, which is -90 about z, because +90 takes x to y.
  const Case cases[] = {
      {k_forward, k_up, k_identity},
      {k_right, k_up, quat_from_euler({0, 90, 0})},
      {Vec3(2e-5f, 0, 0), k_up, quat_from_euler({0, 90, 0})},  // just above the zero length
      {k_back, k_up, quat_from_euler({0, 180, 0})},
      {Vec3(0, -1, 1), k_up, quat_from_euler({45, 0, 0})},
      {k_forward, k_right, quat_from_euler({0, 0, -90})},
  };
  for (const Case& c : cases) EXPECT_TRUE(same_rotation(look_rotation(c.forward, c.up), c.expected));
}

TEST(LookRotation, TinyForwardGivesIdentity) {
  // A length of exactly 1e-5 still counts as zero, while the 2e-5 vector in the table above is a
  // usable direction.
  for (Vec3 f : {k_zero3, Vec3(1e-5f, 0, 0), Vec3(0, 1e-6f, 1e-6f)}) EXPECT_EQ(look_rotation(f), k_identity);
}

TEST(LookRotation, ForwardParallelToUpUsesWorldForwardAsUp) {
  struct Case {
    Vec3 forward, up, expected_up;
  };
  // With up parallel to forward, or zero, the roll is undefined. World forward then takes the
  // place of up, and k_up does when forward itself lies along world forward. The expected_up
  // column holds the axis that the result's own up must reach.
  const Case cases[] = {
      {k_up, k_up, k_forward},
      {k_down, k_up, k_forward},
      {Vec3(0, 5, 0), Vec3(0, -2, 0), k_forward},
      {k_right, k_zero3, k_forward},
      {k_forward, k_forward, k_up},  // world forward is parallel too
      {k_back, k_forward, k_up},
  };
  for (const Case& c : cases) {
    Quat q = look_rotation(c.forward, c.up);
    ASSERT_TRUE(finite(q));
    EXPECT_TRUE(near(q * k_forward, glm::normalize(c.forward)));
    EXPECT_TRUE(near(q * k_up, c.expected_up));
  }
}

TEST(LookRotation, KeepsUpInThePlaneOfUpAndForwardForRandomInputs) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-1, 1);
  for (int i = 0; i < 1000; ++i) {
    Vec3 f{d(rng), d(rng), d(rng)}, up{d(rng), d(rng), d(rng)};
    // Skips a short forward, and an up within about 0.6 degrees of the forward line (sine below
    // 0.01). There the cross product is so small that rounding could break the tight tolerances
    // below.
    if (glm::length(f) < 0.1f || glm::length(glm::cross(glm::normalize(f), glm::normalize(up))) < 0.01f) continue;
    Quat q = look_rotation(f, up);
    EXPECT_TRUE(near(q * k_forward, glm::normalize(f)));
    // Right being perpendicular to the given up puts that up in the plane of the result's up and
    // forward. An upside-down result would pass this as well, so the sign check that follows rules
    // it out.
    EXPECT_NEAR(glm::dot(q * k_right, up), 0.0f, 1e-5f);
    EXPECT_GT(glm::dot(q * k_up, up), 0.0f);
  }
}

TEST(Slerp, ClampsTheFactorAndTakesTheShortestPath) {
  Quat a = angle_axis(10, k_up), b = angle_axis(90, k_up);
  struct Case {
    Quat a, b;
    float t;
    Quat expected;
  };
  // Halfway from 10 to 90 is 10 + 0.5 * 80 = 50. From 10 to 350 the short way is -20 degrees, so
  // the middle is 0. Factors -1 and 2 act like 0 and 1.
  const Case cases[] = {
      {a, b, -1, a},
      {a, b, 0, a},
      {a, b, 0.5f, angle_axis(50, k_up)},
      {a, b, 1, b},
      {a, b, 2, b},
      {a, b, k_nan, a},
      {a, -b, 0.5f, angle_axis(50, k_up)},                                  // -b is the same rotation as b
      {angle_axis(10, k_up), angle_axis(350, k_up), 0.5f, k_identity},     // through 0, not 180
      {Quat(0, 0, 0, 0), b, 1, b},                                         // a zero quaternion is the identity
      {k_identity, b * 4.0f, 0.5f, angle_axis(45, k_up)},                  // non-unit inputs
  };
  for (const Case& c : cases) EXPECT_TRUE(same_rotation(slerp_clamped(c.a, c.b, c.t), c.expected));
}

TEST(RotateTowards, TurnsByAtMostTheStepAndNeverPast) {
  Quat to = angle_axis(90, k_up);
  struct Case {
    float max_degrees;
    Quat expected;
  };
  // The remaining turn is 90, so a step of 200 lands on the target. A zero or negative step leaves
  // the start as it is and does not turn away from the target.
  const Case cases[] = {
      {30, angle_axis(30, k_up)}, {90, to}, {200, to}, {0, k_identity}, {-30, k_identity},
  };
  for (const Case& c : cases) EXPECT_TRUE(same_rotation(rotate_towards(k_identity, to, c.max_degrees), c.expected));
  // Opposite signs, same rotation: there is nothing left to turn, and the step of 5 must not move
  // it.
  EXPECT_TRUE(same_rotation(rotate_towards(to, -to, 5), to));
}

TEST(QuatAngle, MeasuresTheShorterTurn) {
  struct Case {
    Quat a, b;
    float expected;
  };
  // From 350 to 0 is 10 degrees, not 350. The 0.01 case rules out a plain arccosine of a float dot
  // product: the cosine of the half angle is about 1 - 3.8e-9, which rounds to 1 and would read as
  // an angle of 0.
  const Case cases[] = {
      {k_identity, angle_axis(90, k_up), 90},
      {angle_axis(350, k_up), k_identity, 10},
      {angle_axis(30, k_right), -angle_axis(30, k_right), 0},
      {k_identity, angle_axis(180, k_right), 180},
      {k_identity, angle_axis(0.01f, k_up), 0.01f},
      {Quat(0, 0, 0, 0), k_identity, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(quat_angle(c.a, c.b), c.expected, 1e-4f);
}

TEST(Normalized, ZeroQuaternionGivesIdentity) {
  EXPECT_EQ(normalized(Quat(0, 0, 0, 0)), k_identity);
  EXPECT_EQ(normalized(Quat(1e-6f, 0, 0, 0)), k_identity);
  // Quat takes w first, so the 3 lands in y.
  Quat q = normalized(Quat(0, 0, 3, 0));
  EXPECT_FLOAT_EQ(q.y, 1.0f);
}

TEST(Angles, DeltaAndLerpGoTheShorterWayRound) {
  struct Delta {
    float current, target, expected;
  };
  // Results lie in (-180, 180]: half a turn is reported as +180 whether the target is 180, -180 or
  // 540. From 0 to 190 gives 190 - 360 = -170.
  const Delta deltas[] = {
      {350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {0, -180, 180}, {0, 540, 180},
      {720, 0, 0},   {0, 190, -170}, {-10, 10, 20}, {0, 181, -179},
  };
  for (const Delta& d : deltas) EXPECT_FLOAT_EQ(delta_angle(d.current, d.target), d.expected) << d.current << " -> " << d.target;

  struct Lerp {
    float a, b, t, expected;
  };
  // The factor is clamped before use: 350 to 10 has a delta of 20, so t = 2 gives 350 + 20 = 370
  // and t = -1 stays at 350. From 0 to 270 the delta is -90, and half of it is -45.
  const Lerp lerps[] = {
      {350, 10, 0.5f, 360},  // not wrapped: a + delta * t
      {10, 350, 0.5f, 0},   {350, 10, 2, 370}, {350, 10, -1, 350}, {0, 270, 0.5f, -45}, {0, 90, k_nan, 0},
  };
  for (const Lerp& l : lerps) EXPECT_FLOAT_EQ(lerp_angle(l.a, l.b, l.t), l.expected) << l.a << " -> " << l.b;
}

TEST(Scalars, ClampAndStep) {
  struct Case {
    float actual, expected;
  };
  // repeat gives a value from 0 up to but not including the length: -1 becomes 359, and 7.5 with
  // length 2 becomes 7.5 - 3 * 2 = 1.5. Length 0 gives 0. A negative step in move_towards moves
  // away from the target, unlike in rotate_towards. inverse_lerp works with reversed ends, (2.5 -
  // 10) / (0 - 10) = 0.75, and gives 0 when both ends are equal.
  const Case cases[] = {
      {repeat(-1, 360), 359},
      {repeat(720, 360), 0},
      {repeat(-1e-6f, 360), 0},  // 360 - 1e-6 rounds to 360, which wraps
      {repeat(5, 0), 0},
      {repeat(7.5f, 2), 1.5f},
      {move_towards(0, 10, 3), 3},
      {move_towards(0, 10, 20), 10},
      {move_towards(10, 0, 3), 7},
      {move_towards(0, 10, -3), -3},
      {clamp01(k_nan), 0},
      {clamp01(-1), 0},
      {clamp01(2), 1},
      {clamp01(0.25f), 0.25f},
      {inverse_lerp(0, 10, 5), 0.5f},
      {inverse_lerp(0, 10, 20), 1},
      {inverse_lerp(5, 5, 5), 0},
      {inverse_lerp(10, 0, 2.5f), 0.75f},
      {lerp_clamped(0.0f, 10.0f, 1.5f), 10},
      {lerp_clamped(0.0f, 10.0f, -1.0f), 0},
      {lerp_clamped(0.0f, 10.0f, 0.3f), 3},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.actual, c.expected);
  EXPECT_TRUE(near(lerp_clamped(k_zero3, Vec3(10, 0, 0), 2.0f), {10, 0, 0}));
  EXPECT_TRUE(near(move_towards(k_zero3, Vec3(10, 0, 0), 3), {3, 0, 0}));
  // The target is 1 away and the step is 3, so the result stops at the target.
  EXPECT_TRUE(near(move_towards(k_zero3, Vec3(1, 0, 0), 3), {1, 0, 0}));
}

TEST(NormalizedOrZero, ZeroAtTheMinimumLengthAndUnitJustAbove) {
  struct Case {
    Vec3 v, expected;
  };
  const Case cases[] = {
      {{1e-5f, 0, 0}, k_zero3},
      {{std::nextafter(1e-5f, 1.0f), 0, 0}, k_right},
      {{0, -2e-5f, 0}, k_down},
      {k_zero3, k_zero3},
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
  };
  // With the default tolerance of 1e-5 the first case could pass even if the tiny input came back
  // unchanged, so a tighter one is needed.
  for (const Case& c : cases) EXPECT_TRUE(near(normalized_or_zero(c.v), c.expected, 1e-6f));
}

TEST(VectorAngles, MeasureAndSign) {
  struct Case {
    float actual, expected;
  };
  // The sign is taken about the axis: forward to right about up is positive, the reverse negative,
  // and opposite vectors give +180. A zero or tiny vector has no direction, so its angle is 0.
  const Case cases[] = {
      {angle_between(k_forward, k_right), 90},
      {angle_between(k_forward, k_back), 180},
      {angle_between(k_forward, Vec3(0, 0, 5)), 0},
      {angle_between(k_zero3, k_right), 0},
      {angle_between(k_zero3, k_left), 0},
      {angle_between(Vec3(1e-6f, 0, 0), k_left), 0},
      {signed_angle(k_forward, k_right, k_up), 90},
      {signed_angle(k_forward, k_left, k_up), -90},
      {signed_angle(k_right, k_forward, k_up), -90},
      {signed_angle(k_forward, k_back, k_up), 180},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, 1e-4f);
  EXPECT_TRUE(near(project_on_plane({1, 2, 3}, k_up), {1, 0, 3}));
  // The normal has length 5, so its length must be divided out. A zero normal names no plane and
  // leaves the vector unchanged.
  EXPECT_TRUE(near(project_on_plane({1, 2, 3}, {0, 5, 0}), {1, 0, 3}));
  EXPECT_TRUE(near(project_on_plane({1, 2, 3}, k_zero3), {1, 2, 3}));
}

TEST(SmoothDamp, FollowsTheCriticallyDampedSpringWithoutOvershoot) {
  float velocity = 0;
  // One step worked by hand: omega 2, x 0.2, decay 1 / 1.22108.
  EXPECT_NEAR(smooth_damp(0, 10, velocity, 1, 0.1f), 0.172638f, 1e-4f);
  // Worked through: the offset from the target is 0 - 10 = -10, and (0 + 2 * -10) * 0.1 = -2. The
  // position is then 10 + (-10 - 2) / 1.22108, and the velocity (0 + 2 * 2) / 1.22108.
  EXPECT_NEAR(velocity, 3.275786f, 1e-4f);

  float x = 0;
  velocity = 0;
  // velocity is state that each call reads and updates, so it has to be carried from step to step.
  // 120 steps of 1/60 are 2 seconds, more than six times the smoothing time of 0.3, enough to
  // settle near 10.
  for (int i = 0; i < 120; ++i) {
    x = smooth_damp(x, 10, velocity, 0.3f, 1.0f / 60.0f);
    ASSERT_LE(x, 10.0f);
  }
  EXPECT_NEAR(x, 10.0f, 0.05f);

  velocity = 0;
  // At most 5 units per second for 0.1 s allows 0.5 units; without the cap the same spring would
  // move about 1.73.
  float capped = smooth_damp(0, 100, velocity, 1, 0.1f, 5);
  EXPECT_LE(capped, 5 * 0.1f + 1e-4f);

  velocity = 3;
  EXPECT_EQ(smooth_damp(4, 4, velocity, 0.5f, 0), 4.0f);
  EXPECT_EQ(velocity, 0.0f);  // not 0 / 0
}

TEST(Trs, ScalesThenRotatesThenTranslates) {
  Mat4 m = trs({1, 2, 3}, angle_axis(90, k_up), {2, 1, 1});
  // (1, 0, 0) scales to (2, 0, 0), the quarter turn about up sends x to -z, giving (0, 0, -2), and
  // adding (1, 2, 3) gives (1, 2, 1). The w of 1 is what lets the translation apply.
  Vec4 p = m * Vec4(1, 0, 0, 1);
  EXPECT_TRUE(near(Vec3(p), {1, 2, 1}));
  EXPECT_EQ(trs(k_zero3, Quat(0, 0, 0, 0), k_one3), Mat4(1.0f));
}

TEST(Rotation, NeverReturnsNaNForOddInputs) {
  const std::vector<float> angles = {0, -0.0f, 1e-30f, 1e-7f, 90, -90, 180, 270, 360, 1e6f, -1e7f, 1e20f,
                                     std::numeric_limits<float>::denorm_min()};
  // In float, 1e20 squared overflows to infinity and 1e-30 squared underflows to 0, so a length
  // computed carelessly turns infinite or zero and a division by it can give NaN.
  const std::vector<Vec3> vectors = {k_zero3,           Vec3(1e-30f),       Vec3(1e-5f, 0, 0), Vec3(-1e-5f, 1e-6f, 0),
                                     k_up,              k_down,             k_forward,         Vec3(0, 1, 1e-7f),
                                     Vec3(1e20f),       Vec3(-3, 0.5f, 2), Vec3(std::numeric_limits<float>::denorm_min())};
  const std::vector<Quat> quats = {k_identity, Quat(0, 0, 0, 0), Quat(1e-30f, 0, 0, 0), Quat(-1, 0, 0, 0),
                                   Quat(0, 0, 1, 0), Quat(1e3f, 2, -5, 1e-3f), Quat(0.7071f, 0.7071f, 0, 0),
                                   quat_from_euler({90, 30, 20})};

  for (float a : angles) {
    for (Vec3 v : vectors) {
      ASSERT_TRUE(finite(angle_axis(a, v))) << a;
      ASSERT_TRUE(finite(quat_from_euler(v)));
      ASSERT_TRUE(finite(quat_from_euler(Vec3(a, a, -a))));
    }
  }
  for (Vec3 f : vectors) {
    ASSERT_TRUE(finite(normalized_or_zero(f)));
    for (Vec3 up : vectors) {
      ASSERT_TRUE(finite(look_rotation(f, up))) << f.x << "," << f.y << "," << f.z << " up " << up.y;
      ASSERT_TRUE(std::isfinite(angle_between(f, up)));
      ASSERT_TRUE(finite(project_on_plane(f, up)));
    }
  }
  for (Quat a : quats) {
    ASSERT_TRUE(finite(normalized(a)));
    ASSERT_TRUE(finite(euler_from_quat(a)));
    for (Quat b : quats) {
      ASSERT_TRUE(std::isfinite(quat_angle(a, b)));
      for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 3.0f, k_nan}) ASSERT_TRUE(finite(slerp_clamped(a, b, t)));
      for (float step : {0.0f, 1e-6f, 5.0f, 1e6f, -5.0f}) ASSERT_TRUE(finite(rotate_towards(a, b, step)));
    }
  }
}

}  // namespace
}  // namespace hv
