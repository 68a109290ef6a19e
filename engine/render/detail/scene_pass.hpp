#pragma once
// The 3D part of a frame: shadow map, sky, meshes, particles. Renderer-internal.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/render/detail/gl.hpp"
#include "engine/render/detail/skinned_pass.hpp"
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

/// What each drawn copy of a mesh carries: its model matrix and the matrix for its normals.
struct GpuInstance {
  float model[16];
  float normal[9];
  float tint[4];  // the material's colour
};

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
  /// A level of detail: a range of the mesh's index buffer.
  struct Lod {
    GLsizei first_index = 0, index_count = 0;
    int vertex_count = 0;
  };
  struct GpuMesh {
    std::string name;
    gl::Handle vao, vbo, ibo;
    GLsizei index_count = 0;
    int vertex_count = 0;
    std::uint32_t id = 0;  // first-use order, a sort key that is the same in every run
    Lod lods[3];
    int lod_count = 1;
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
    std::uint32_t order;  // scene order among this frame's items, to break ties the same way each run
    int lod;              // level of detail for the pass the item is in
    GLuint texture;       // the material's texture, 0 for none
  };
  static int lod_for(const GpuMesh& mesh, float size);
  /// What a run of instances shares besides the mesh: texture, unlit, smoothness, tiling.
  static std::tuple<GLuint, bool, float, float, float> state_key(const Item& item);
  struct ParticleRun {
    int first, count;
    bool additive;
  };

  const GpuMesh* mesh(std::string_view name, const MeshRenderer& owner);
  GLuint texture(std::string_view name, const MeshRenderer& owner);
  /// Writes the instances of the casters, the opaque and the transparent items, in that order.
  void upload_instances();
  void draw_shadows(const Mat4& light_view_proj, RenderStats& stats);
  std::uint64_t shadow_signature(const Mat4& light_view_proj) const;
  /// Sizes the shadow map to the frame: no larger than the frame can show, nor than the setting.
  void fit_shadow_map(int frame_height);
  /// Draws `items`, whose instances start at instance `base` of the buffer.
  void draw_items(const std::vector<Item>& items, std::size_t base, RenderStats& stats);
  void draw_particles(const World& world, RenderLists& lists, const Camera& camera, const Mat4& view_proj, RenderStats& stats);

  RendererSettings m_settings;
  SkinnedPass m_skinned;  // skinned meshes, drawn in the shadow and the lit pass
  gl::Handle m_lit, m_depth, m_sky, m_particle;
  gl::Handle m_empty_vao;
  gl::Handle m_shadow_fbo, m_shadow_map;
  std::uint64_t m_shadow_signature = 0;
  int m_shadow_size = 0;  // texels per side now
  bool m_shadow_valid = false;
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
  std::vector<GpuInstance> m_instances;
  gl::Handle m_instance_vbo;
  std::size_t m_instance_capacity = 0;
  std::vector<float> m_particle_data;
  std::vector<ParticleRun> m_runs;

  // Uniform locations, looked up once when the programs are built.
  struct {
    GLint view_proj;
  } m_depth_u{};
  struct {
    GLint inverse_view_proj, camera, sky, horizon, ground, sun_dir, sun_color;
  } m_sky_u{};
  struct {
    GLint view_proj, right, up;
  } m_particle_u{};
  struct {
    GLint view_proj, light_view_proj, texture, textured, tiling, unlit, smoothness, light_dir,
        light_color, sky, ground, shadow_map, shadow_strength, shadows, soft, camera, fog_color, fog, fog_on;
  } m_u{};
};

}  // namespace hv::detail
