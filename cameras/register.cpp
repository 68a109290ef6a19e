/*
 * Adds nine types to the one shared class registry, each under a string that matches its C++ class
 * name.
 */
#include "cameras/register.hpp"

#include "cameras/camera_rigs.hpp"
#include "cameras/foodbtn.hpp"
#include "cameras/kitten_movement.hpp"
#include "cameras/moving_cube.hpp"
#include "cameras/orbit_camera.hpp"
#include "engine/core/reflect.hpp"

void register_cameras_types() {
  auto& registry = hv::ClassRegistry::instance();
  registry.add<CameraFollow>("CameraFollow");
  registry.add<CameraLookAt>("CameraLookAt");
  registry.add<FollowCamera>("FollowCamera");
  registry.add<LookAtCamera>("LookAtCamera");
  registry.add<MouseAimCamera>("MouseAimCamera");
  registry.add<OrbitCamera>("OrbitCamera");
  // The string keeps the class's exact spelling, including the lower-case first letter, as does
  // kittenMovement below.
  registry.add<foodbtn>("foodbtn");
  registry.add<MovingCube>("MovingCube");
  registry.add<kittenMovement>("kittenMovement");
}
