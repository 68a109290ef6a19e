// The play camera on real physics with the player's rabbit: the look axes turn the view and the
// stick then moves the rabbit the new way; scenery between camera and rabbit pulls the camera in
// front of it, and it eases back out once the way is clear; food just ahead of the rabbit is seen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cameras/orbit_camera.hpp"
#include "cameras/register.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/register.hpp"
#include "rabbit/rabbit_fixture.hpp"

namespace {

using hv::Vec3;

float flat_yaw_degrees(Vec3 v) { return std::atan2(v.x, v.z) * 180.0f / 3.14159265f; }

class PlayCamera : public rabbit_test::RabbitWorld {
protected:
  void SetUp() override {
    register_cameras_types();
    hv::register_render_types();
    ground();
    r = rabbit({0.0f, 0.02f, 0.0f});
    hv::GameObject& cam = spawn("Main Camera", {0.0f, 3.0f, -4.0f});
    cam.set_tag("MainCamera");
    view = &cam.add_component<hv::Camera>();
    rig = &cam.add_component<OrbitCamera>();
    rig->target = r.object;
    camera = &cam;
    fixed_steps(10);
  }

  Vec3 camera_forward_flat() const {
    Vec3 f = camera->transform().forward();
    f.y = 0.0f;
    return glm::normalize(f);
  }

