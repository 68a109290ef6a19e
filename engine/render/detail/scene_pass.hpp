#pragma once
// The 3D part of a frame: shadow map, sky, meshes, particles. Renderer-internal.

#include <array>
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

/// A mesh's vertex as uploaded.
struct GpuVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float color[4];
};

/// What each drawn copy of a mesh carries: its model matrix and the matrix for its normals.
struct GpuInstance {
  float model[16];
  float normal[9];
  float tint[4];  // the material's colour
};

class ScenePass {
public:
  /// Builds the programs; false with `error` when one does not compile.
  Status init(const RendererSettings& settings);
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
  /// A member of a batch: where it stands and its index range per level of detail.
  struct BatchPart {
    Vec3 center{0.0f};
    float radius = 0.0f;
    Lod lods[3];
    int lod_count = 1;
  };
  /// Neighbouring parts of a batch (one cell of k_cluster_size units), tested as one sphere first.
  struct BatchCluster {
    Vec3 center{0.0f};
    float radius = 0.0f;
    std::size_t first = 0, end = 0;  // its parts
  };
  static constexpr float k_cluster_size = 24.0f;
  using Vertex = GpuVertex;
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
    bool merged = false;  // a static batch: world-space vertices, material colours baked in
    const Material* look = nullptr;  // a batch's: its first member's material (the look they share)
    GLuint look_texture = 0;
    bool casts = true;
    // A batch holding a member wider than a cluster (the ground) is drawn after the others, and that
    // member after its neighbours: whatever stands on it is then in the depth buffer first, so a
    // software rasteriser skips the ground's hidden pixels instead of shading them twice.
    bool draws_last = false;
    std::vector<std::pair<float, std::uint32_t>> cluster_order;  // this frame's clusters, near to far
    // What merging needs of a mesh: its vertices (every level) and indices.
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<BatchPart> parts;  // a batch's members
    std::vector<BatchCluster> clusters;  // runs of its parts, neighbour by neighbour
  };
  /// The index ranges of a batch drawn in one pass this frame.
  struct BatchRanges {
    std::vector<GLsizei> counts;
    std::vector<const void*> offsets;
    int vertices = 0, triangles = 0;
    void reserve(std::size_t n);
    void clear();
    void add(const Lod& level);
  };
  static void draw_ranges(const BatchRanges& ranges);
  /// A renderer merged into the static batches, and what it looked like then.
  struct StaticMember {
    const MeshRenderer* renderer;
    const Material* material;
    const GpuMesh* mesh;
    bool operator==(const StaticMember&) const = default;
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
  static int lod_for(const GpuMesh& mesh, float size) { return lod_for(mesh.lod_count, size); }
  static int lod_for(int lod_count, float size);
  /// What a run of instances shares besides the mesh: texture, unlit, smoothness, tiling.
  static std::tuple<GLuint, bool, float, float, float> state_key(const Item& item);
  struct ParticleRun {
    int first, count;
    bool additive;
  };

  const GpuMesh* mesh(std::string_view name, const MeshRenderer& owner);
  GpuMesh& upload(std::unique_ptr<GpuMesh> gpu);
  /// Merges the static members per look and region of the world into the batches.
  void build_static_batches();
  GLuint texture(std::string_view name, const MeshRenderer& owner);
  /// Writes the instances of the casters, the opaque and the transparent items, in that order.
  void upload_instances();
  /// Draws the casters that are merged batches (`merged`) or the rest into the bound depth buffer.
  void draw_casters(bool merged, RenderStats& stats);
  /// Brings the shadow map up to date: the static layer again only when the light's view or a
  /// batch changed, the moving casters over a copy of it only when one of them changed.
  void update_shadows(const Mat4& light_view_proj, RenderStats& stats);
  std::uint64_t shadow_signature(const Mat4& light_view_proj, bool merged) const;
  /// This frame's moving casters (the rigid ones, then the skinned) and the texels each covers.
  void gather_footprints(const Mat4& light_view_proj);
  /// The texel rectangles of the map that the moving casters' changes touch (where each changed one
  /// was and is), overlapping ones merged; false when the whole map must be drawn.
  bool dirty_rects(const Mat4& light_view_proj);
  /// Sizes the shadow map to the frame: no larger than the frame can show, nor than the setting.
  void fit_shadow_map(int frame_height);
  /// Draws `items`, whose instances start at instance `base` of the buffer.
  void draw_items(const std::vector<Item>& items, std::size_t base, RenderStats& stats);
  void draw_particles(const World& world, RenderLists& lists, const Camera& camera, const Mat4& view_proj, RenderStats& stats);

  RendererSettings m_settings;
  SkinnedPass m_skinned;  // skinned meshes, drawn in the shadow and the lit pass
  gl::Handle m_lit, m_depth, m_layer, m_sky, m_particle;
  gl::Handle m_empty_vao;
  gl::Handle m_shadow_fbo, m_shadow_map;
  gl::Handle m_static_shadow_fbo, m_static_shadow_map;  // the batches' depth alone
  std::uint64_t m_shadow_signature = 0, m_static_signature = 0;
  bool m_static_valid = false;
  // The moving casters as the map last drew them and as they are now, so a frame redraws only the
  // texels round those that moved or changed their pose, each patch with the casters over it.
  struct Footprint {
    const void* renderer;
    std::uint64_t look;  // mesh, level of detail, pose and placement
    std::array<int, 4> rect;  // texels [x0, y0, x1, y1)
  };
  static bool overlap(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  }
  std::vector<Footprint> m_footprints, m_drawn_footprints;
  std::vector<std::array<int, 4>> m_dirty;
  std::vector<std::uint8_t> m_skinned_pick;
  Mat4 m_drawn_light{0.0f};
  int m_shadow_size = 0;  // texels per side now
  bool m_shadow_valid = false;
  GLint m_shadow_filter = 0;  // the map's filter now: linear for soft shadows, nearest for hard
  gl::Handle m_particle_vao, m_particle_vbo;
  std::size_t m_particle_capacity = 0;
  gl::Handle m_white;
  std::vector<std::unique_ptr<GpuMesh>> m_meshes;
  // Static scenery merged into few large meshes; rebuilt when the set of static renderers changes.
  std::vector<std::unique_ptr<GpuMesh>> m_batches;
  std::vector<StaticMember> m_static_members, m_static_now;
  std::vector<MeshRenderer*> m_static_loose;  // static renderers drawn on their own (transparent)
  std::vector<MeshRenderer*> m_unstatic;      // static_batch turned off since they joined
  std::uint64_t m_static_changes = ~std::uint64_t{0};  // the lists' count the set was last read at
  bool static_set_changed(const RenderLists& lists) const;
  std::vector<BatchRanges> m_batch_view, m_batch_shadow;  // per batch, this frame
  int m_merged_meshes = 0;
  std::uint64_t m_batch_version = 0;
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
        light_color, sky, ground, shadow_map, shadow_strength, shadows, camera, fog_color, fog, fog_on;
  } m_u{};
};

}  // namespace hv::detail
