#pragma once
// A camera: where the 3D view is drawn from. The renderer draws the main camera's view: the first
// active, enabled Camera on an object tagged "MainCamera", else the first active, enabled Camera
// in scene order. With no camera at all only the UI is drawn, over the default background.
//
// The camera looks along its object's forward axis (+z) with its up axis (+y) up; the vertical
// field of view is kept and the horizontal one follows the screen's aspect.

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

class World;

enum class CameraClear { skybox, solid_color };

template <>
struct EnumNames<CameraClear> {
  static constexpr std::pair<std::string_view, CameraClear> entries[] = {{"Skybox", CameraClear::skybox},
                                                                         {"SolidColor", CameraClear::solid_color}};
};

class Camera : public Component {
public:
  /// Background where no camera draws, and the solid clear colour's default.
  static constexpr Vec4 k_default_background{0.19f, 0.30f, 0.47f, 1.0f};

  float field_of_view = 60.0f;  ///< Vertical, degrees. [Limits: 1 <= fov <= 179]
  float near_clip = 0.3f;       ///< World units. [Limits: > 0]
  float far_clip = 1000.0f;     ///< World units. [Limits: > near_clip]
  CameraClear clear_flags = CameraClear::skybox;
  Vec4 background = k_default_background;  ///< RGBA 0..1, drawn when clear_flags is SolidColor.

  /// World space to the renderer's eye space (x right, y up, looking down −z), scale ignored.
  Mat4 view_matrix() const;
  /// Perspective projection for a screen of this width / height (OpenGL clip space, z in −1..1).
  Mat4 projection_matrix(float aspect) const;
  /// A world point in screen pixels (origin bottom left, y up) and its distance in front of the
  /// camera (z; negative behind it) on a screen of `screen` pixels.
  Vec3 world_to_screen_point(Vec3 world_point, Vec2 screen) const;

  /// The camera the renderer draws from (see above), or null.
  static Camera* main(const World& world);

  static void describe(Describer<Camera>& d) {
    d.field("field_of_view", &Camera::field_of_view).range(1, 179);
    d.field("near_clip", &Camera::near_clip).positive();
    d.field("far_clip", &Camera::far_clip).positive();
    d.field("clear_flags", &Camera::clear_flags);
    d.field("background", &Camera::background);
    d.validate([](const Camera& c) {
      if (c.far_clip > c.near_clip) return hv::Status();
      return hv::Status::failure("far_clip must be greater than near_clip");
    });
  }
};

}  // namespace hv