  rabbit_test::Rabbit r;
  hv::GameObject* camera = nullptr;
  hv::Camera* view = nullptr;
  OrbitCamera* rig = nullptr;
};

TEST_F(PlayCamera, StartsBehindTheRabbitLookingAtIt) {
  EXPECT_NEAR(rig->yaw, 0.0f, 1e-3f);
  EXPECT_LT(camera->transform().position().z, -1.0f);
  EXPECT_NEAR(rig->current_distance(), rig->distance, 1e-4f);
  // It looks along the line to the pivot turned view_raise degrees up: the rabbit sits low in the
  // frame, straight ahead.
  const Vec3 to_pivot = glm::normalize(rig->pivot() - camera->transform().position());
  const Vec3 forward = camera->transform().forward();
  EXPECT_NEAR(glm::degrees(std::acos(std::clamp(glm::dot(to_pivot, forward), -1.0f, 1.0f))), rig->view_raise, 0.05f);
  EXPECT_GT(forward.y, to_pivot.y);
  EXPECT_NEAR(forward.x, 0.0f, 1e-4f);
}

TEST_F(PlayCamera, AMouseTurnChangesTheYawAndTheStickThenMovesTheRabbitTheNewWay) {
  // One frame of mouse motion (as the devices feed it: pixels times the sensitivity).
  input.set_script_axis("Mouse X", 60.0f);
  world.step(0.02f);
  input.set_script_axis("Mouse X", 0.0f);
  world.step(0.02f);
  EXPECT_NEAR(rig->yaw, 90.0f, 1e-3f);
  EXPECT_NEAR(flat_yaw_degrees(camera_forward_flat()), 90.0f, 0.1f);
  EXPECT_NEAR(camera->transform().position().x, -rig->distance * std::cos(rig->pitch * 3.14159265f / 180.0f), 0.05f);

  // "Up" on the stick walks along the view: +x now, not the rabbit's old +z.
  const Vec3 start = r.object->transform().position();
  input.set_script_axis("Vertical", 1.0f);
  for (int i = 0; i < 90; ++i) world.step(0.02f);
  input.set_script_axis("Vertical", 0.0f);
  const Vec3 moved = r.object->transform().position() - start;
  ASSERT_GT(glm::length(Vec3(moved.x, 0.0f, moved.z)), 1.0f);
  EXPECT_NEAR(flat_yaw_degrees(moved), 90.0f, 15.0f);
  EXPECT_NEAR(flat_yaw_degrees(r.object->transform().forward()), 90.0f, 10.0f);  // and it faces that way
  // The camera follows the rabbit without turning back behind it.
  EXPECT_NEAR(rig->yaw, 90.0f, 1e-3f);
}

TEST_F(PlayCamera, PitchFollowsTheVerticalLookAxisWithinItsLimits) {
  input.set_script_axis("Mouse Y", 1000.0f);  // far up
  world.step(0.02f);
  EXPECT_FLOAT_EQ(rig->pitch, rig->min_pitch);
  input.set_script_axis("Mouse Y", -1000.0f);
  world.step(0.02f);
  EXPECT_FLOAT_EQ(rig->pitch, rig->max_pitch);
  input.set_script_axis("Mouse Y", 0.0f);
  // Paused, the look axes do nothing.
  world.time().set_time_scale(0.0f);
  input.set_script_axis("Mouse X", 30.0f);
  world.step(0.02f);
  EXPECT_NEAR(rig->yaw, 0.0f, 1e-3f);
}

TEST_F(PlayCamera, AWallBetweenCameraAndRabbitPullsTheCameraInFrontOfItUntilItIsGone) {
  // A wall 1.5 behind the rabbit, across the camera's line.
  hv::GameObject& wall = spawn("Wall", {0.0f, 1.0f, -1.5f});
  box_collider(wall, {4.0f, 4.0f, 0.2f});
  world.step(0.02f);
  const float wall_front = -1.5f + 0.1f;
  EXPECT_GT(camera->transform().position().z, wall_front) << "the camera is behind (or inside) the wall";
  EXPECT_LT(rig->current_distance(), rig->distance - 1.0f);
  // Still facing the rabbit.
  // It looks along the line to the pivot turned view_raise degrees up: the rabbit sits low in the
  // frame, straight ahead.
  const Vec3 to_pivot = glm::normalize(rig->pivot() - camera->transform().position());
  const Vec3 forward = camera->transform().forward();
  EXPECT_NEAR(glm::degrees(std::acos(std::clamp(glm::dot(to_pivot, forward), -1.0f, 1.0f))), rig->view_raise, 0.05f);
  EXPECT_GT(forward.y, to_pivot.y);
  EXPECT_NEAR(forward.x, 0.0f, 1e-4f);

  // A companion walking through the line does not pull it in.
  hv::GameObject& friend_rabbit = spawn("Companion", {0.0f, 0.5f, -1.0f});
  friend_rabbit.add_component<hv::SphereCollider>().set_radius(0.4f);
  friend_rabbit.add_component<hv::Rigidbody>().use_gravity = false;
  wall.set_active(false);
  world.step(0.02f);
  const float pulled = rig->current_distance();
  EXPECT_LT(pulled, rig->distance);  // eases out, does not jump back
  for (int i = 0; i < 120; ++i) world.step(0.02f);
  EXPECT_NEAR(rig->current_distance(), rig->distance, 1e-4f);
}

TEST_F(PlayCamera, FoodAMetreInFrontOfTheRabbitIsOnScreenAndNotHiddenByIt) {
  hv::GameObject& carrot = food("carrot", {0.0f, 0.0f, 1.0f});
  for (int i = 0; i < 20; ++i) world.step(0.02f);
  const hv::Vec2 screen{1280.0f, 720.0f};
  const Vec3 at = carrot.transform().position() + Vec3(0.0f, 0.15f, 0.0f);
  const Vec3 p = view->world_to_screen_point(at, screen);
  EXPECT_GT(p.z, 0.0f);
  EXPECT_GT(p.x, 0.1f * screen.x);
  EXPECT_LT(p.x, 0.9f * screen.x);
  EXPECT_GT(p.y, 0.1f * screen.y);
  EXPECT_LT(p.y, 0.9f * screen.y);
  // The line of sight meets the carrot before any part of the rabbit.
  hv::RaycastHit hit;
  const Vec3 eye = camera->transform().position();
  ASSERT_TRUE(physics.raycast(eye, glm::normalize(at - eye), 20.0f, hit, hv::k_all_layers, hv::QueryTriggers::ignore));
  EXPECT_EQ(hit.object, &carrot) << "seen first: " << hit.object->name();
}

}  // namespace
