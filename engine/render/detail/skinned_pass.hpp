#pragma once
// Skinned meshes in the lit and the shadow pass: one draw per mesh, its joints a palette of 3 x 4
// matrices in a uniform array (k_max_joints of them) and four joint indices and weights per vertex.
// Renderer-internal; the scene pass calls it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/model/skinned_model.hpp"
#include "engine/render/detail/gl.hpp"
#include "engine/render/renderer.hpp"

namespace hv {
class SkinnedMeshRenderer;
}

namespace hv::detail {

/// What the lit pass shades with, as the scene pass set it for its own meshes.
struct SkinnedLighting {
  Mat4 view_proj{1.0f}, light_view_proj{1.0f};
  Vec3 light_dir{0.0f, -1.0f, 0.0f}, light_color{1.0f}, sky{0.0f}, ground{0.0f}, camera{0.0f}, fog_color{0.0f};
  Vec2 fog{0.0f};
  bool fog_on = false, shadows = false;
  float shadow_strength = 0.0f;
};

class SkinnedPass {
public:
  Status init();
  /// This frame's skinned meshes: the visible ones, and with `shadows` the casters inside the
  /// light's view (what lies outside the shadow map is neither drawn into it nor redraws it).
  void gather(const World& world, const Mat4& view_proj, bool shadows, const Mat4& light_view_proj, RenderStats& stats);
  /// Changes when a caster moved or changed its pose.
  std::uint64_t shadow_signature() const;
  /// A caster's bounds and what it looks like this frame (its renderer, pose and placement).
  struct CasterBounds {
    const void* renderer;
    std::uint64_t look;
    Vec3 center;
    float radius;
  };
  std::size_t caster_count() const { return m_casters.size(); }
  CasterBounds caster(std::size_t i) const;
  /// Draws the casters into the bound shadow map (depth only); with `pick`, only those it marks.
  void draw_shadows(const Mat4& light_view_proj, RenderStats& stats, std::span<const std::uint8_t> pick = {});
  /// Draws the visible meshes lit, with texture unit 1 holding the shadow map.
  void draw_lit(const SkinnedLighting& lighting, RenderStats& stats);
  /// Skins `model` by `palette` with the passes' own skinning code and reads the model-space
  /// positions back (transform feedback).
  Status skin_positions(const SkinnedModel& model, std::span<const Mat4> palette, std::vector<Vec3>& out);

private:
  struct GpuModel {
    const SkinnedModel* model = nullptr;
    std::shared_ptr<const SkinnedModel> keep;  // held while uploaded
    gl::Handle vao, vbo, ibo;
    GLsizei index_count = 0;
    GLsizei vertex_count = 0;
    Vec3 center{0.0f};
    float radius = 0.0f;
  };
  struct Item {
    const SkinnedMeshRenderer* renderer;
    const GpuModel* gpu;
    Mat4 model;
  };

  const GpuModel* upload(const SkinnedModel& model, std::shared_ptr<const SkinnedModel> keep);
  void set_palette(GLint at, std::span<const Mat4> palette);

  gl::Handle m_lit, m_depth, m_feedback;
  std::vector<std::unique_ptr<GpuModel>> m_models;
  std::vector<Item> m_visible, m_casters;
  std::vector<float> m_rows;  // the palette as uploaded: three rows of four per joint
  struct {
    GLint view_proj, model, normal, joints, light_view_proj, smoothness, light_dir, light_color, sky, ground,
        shadow_map, shadow_strength, shadows, camera, fog_color, fog, fog_on, tint, texture;
  } m_u{};
  struct {
    GLint view_proj, model, joints;
  } m_depth_u{};
  GLint m_feedback_joints = -1;
};

}  // namespace hv::detail
