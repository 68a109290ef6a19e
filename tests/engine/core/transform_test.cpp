/*
 * Checks positions, rotations and scales through parent chains, the rules for changing a parent,
 * lookup by path, and Euler angles. Tests build small hierarchies with `make`, which sets local
 * values, and compare the world values with results worked out by hand or recorded before the
 * change. Floating-point results are compared within a tolerance, and angles through
 * `same_degrees`, which treats whole turns as equal. Objects of one test stay in its world, so
 * loops that reuse a name hold on to references and don't look objects up.
 */
#include <cmath>

#include "fixture.hpp"

namespace core_test {
namespace {

using hv::Quat;
using hv::Vec3;

::testing::AssertionResult same_degrees(Vec3 actual, Vec3 expected, float tolerance = 1e-2f) {
  // Compares each angle on the circle: 359.995 against 0 gives d = 359.995, and the smaller way
  // round, 0.005, is within the tolerance. Whole turns are therefore invisible here, and a test
  // that cares about the range must check it separately.
  for (int i = 0; i < 3; ++i) {
    float d = std::fmod(std::abs(actual[i] - expected[i]), 360.0f);
    if (std::min(d, 360.0f - d) > tolerance)
      return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                           << expected.x << ", " << expected.y << ", " << expected.z << ")";
  }
  return ::testing::AssertionSuccess();
}

class TransformTest : public CoreTest {
protected:
  // The parent is given at creation, before the pose is set, so all three values are relative to
  // it.
  hv::Transform& make(std::string_view name, Vec3 position, Vec3 euler, Vec3 scale, hv::Transform* parent = nullptr) {
    hv::Transform& t = world.create_object(name, parent).transform();
    t.set_local_position(position);
    t.set_local_euler_angles(euler);
    t.set_local_scale(scale);
    return t;
  }
};

// The scale is a single number on purpose. An uneven scale on a turned parent produces shear,
// which a child's position, rotation and scale cannot express, so its world pose could not be kept
// exactly.
struct ParentCase {
  const char* label;
  Vec3 position, euler;
  float scale;
};
const ParentCase k_parents[] = {
    {"moved", {3, -2, 5}, {0, 0, 0}, 1.0f},
    {"turned", {0, 0, 0}, {0, 90, 0}, 1.0f},
    {"scaled", {1, 1, 1}, {0, 0, 0}, 2.5f},
    {"turned_and_scaled", {10, 0, -4}, {30, 45, 60}, 0.5f},
};

TEST_F(TransformTest, SetParentKeepsTheWorldPoseUnderMovedTurnedAndScaledParents) {
  for (const ParentCase& c : k_parents) {
    SCOPED_TRACE(c.label);
    hv::Transform& grand = make("Grand", {0, 2, 0}, {0, 0, 20}, Vec3(2.0f));
    hv::Transform& parent = make("Parent", c.position, c.euler, Vec3(c.scale), &grand);
    hv::Transform& child = make("Child", {1, 2, 3}, {10, 20, 30}, {1, 2, 1});
    // Recorded while the child is still a root, so these are the values that both changes of
    // parent must preserve.
    const Vec3 position = child.position();
    const Quat rotation = child.rotation();
    const Vec3 scale = child.lossy_scale();
    // A point away from the origin depends on rotation and scale together, so it catches errors
    // that the position alone would not show.
    const Vec3 far_point = child.transform_point({0.5f, -1, 2});

    child.set_parent(&parent);
    EXPECT_EQ(child.parent(), &parent);
    EXPECT_TRUE(near(child.position(), position));
    EXPECT_TRUE(same_rotation(child.rotation(), rotation));
    EXPECT_TRUE(near(child.lossy_scale(), scale));
    EXPECT_TRUE(near(child.transform_point({0.5f, -1, 2}), far_point));

    // Going back to no parent converts the pose a second time, now from local values under two
    // ancestors to plain world values.
    child.set_parent(nullptr);
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_TRUE(near(child.position(), position));
    EXPECT_TRUE(same_rotation(child.rotation(), rotation));
    EXPECT_TRUE(near(child.lossy_scale(), scale));
  }
}

TEST_F(TransformTest, SetParentWithoutKeepingTheWorldPoseKeepsTheLocalValues) {
  hv::Transform& parent = make("Parent", {10, 0, 0}, {0, 90, 0}, Vec3(2.0f));
  hv::Transform& child = make("Child", {0, 0, 1}, {0, 0, 0}, Vec3(1.0f));
  // With `false` the local numbers stay and the world pose jumps: (0, 0, 1) doubled is (0, 0, 2),
  // turned right it is (2, 0, 0), and moved by the parent it becomes (12, 0, 0).
  child.set_parent(&parent, false);
  EXPECT_TRUE(near(child.local_position(), {0, 0, 1}));
  EXPECT_TRUE(near(child.local_scale(), Vec3(1.0f)));
  EXPECT_TRUE(near(child.position(), {12, 0, 0}));  // forward turned to the right, doubled
  EXPECT_TRUE(same_rotation(child.rotation(), parent.rotation()));
  EXPECT_TRUE(near(child.lossy_scale(), Vec3(2.0f)));
}

TEST_F(TransformTest, RefusesAParentInsideItsOwnSubtree) {
  hv::Transform& a = make("A", {1, 0, 0}, {}, Vec3(1));
  hv::Transform& b = make("B", {0, 1, 0}, {}, Vec3(1), &a);
  hv::Transform& c = make("C", {0, 0, 1}, {}, Vec3(1), &b);
  // Covers the object itself, its child and its grandchild. All three would close a loop in the
  // hierarchy, and all are refused with the same message.
  for (hv::Transform* candidate : {&a, &b, &c}) {
    SCOPED_TRACE(candidate->game_object().name());
    hv::LogCapture cap;
    a.set_parent(candidate);
    EXPECT_TRUE(cap.contains(hv::LogLevel::error, "own descendant")) << "refusal is logged";
    // Links are checked from both ends, parent and child count, since a refusal halfway through
    // would leave them disagreeing.
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_EQ(c.parent(), &b);
    EXPECT_EQ(a.child_count(), 1u);
    EXPECT_EQ(b.child_count(), 1u);
    // The three unit offsets of A, B and C add up to this point only if the chain is unbroken.
    EXPECT_TRUE(near(c.position(), {1, 1, 1}));
  }
  EXPECT_EQ(world.find("A"), &a.game_object()) << "A is still a root of the scene";
}

TEST_F(TransformTest, RefusesAParentThatIsBeingDestroyed) {
  hv::Transform& doomed = make("Doomed", {5, 0, 0}, {}, Vec3(1));
  hv::Transform& child = make("Child", {1, 0, 0}, {}, Vec3(1));
  // Destroying only marks the object until the next step frees it, so `doomed` may still be used
  // as a candidate parent here.
  world.destroy(doomed.game_object());
  hv::LogCapture cap;
  child.set_parent(&doomed);
  EXPECT_EQ(child.parent(), nullptr);
  EXPECT_TRUE(cap.contains(hv::LogLevel::error, "Doomed"));
  world.step();  // frees Doomed; the child must not point at it
  EXPECT_TRUE(child.game_object().active_in_hierarchy());
  EXPECT_TRUE(near(child.position(), {1, 0, 0}));
  EXPECT_EQ(world.find("Child"), &child.game_object());

  hv::Transform& other = make("Other", {}, {}, Vec3(1));
  world.destroy(other.game_object());
  // Creation under a dying parent does not fail: the object is made all the same and outlives the
  // step that frees Other.
  hv::GameObject& made = world.create_object("Made", &other);
  EXPECT_EQ(made.transform().parent(), nullptr) << "created as a root instead";
  world.step();
  EXPECT_EQ(world.find("Made"), &made);
}

TEST_F(TransformTest, ConvertsPointsAndDirectionsBetweenLocalAndWorldSpace) {
  // Parent at (10, 0, 0), turned 90 degrees right, twice as big: its forward is the world's right.
  hv::Transform& parent = make("Parent", {10, 0, 0}, {0, 90, 0}, Vec3(2.0f));
  hv::Transform& child = make("Child", {0, 0, 1}, {0, 0, 0}, Vec3(1.0f), &parent);
  struct Case {
    const char* label;
    hv::Transform* t;
    Vec3 local_point, world_point, local_direction, world_direction;
  };
  // For "child forward", the local point (0, 0, 1) plus the child's offset is (0, 0, 2) in the
  // parent. Doubled and turned right it is (4, 0, 0), and with the parent's position (14, 0, 0).
  // The direction (0, 0, 5) is only turned, so it keeps its length of 5.
  const Case cases[] = {
      {"parent origin", &parent, {0, 0, 0}, {10, 0, 0}, hv::k_forward, hv::k_right},
      {"parent forward", &parent, {0, 0, 1}, {12, 0, 0}, hv::k_right, hv::k_back},
      {"parent up", &parent, {0, 3, 0}, {10, 6, 0}, hv::k_up, hv::k_up},
      {"child origin", &child, {0, 0, 0}, {12, 0, 0}, hv::k_forward, hv::k_right},
      {"child forward", &child, {0, 0, 1}, {14, 0, 0}, {0, 0, 5}, {5, 0, 0}},  // directions ignore scale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(near(c.t->transform_point(c.local_point), c.world_point));
    EXPECT_TRUE(near(c.t->inverse_transform_point(c.world_point), c.local_point));
    EXPECT_TRUE(near(c.t->transform_direction(c.local_direction), c.world_direction));
    EXPECT_TRUE(near(c.t->inverse_transform_direction(c.world_direction), c.local_direction));
    // The fourth component of 1 makes the matrix apply its translation. The matrices must agree
    // with the point functions in both directions.
    EXPECT_TRUE(near(Vec3(c.t->local_to_world() * hv::Vec4(c.local_point, 1.0f)), c.world_point));
    EXPECT_TRUE(near(Vec3(c.t->world_to_local() * hv::Vec4(c.world_point, 1.0f)), c.local_point));
  }
}

TEST_F(TransformTest, PointConversionRoundTripsThroughAChainWithUnevenScale) {
  // Uneven scales under turned parents shear the space, so the inverse has to undo the whole chain
  // and not merely one combined rotation and scale.
  hv::Transform& a = make("A", {1, 2, 3}, {10, 200, 30}, {1, 2, 3});
  hv::Transform& b = make("B", {-4, 0, 2}, {45, 0, 300}, {0.5f, 1, 4}, &a);
  hv::Transform& c = make("C", {0, 1, 0}, {0, 0, 90}, {2, 2, 2}, &b);
  // The zero vector is included because a direction conversion that normalised its input would
  // divide by zero.
  for (Vec3 p : {Vec3(0), Vec3(1, 0, 0), Vec3(-3, 7, 0.25f)}) {
    EXPECT_TRUE(near(c.inverse_transform_point(c.transform_point(p)), p, 1e-3f));
    EXPECT_TRUE(near(c.transform_point(p), Vec3(c.local_to_world() * hv::Vec4(p, 1.0f)), 1e-3f));
    EXPECT_TRUE(near(c.inverse_transform_direction(c.transform_direction(p)), p, 1e-3f));
  }
}

TEST_F(TransformTest, FindsChildrenByNameAndByIndexedPath) {
  hv::Transform& body = make("Body", {}, {}, Vec3(1));
  hv::Transform& arm0 = make("Arm", {}, {}, Vec3(1), &body);
  hv::Transform& arm1 = make("Arm", {}, {}, Vec3(1), &body);
  hv::Transform& hand0 = make("Hand", {}, {}, Vec3(1), &arm0);
  hv::Transform& hand1 = make("Hand", {}, {}, Vec3(1), &arm1);
  // This child's literal name looks like an index, and a second "Bone" is made below to compete
  // for the same path. The exact name must win.
  hv::Transform& literal = make("Bone[1]", {}, {}, Vec3(1), &body);
  hv::Transform& bone0 = make("Bone", {}, {}, Vec3(1), &body);
  make("Bone", {}, {}, Vec3(1), &body);
  hv::Transform& dead = make("Tail", {}, {}, Vec3(1), &body);
  hv::Transform& tail = make("Tail", {}, {}, Vec3(1), &body);
  // No step follows, so the dead Tail is still among the children and the lookup itself has to
  // pass over it.
  world.destroy(dead.game_object());

  struct Case {
    const char* path;
    hv::Transform* expected;
  };
  // A part without an index takes the first match, so "Arm/Hand" leads to the hand of the first
  // arm. "Hand" alone finds nothing, because a transform searches its direct children and not
  // deeper. Case matters, and an index past the last match or an empty path gives null.
  const Case cases[] = {
      {"Arm", &arm0},
      {"Arm[0]", &arm0},
      {"Arm[1]", &arm1},
      {"Arm[1]/Hand", &hand1},
      {"Arm/Hand", &hand0},
      {"Arm[2]", nullptr},
      {"Hand", nullptr},
      {"arm", nullptr},
      {"Bone[1]", &literal},
      {"Bone", &bone0},
      {"Tail", &tail},
      {"Missing", nullptr},
      {"Arm[1]/Hand/Finger", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(body.find(c.path), c.expected);
  }
  EXPECT_EQ(world.find("Body/Arm[1]/Hand"), &hand1.game_object());
  EXPECT_EQ(world.find("Hand"), &hand0.game_object()) << "a plain name searches everywhere, in scene order";
  // Deactivating the arm hides its hand too, so the search by plain name moves on to the hand of
  // the other arm.
  arm0.game_object().set_active(false);
  EXPECT_EQ(world.find("Hand"), &hand1.game_object()) << "inactive objects are skipped";
  EXPECT_EQ(world.find("Body/Arm/Hand"), nullptr);
  EXPECT_EQ(body.find("Arm/Hand"), &hand0) << "the transform's find sees inactive children";
}

TEST_F(TransformTest, EulerAnglesReadBackTheWayTheyWereSet) {
  struct Case {
    Vec3 set, read;
  };
  // Angles read back within 0 to 360, so -30 becomes 330. A pitch beyond straight up or down comes
  // back as another triple for the same rotation: 180 about x equals 180 about y and z together.
  // At a pitch of exactly 90, yaw and roll turn about the same axis, and here the whole turn is
  // read as yaw.
  const Case cases[] = {
      {{30, 45, 60}, {30, 45, 60}},     {{350, 10, 200}, {350, 10, 200}}, {{0, 270, 0}, {0, 270, 0}},
      {{300, 120, 15}, {300, 120, 15}}, {{-30, -90, 0}, {330, 270, 0}},   {{180, 0, 0}, {0, 180, 180}},
      {{90, 30, 0}, {90, 30, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.set.x << " " << c.set.y << " " << c.set.z);
    hv::Transform& t = make("T", {}, {}, Vec3(1));
    t.set_euler_angles(c.set);
    EXPECT_TRUE(same_degrees(t.euler_angles(), c.read));
    for (int i = 0; i < 3; ++i) {
      // Needed beside `same_degrees`, which would accept 360 in place of 0.
      EXPECT_GE(t.euler_angles()[i], 0.0f);
      EXPECT_LT(t.euler_angles()[i], 360.0f);
    }
    EXPECT_TRUE(same_rotation(t.rotation(), hv::quat_from_euler(c.set)));
  }
}

TEST_F(TransformTest, WorldAndLocalEulerAnglesDifferByTheParentsTurn) {
  hv::Transform& parent = make("Parent", {}, {0, 90, 0}, Vec3(1));
  hv::Transform& child = make("Child", {}, {}, Vec3(1), &parent);
  // Sets the world angle, so the parent's turn is taken out of the local one: 30 - 90 = -60, which
  // reads as 300.
  child.set_euler_angles({0, 30, 0});
  EXPECT_TRUE(same_degrees(child.euler_angles(), {0, 30, 0}));
  EXPECT_TRUE(same_degrees(child.local_euler_angles(), {0, 300, 0}));

  child.set_local_euler_angles({10, 20, 30});
  EXPECT_TRUE(same_degrees(child.local_euler_angles(), {10, 20, 30}));
  EXPECT_TRUE(same_rotation(child.rotation(), hv::quat_from_euler({0, 90, 0}) * hv::quat_from_euler({10, 20, 30})));
  // Applied z, then x, then y: the roll acts first, in the object's own frame.
  EXPECT_TRUE(near(hv::quat_from_euler({0, 90, 90}) * hv::k_right, hv::k_up));
  // Pitch acts before yaw: it tips forward to straight down, and turning about the vertical axis
  // then changes nothing. In the opposite order the result would be different.
  EXPECT_TRUE(near(hv::quat_from_euler({90, 90, 0}) * hv::k_forward, hv::k_down));
}

}  // namespace
}  // namespace core_test
