#pragma once
// The 3D part of a frame: shadow map, sky, meshes, particles. Renderer-internal.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/render/detail/gl.hpp"
#include "engine/render/renderer.hpp"

namespace hv {
class Camera;
class Light;
class Environment;
class Material;
class MeshRenderer;
class ParticleEffect;
}  // namespace hv

namespace hv::detail {

struct RenderLists;

class ScenePass {
public:
  /// Builds the programs; false with `error` when one does not compile.
  bool init(const RendererSettings& settings, std::string& error);
  /// Draws `camera`'s view into framebuffer `target` (bound) of `width` × `height` pixels.
  void draw(const World& world, RenderLists& lists, const Camera& camera, GLuint target, int width, int height,
            RenderStats& stats);
  /// Advances the active particle effects.
  void animate(const World& world, RenderLists& lists, float dt);

private:
  struct GpuMesh {
    std::string name;
    gl::Handle vao, vbo, ibo;
    GLsizei index_count = 0;
    Vec3 center{0.0f};
    float radius = 0.0f;
  };
  struct GpuTexture {
    std::string name;
    gl::Handle texture;
  };
  struct Item {
    const MeshRenderer* renderer;
    const Material* material;
    const GpuMesh* mesh;
    Mat4 model;
    float distance;  // from the camera, for sorting transparent items
  };
  struct ParticleRun {
    int first, count;
    bool additive;
  };

  const GpuMesh* mesh(std::string_view name, const MeshRenderer& owner);
  GLuint texture(std::string_view name, const MeshRenderer& owner);
  void draw_shadows(const Mat4& light_view_proj, RenderStats& stats);
  void draw_items(const std::vector<Item>& items, RenderStats& stats);
  void draw_particles(const World& world, RenderLists& lists, const Camera& camera, const Mat4& view_proj, RenderStats& stats);

  RendererSettings m_settings;
  gl::Handle m_lit, m_depth, m_sky, m_particle;
  gl::Handle m_empty_vao;
  gl::Handle m_shadow_fbo, m_shadow_map;
  gl::Handle m_particle_vao, m_particle_vbo;
  std::size_t m_particle_capacity = 0;
  gl::Handle m_white;
  std::vector<std::unique_ptr<GpuMesh>> m_meshes;
  std::vector<GpuTexture> m_textures;
  std::vector<std::string> m_warned;

  // Per-frame lists, kept so their storage is reused.
  std::vector<MeshRenderer*> m_renderers;
  std::vector<ParticleEffect*> m_effects;
  std::vector<Item> m_opaque, m_transparent, m_casters;
  std::vector<float> m_particle_data;
  std::vector<ParticleRun> m_runs;

  // Uniform locations of the lit program.
  struct {
    GLint model, normal_matrix, view_proj, light_view_proj, color, texture, textured, tiling, unlit, smoothness, light_dir,
        light_color, sky, ground, shadow_map, shadow_strength, shadows, soft, camera, fog_color, fog, fog_on;
  } m_u{};
};

}  // namespace hv::detail
