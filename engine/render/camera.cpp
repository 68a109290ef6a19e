/*
 * Builds the view and projection matrices from a camera's pose and lens fields, and maps world
 * points to screen pixels through the same two matrices, so a projected point lands where the mesh
 * is drawn.
 */
#include "engine/render/camera.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/world.hpp"

namespace hv {

Mat4 Camera::view_matrix() const {
  // The engine's frame is left-handed (z forward); OpenGL's eye space looks down −z. Flipping z
  // after the inverse pose turns one into the other.
  const Transform& t = transform();
  const Mat4 pose = trs(t.position(), t.rotation(), Vec3(1.0f));
  const Mat4 flip = glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f));
  return flip * glm::inverse(pose);
}

Mat4 Camera::projection_matrix(float aspect) const {
  const float fov = glm::radians(glm::clamp(field_of_view, 1.0f, 179.0f));
  // Bad clip distances are replaced here, not stored: near 0.3 with far 0.1 projects with far 0.6.
  const float near_plane = near_clip > 0.0f ? near_clip : 0.01f;
  const float far_plane = far_clip > near_plane ? far_clip : near_plane * 2.0f;
  return glm::perspective(fov, aspect > 0.0f ? aspect : 1.0f, near_plane, far_plane);
}

Vec3 Camera::world_to_screen_point(Vec3 world_point, Vec2 screen) const {
  const float aspect = screen.y > 0.0f ? screen.x / screen.y : 1.0f;
  const Vec4 eye = view_matrix() * Vec4(world_point, 1.0f);
  const Vec4 clip = projection_matrix(aspect) * eye;
  // In a perspective projection clip.w is the depth in front of the camera; near zero the divide
  // below would blow up, so the screen's centre is returned.
  if (std::abs(clip.w) < 1e-8f) return Vec3(screen * 0.5f, -eye.z);
  const Vec2 ndc = Vec2(clip.x, clip.y) / clip.w;
  return Vec3((ndc * 0.5f + 0.5f) * screen, -eye.z);
}

Camera* Camera::main(const World& world) {
  if (GameObject* tagged = world.find_with_tag("MainCamera"))
    if (Camera* camera = tagged->get_component<Camera>(); camera != nullptr && camera->is_active_and_enabled())
      return camera;
  return world.find_object_of_type<Camera>();
}

}  // namespace hv
