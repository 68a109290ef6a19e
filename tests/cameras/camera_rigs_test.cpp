/*
 * Builds small worlds, steps them frame by frame and compares where the camera rigs end up, or how
 * far they turn their target, with values worked out by hand. Most tests place objects through the
 * fixture, attach a rig, give it its target and then step. Where a target is moved or turned by
 * hand, a step usually comes first, so that the rig takes its offset from the starting layout and
 * the later steps are measured against it. World and input belong to the fixture; one test makes
 * its own worlds to repeat a run at two frame times.
 */
#include <gtest/gtest.h>

#include "cameras/camera_rigs.hpp"
#include "cameras/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"

namespace {

// The tolerance bounds each axis separately, not the distance between the points, so a failure
// shows which axis is off.
void expect_near(hv::Vec3 actual, hv::Vec3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Moves its object one unit along x in every ordinary update.
class Mover final : public hv::Behaviour {
public:
  void update() override { transform().translate({1.0f, 0.0f, 0.0f}, hv::Space::world); }
};

// A new fixture is built for each test, so objects, targets and scripted axes do not carry over.
class CameraRigs : public ::testing::Test {
protected:
  void SetUp() override {
    // Runs before every test in the same process, so registration has to bear being repeated.
    register_cameras_types();
    hv::set_log_to_stderr(false);
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  hv::GameObject& object(std::string_view name, hv::Vec3 position, float yaw = 0.0f) {
    auto& go = world.create_object(name);
    go.transform().set_position(position);
    go.transform().set_euler_angles({0.0f, yaw, 0.0f});
    return go;
  }

  hv::World world;
  // Declared after the world it is built from, and so destroyed before it.
  hv::Input input{world};
};

TEST_F(CameraRigs, CameraFollowKeepsItsWorldOffsetAndNeverTurns) {
  auto& target = object("Rabbit", {1, 0, 1});
  auto& camera = object("Camera", {1, 4, -5});
  camera.transform().set_euler_angles({20, 0, 0});
  const hv::Quat start_rotation = camera.transform().rotation();
  camera.add_component<CameraFollow>().target = &target;
  world.step();
  target.transform().set_euler_angles({0, 135, 0});  // turning in place moves nothing
  world.step();
  expect_near(camera.transform().position(), {1, 4, -5});
  EXPECT_LT(hv::quat_angle(camera.transform().rotation(), start_rotation), 1e-3f);
  target.transform().set_position({11, 2, 1});
  world.step();
  // The offset from the start is (0, 4, -6), so a target at (11, 2, 1) puts the camera at (11, 6,
  // -5), height included.
  expect_near(camera.transform().position(), {11, 6, -5});
  EXPECT_LT(hv::quat_angle(camera.transform().rotation(), start_rotation), 1e-3f);
}

TEST_F(CameraRigs, LookAtCameraSeesThisFramesMoveAndCameraLookAtTheLastOne) {
  auto& early = object("Early", {0, 0, -10});
  early.add_component<CameraLookAt>();
  auto& late = object("Late", {0, 0, -10});
  late.add_component<LookAtCamera>();
  auto& target = object("Target", {0, 0, 0});
  // The order matters: a Mover created before the rigs could move the target before the early rig
  // looks, and both would see the same position.
  target.add_component<Mover>();  // after the rigs in scene order
  early.get_component<CameraLookAt>()->target = &target;
  late.get_component<LookAtCamera>()->target = &target;
  world.step();
  // The ordinary update ran before the target moved; the late one after.
  expect_near(early.transform().forward(), {0, 0, 1});
  expect_near(late.transform().forward(), hv::normalized_or_zero({1, 0, 10}));
}

TEST_F(CameraRigs, FollowCameraClosesTheDampedShareOfTheYawGapWhateverTheFrameTime) {
  for (float frame_time : {1.0f / 60.0f, 0.1f}) {
    SCOPED_TRACE(frame_time);
    hv::World w;
    auto& target = w.create_object("Rabbit");
    auto& camera = w.create_object("Camera");
    camera.transform().set_position({0, 2, -5});
    auto& rig = camera.add_component<FollowCamera>();
    rig.target = &target;
    rig.damping = 0.5f;
    w.step(frame_time);  // start takes the offset (0, -2, 5) and the rig settles behind
    target.transform().set_euler_angles({0, 90, 0});
    w.step(frame_time);
    // Half of the 90 degree gap is 45, which turns the offset (0, -2, 5) into (s, -2, s) with s
    // about 3.54; the camera sits at the target minus that.
    const float s = std::sqrt(0.5f) * 5.0f;
    expect_near(camera.transform().position(), {-s, 2, -s});
    EXPECT_NEAR(camera.transform().euler_angles().y, 45.0f, 1e-2f);
    w.step(frame_time);
    // The remaining gap is 45, and half of it adds 22.5 to the yaw.
    EXPECT_NEAR(camera.transform().euler_angles().y, 67.5f, 1e-2f);
  }
}

// The short way is 20 degrees through 0, whereas a plain average of 350 and 10 would give 180.
TEST_F(CameraRigs, FollowCameraTakesTheShorterWayFrom350To10) {
  auto& target = object("Rabbit", {0, 0, 0}, 10.0f);
  auto& camera = object("Camera", {0, 2, -5}, 350.0f);
  auto& rig = camera.add_component<FollowCamera>();
  rig.target = &target;
  rig.damping = 0.5f;
  world.step();
  // Halfway from 350 to 10 is 0: still behind the target, not swung round to its front.
  expect_near(camera.transform().position(), {0, 2, -5});
  const float yaw = camera.transform().euler_angles().y;
  // Rounding may leave the yaw just above 0 or just below 360, so both ends pass.
  EXPECT_TRUE(yaw < 1e-2f || yaw > 360.0f - 1e-2f) << yaw;
}

TEST_F(CameraRigs, FollowCameraWithFullDampingSnapsBehindTheTarget) {
  auto& target = object("Rabbit", {3, 0, 3});
  auto& camera = object("Camera", {3, 2, -2});
  camera.add_component<FollowCamera>().target = &target;
  world.step();
  target.transform().set_euler_angles({0, 180, 0});
  world.step();
  // Damping stays at its default here. The half turn makes the offset (0, -2, -5), and (3, 0, 3)
  // minus that is (3, 2, 8).
  expect_near(camera.transform().position(), {3, 2, 8});
  expect_near(camera.transform().forward(), hv::normalized_or_zero({0, -2, -5}));
}

TEST_F(CameraRigs, MouseAimCameraTurnsTheTargetTwoDegreesPerFramePerUnitOfLook) {
  auto& target = object("Rabbit", {0, 0, 0});
  auto& camera = object("Camera", {0, 0, -5});
  camera.add_component<MouseAimCamera>().target = &target;
  input.set_script_axis("Mouse X", 1.0f);
  world.step_frames(3);
  EXPECT_NEAR(target.transform().euler_angles().y, 6.0f, 1e-3f);
  input.set_script_axis("Mouse X", -0.5f);
  world.step_frames(2);
  // Three frames at 1 gave 6 degrees; two at -0.5 take back 2, leaving 4.
  EXPECT_NEAR(target.transform().euler_angles().y, 4.0f, 1e-3f);
}

TEST_F(CameraRigs, MouseAimCameraWithoutLookFollowsTheTargetsOwnTurnsAtAThirtyDegreePitch) {
  auto& target = object("Rabbit", {2, 0, 2});
  auto& camera = object("Camera", {2, 0, -3});
  camera.add_component<MouseAimCamera>().target = &target;
  world.step();  // offset (0, 0, 5)
  target.transform().set_euler_angles({0, 90, 0});
  world.step();
  const hv::Vec3 expected = hv::Vec3(2, 0, 2) - hv::quat_from_euler({-30, 90, 0}) * hv::Vec3(0, 0, 5);
  expect_near(camera.transform().position(), expected);
  expect_near(camera.transform().forward(), hv::normalized_or_zero(hv::Vec3(2, 0, 2) - expected));
  EXPECT_NEAR(target.transform().euler_angles().y, 90.0f, 1e-3f);
}

TEST_F(CameraRigs, ARigWithoutTargetStaysPutAndWarnsOnce) {
  // Capture starts before the rig exists, and the count covers warnings from any source, so three
  // frames must produce exactly one.
  hv::LogCapture log;
  auto& camera = object("Camera", {1, 2, 3});
  camera.add_component<FollowCamera>();
  world.step_frames(3);
  expect_near(camera.transform().position(), {1, 2, 3});
  EXPECT_EQ(log.count(hv::LogLevel::warning), 1u);
}

}  // namespace
