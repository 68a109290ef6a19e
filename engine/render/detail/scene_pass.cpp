/*
 * Draws a frame of the 3D scene: shadow map, opaque and skinned meshes, sky, transparent meshes,
 * then particles. After init, draw culls the listed components into caster, opaque and transparent
 * items, picks their level of detail and sorts them so that equal looks are neighbours. The items'
 * instance data then goes into one buffer in list order, so a draw finds its instances by list
 * position; nothing may reorder the lists after that. Static scenery is merged into batches that
 * are culled part by part. The shadow maps are kept between frames and redrawn, whole or in
 * patches, when signatures of their content change.
 */
#include "engine/render/detail/scene_pass.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/core/log.hpp"
#include "engine/core/mesh.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/detail/lit_shader.hpp"
#include "engine/render/detail/render_lists.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/models.hpp"
#include "engine/render/particle_effect.hpp"
#include "engine/render/textures.hpp"

namespace hv::detail {
namespace {

// Has no version line of its own: init puts the version and the shared lighting source in front,
// which supplies light_vertex and the outputs it writes. The normal is normalised again because a
// scaled model's normal matrix changes its length.
constexpr const char* k_lit_vs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in mat4 a_model;          // per instance, locations 4..7
layout(location = 8) in mat3 a_normal_matrix;  // per instance, locations 8..10
layout(location = 11) in vec4 a_tint;          // per instance: the material's colour
uniform mat4 u_view_proj;
uniform vec2 u_tiling;
out vec2 v_uv;
void main() {
  vec4 world = a_model * vec4(a_position, 1.0);
  light_vertex(world.xyz, normalize(a_normal_matrix * a_normal), a_color * a_tint);
  v_uv = a_uv * u_tiling;
  gl_Position = u_view_proj * world;
}
)";

// Reads the same attribute locations as the lit shader (0, and 4 to 7 for the model matrix), so
// the shadow pass draws from the meshes' own vertex arrays.
constexpr const char* k_depth_vs = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 4) in mat4 a_model;
uniform mat4 u_view_proj;
void main() { gl_Position = u_view_proj * a_model * vec4(a_position, 1.0); }
)";

// Empty because the shadow framebuffers have no colour attachment; the depth is written by the
// fixed part of the pipeline.
constexpr const char* k_depth_fs = R"(#version 330 core
void main() {}
)";

// The static layer copied into the map as a draw: a blit of depth makes llvmpipe wait for both
// maps and copy on the CPU, where a draw queues behind the frame's other work.
constexpr const char* k_layer_vs = R"(#version 330 core
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Copies texel for texel, with no scaling, so both shadow maps must have the same size;
// fit_shadow_map resizes them together.
constexpr const char* k_layer_fs = R"(#version 330 core
uniform sampler2D u_layer;
void main() { gl_FragDepth = texelFetch(u_layer, ivec2(gl_FragCoord.xy), 0).r; }
)";

// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3): one triangle that covers the whole
// screen without a vertex buffer. Setting z equal to w gives depth 1, the far plane.
constexpr const char* k_sky_vs = R"(#version 330 core
out vec2 v_ndc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Carries the pixel back to a world point on the far plane and colours by the direction to it.
// Below the horizon the ground colour is reached quickly: at h = -0.2 the factor -h * 5 is already
// 1. The final step cuts the sun's disc and glow off below the horizon.
constexpr const char* k_sky_fs = R"(#version 330 core
in vec2 v_ndc;
uniform mat4 u_inverse_view_proj;
uniform vec3 u_camera;
uniform vec3 u_sky;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
out vec4 o_color;
void main() {
  vec4 far_point = u_inverse_view_proj * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(far_point.xyz / far_point.w - u_camera);
  float h = dir.y;
  vec3 color = h > 0.0 ? mix(u_horizon, u_sky, pow(clamp(h, 0.0, 1.0), 0.55))
                       : mix(u_horizon, u_ground, clamp(-h * 5.0, 0.0, 1.0));
  float sun = max(dot(dir, u_sun_dir), 0.0);
  color += u_sun_color * (pow(sun, 1200.0) * 3.0 + pow(sun, 16.0) * 0.12) * step(0.0, h);
  o_color = vec4(color, 1.0);
}
)";

// Vertex numbers 0 to 3 give the corners (-0.5,-0.5), (0.5,-0.5), (-0.5,0.5) and (0.5,0.5), in
// triangle strip order. They are spread along the camera's right and up axes, so the quad faces
// the view and the size is its full width.
constexpr const char* k_particle_vs = R"(#version 330 core
layout(location = 0) in vec4 a_center_size;
layout(location = 1) in vec4 a_color;
uniform mat4 u_view_proj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_corner;
out vec4 v_color;
void main() {
  vec2 corner = vec2((gl_VertexID & 1) == 0 ? -0.5 : 0.5, (gl_VertexID & 2) == 0 ? -0.5 : 0.5);
  v_corner = corner * 2.0;
  v_color = a_color;
  vec3 world = a_center_size.xyz + (u_right * corner.x + u_up * corner.y) * a_center_size.w;
  gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// The corner coordinate runs from -1 to 1, so its length is 1 at the middle of an edge. The fade
// is full up to 0.25 and gone at 1, which turns the square into a soft disc.
constexpr const char* k_particle_fs = R"(#version 330 core
in vec2 v_corner;
in vec4 v_color;
out vec4 o_color;
void main() {
  float fade = 1.0 - smoothstep(0.25, 1.0, length(v_corner));
  if (fade <= 0.0) discard;
  o_color = vec4(v_color.rgb, v_color.a * fade);
}
)";

using Instance = GpuInstance;
// These slots must match the layout lines of the vertex shaders. A mat4 takes four consecutive
// slots and a mat3 three, so upload enables eight in a row, 4 to 11.
constexpr GLuint k_model_attribute = 4;   // 4..7
constexpr GLuint k_normal_attribute = 8;  // 8..10
constexpr GLuint k_tint_attribute = 11;

// Points the per-instance attributes of the bound vertex array at instance `first` of the bound buffer.
void point_instances(std::size_t first) {
  // The instanced draw used here has no argument for a first instance, so a run that starts at
  // instance 5 is reached by moving the pointers 5 * sizeof(Instance) bytes into the buffer.
  const std::size_t base = first * sizeof(Instance);
  // One attribute per matrix column, 16 bytes apart.
  for (GLuint i = 0; i < 4; ++i)
    glVertexAttribPointer(k_model_attribute + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          gl::offset(base + offsetof(Instance, model) + i * 4 * sizeof(float)));
  // The normal matrix is stored as nine packed floats, so its columns are 12 bytes apart, without
  // padding.
  for (GLuint i = 0; i < 3; ++i)
    glVertexAttribPointer(k_normal_attribute + i, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          gl::offset(base + offsetof(Instance, normal) + i * 3 * sizeof(float)));
  glVertexAttribPointer(k_tint_attribute, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), gl::offset(base + offsetof(Instance, tint)));
}

// Levels of detail by vertex clustering (Rossignac and Borrel): vertices that fall in one cell of a
// grid and face the same way become one, and triangles that collapse go. Cheap and good enough for
// meshes a few pixels across; near meshes keep every vertex.
struct ClusterKey {
  // Grid cell plus the main direction of the normal, 0 to 5. Without the direction, the two sides
  // of a thin part would fall into one vertex and their normals would cancel.
  std::int32_t x, y, z, facing;
  bool operator==(const ClusterKey&) const = default;
};
struct ClusterHash {
  std::size_t operator()(const ClusterKey& k) const {
    // Cells left of the origin are negative; going through uint32 makes them wrap in a defined
    // way. Keys that share a hash are still told apart by operator==.
    return static_cast<std::size_t>(((static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.x)) * 73856093u) ^
                                     (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.y)) * 19349663u) ^
                                     (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.z)) * 83492791u)) +
                                    static_cast<std::uint64_t>(k.facing));
  }
};

// Gives the axis with the largest component, two numbers per axis for its sign. For (0.2, -0.9,
// 0.3) the y axis wins and is negative, so the result is 3. Ties go to x before y before z, and a
// zero normal counts as 0.
int facing_of(Vec3 n) {
  const Vec3 a = glm::abs(n);
  if (a.x >= a.y && a.x >= a.z) return n.x >= 0.0f ? 0 : 1;
  if (a.y >= a.z) return n.y >= 0.0f ? 2 : 3;
  return n.z >= 0.0f ? 4 : 5;
}

// Appends a clustered copy of the first `count` vertices and `indices` to `vertices` / `out`.
using Vertex = GpuVertex;
// Batch number i has the id k_batch_id + i; subtracting the constant again gives its index in
// m_batch_view and m_batch_shadow.
constexpr std::uint32_t k_batch_id = 0x80000000u;  // batches sort after the meshes

// Works in three passes: put each source vertex into its cell, normalise the summed normals, then
// rewrite the triangles through the remap table. The indices written to `out` count from the start
// of `vertices`, so all levels share one vertex buffer. `cell` must be above zero, as positions
// are divided by it.
void cluster(std::vector<Vertex>& vertices, std::size_t count, const std::vector<std::uint32_t>& indices, float cell,
             std::vector<std::uint32_t>& out) {
  std::unordered_map<ClusterKey, std::uint32_t, ClusterHash> cells;
  std::vector<std::uint32_t> remap(count);
  std::vector<float> weight;
  // New vertices start here; `weight` holds entries for these alone, hence the subtraction of
  // `first` below.
  const auto first = static_cast<std::uint32_t>(vertices.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Vertex v = vertices[i];
    const Vec3 p(v.position[0], v.position[1], v.position[2]);
    const ClusterKey key{static_cast<std::int32_t>(std::floor(p.x / cell)), static_cast<std::int32_t>(std::floor(p.y / cell)),
                         static_cast<std::int32_t>(std::floor(p.z / cell)), facing_of(Vec3(v.normal[0], v.normal[1], v.normal[2]))};
    // The index offered is the current size of `vertices`, so it is right only because a fresh key
    // is followed at once by the push_back.
    auto [at, fresh] = cells.try_emplace(key, static_cast<std::uint32_t>(vertices.size()));
    if (fresh) {
      vertices.push_back(v);
      weight.push_back(1.0f);
    } else {
      Vertex& c = vertices[at->second];
      float& w = weight[at->second - first];
      for (int k = 0; k < 3; ++k) {
        // Running mean: positions 1, 3 and 5 in one cell give (1 * 1 + 3) / 2 = 2, then (2 * 2 +
        // 5) / 3 = 3. Normals are only summed here. The texture coordinates stay those of the
        // cell's first vertex.
        c.position[k] = (c.position[k] * w + v.position[k]) / (w + 1.0f);
        c.normal[k] += v.normal[k];
      }
      // Part colours blend, so a far flower keeps its petals' hue in its one cell.
      for (int k = 0; k < 4; ++k) c.color[k] = (c.color[k] * w + v.color[k]) / (w + 1.0f);
      w += 1.0f;
    }
    remap[i] = at->second;
  }
  for (std::size_t i = first; i < vertices.size(); ++i) {
    Vertex& c = vertices[i];
    const Vec3 n = normalized_or_zero(Vec3(c.normal[0], c.normal[1], c.normal[2]));
    for (int k = 0; k < 3; ++k) c.normal[k] = n[k];
  }
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t a = remap[indices[t]], b = remap[indices[t + 1]], c = remap[indices[t + 2]];
    // A triangle with two corners in one cell has no area left, for example 70, 70, 75.
    if (a == b || b == c || a == c) continue;
    out.insert(out.end(), {a, b, c});
  }
}

// Planes of the view volume (Gribb and Hartmann), each pointing inwards.
struct Frustum {
  // In order: left, right, bottom, top, near, far. The first three components are the normal, the
  // fourth the offset.
  Vec4 planes[6];
  explicit Frustum(const Mat4& m) {
    // GLM stores columns, so the matrix is transposed to make t[i] its row i. A point is inside
    // when -w <= x <= w, and likewise for y and z; each inequality is the last row plus or minus
    // another row.
    const Mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    // Scales each plane so that its normal has length 1; the dot product in sees() is then a
    // distance in world units and can be compared with a radius.
    for (Vec4& p : planes) p /= glm::length(Vec3(p));
  }
  // Rejects a sphere that lies wholly behind one plane: at distance -3 a radius of 2 is out and a
  // radius of 4 stays. A sphere just outside a corner can still pass, which costs a draw but loses
  // nothing visible.
  bool sees(Vec3 center, float radius) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), center) + p.w < -radius) return false;
    return true;
  }
};

Vec3 rgb(Vec4 c) { return Vec3(c); }

// The direction the light travels, so it points down; the shaders negate it to get the way to the
// sun.
const Vec3 k_default_sun_direction = glm::normalize(Vec3(0.35f, -0.8f, 0.45f));
const Vec3 k_default_sun_color{1.0f, 0.96f, 0.88f};

// Length of the longest of the three axes: a scale of (1, 3, 2) gives 3. Comparing squares first
// leaves a single root to take.
float max_scale(const Mat4& m) {
  return std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])), glm::dot(Vec3(m[2]), Vec3(m[2]))}));
}

}  // namespace

// A size of 8 asks for level 2, 25 for level 1 and 40 for level 0. A mesh that kept fewer levels
// gets its coarsest one, so lod_count must be at least 1.
int ScenePass::lod_for(int lod_count, float size) {
  // `size`: the mesh's radius in pixels (or shadow texels). Clustered levels have cells of a tenth
  // and a quarter of the radius, so a cell stays under about four pixels where it is used.
  const int lod = size < 10.0f ? 2 : (size < 40.0f ? 1 : 0);
  return std::min(lod, lod_count - 1);
}

// What the items of one instanced draw must have in common, because draw_items sets it as
// uniforms. The material's colour is left out: it travels per instance, so differently coloured
// items can share a draw. The values for a null material match the defaults in draw_items.
std::tuple<GLuint, bool, float, float, float> ScenePass::state_key(const Item& item) {
  const Material* m = item.material;
  if (m == nullptr) return {item.texture, false, 0.2f, 1.0f, 1.0f};
  return {item.texture, m->unlit, clamp01(m->smoothness), m->tiling.x, m->tiling.y};
}

// Must succeed before anything is drawn. It returns at the first program that fails to build,
// whereas a shadow framebuffer that fails only turns off shadows or their static layer.
Status ScenePass::init(const RendererSettings& settings) {
  m_settings = settings;
  if (Status s = gl::take(m_lit, gl::make_program("lit", std::string("#version 330 core\n") + k_lit_vertex_lighting + k_lit_vs, k_lit_fs)); !s) return s;
  if (Status s = gl::take(m_depth, gl::make_program("shadow", k_depth_vs, k_depth_fs)); !s) return s;
  if (Status s = gl::take(m_layer, gl::make_program("shadow layer", k_layer_vs, k_layer_fs)); !s) return s;
  if (Status s = gl::take(m_sky, gl::make_program("sky", k_sky_vs, k_sky_fs)); !s) return s;
  if (Status s = gl::take(m_particle, gl::make_program("particle", k_particle_vs, k_particle_fs)); !s) return s;
  if (Status s = m_skinned.init(); !s) return s;

  const GLuint p = m_lit.id();
  auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
  // Filled by position: the order here has to stay that of the members of m_u, or uniforms would
  // be written to the wrong locations.
  m_u = {at("u_view_proj"),      at("u_light_view_proj"),
         at("u_texture"),    at("u_textured"),      at("u_tiling"),         at("u_unlit"),           at("u_smoothness"),
         at("u_light_dir"),  at("u_light_color"),   at("u_sky"),            at("u_ground"),          at("u_shadow_map"),
         at("u_shadow_strength"), at("u_shadows"),  at("u_camera"),          at("u_fog_color"),
         at("u_fog"),        at("u_fog_on")};
  m_depth_u.view_proj = glGetUniformLocation(m_depth.id(), "u_view_proj");
  glUseProgram(m_layer.id());
  // The sampler's unit is part of the program's state, so setting it once is enough. Unit 2 is
  // where update_shadows binds the static layer.
  gl::set(glGetUniformLocation(m_layer.id(), "u_layer"), 2);
  glUseProgram(0);
  const GLuint sky = m_sky.id();
  m_sky_u = {glGetUniformLocation(sky, "u_inverse_view_proj"), glGetUniformLocation(sky, "u_camera"),
             glGetUniformLocation(sky, "u_sky"),               glGetUniformLocation(sky, "u_horizon"),
             glGetUniformLocation(sky, "u_ground"),            glGetUniformLocation(sky, "u_sun_dir"),
             glGetUniformLocation(sky, "u_sun_color")};
  m_particle_u = {glGetUniformLocation(m_particle.id(), "u_view_proj"), glGetUniformLocation(m_particle.id(), "u_right"),
                  glGetUniformLocation(m_particle.id(), "u_up")};
  m_instance_vbo = gl::make_buffer();

  // A core profile does not draw without a bound vertex array. The sky and layer triangles make
  // their corners from the vertex number, so theirs has no attributes.
  m_empty_vao = gl::make_vertex_array();
  const std::uint8_t white[4] = {255, 255, 255, 255};
  // Bound for items without a texture, so that unit 0 holds a complete texture in those draws too.
  m_white = gl::make_rgba_texture(1, 1, white, true, false);

  if (m_settings.shadow_map_size > 0) {
    // A setting of 0 or less skips this block; m_shadow_fbo then stays empty, which is what draw
    // tests before it uses shadows.
    const int size = std::clamp(m_settings.shadow_map_size, 256, 8192);
    m_shadow_size = size;
    m_shadow_map = gl::make_texture();
    glBindTexture(GL_TEXTURE_2D, m_shadow_map.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Past the map's edge a look-up reads the far plane, so it is lit.
    const float far_depth[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, far_depth);
    // Makes a look-up through sampler2DShadow return the result of a comparison: 1 where the
    // reference depth is at most the stored one, else 0. With linear filtering, four such results
    // are blended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    m_shadow_fbo = gl::make_framebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, m_shadow_fbo.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_shadow_map.id(), 0);
    // There is no colour attachment, so GL must be told that no colour buffer is drawn or read.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      log_warning("render: the shadow map framebuffer is incomplete; drawing without shadows");
      m_shadow_fbo.reset();
      m_shadow_map.reset();
    }
    // The static layer: the batches' depth, copied into the map before the moving casters.
    if (m_shadow_fbo) {
      m_static_shadow_map = gl::make_texture();
      glBindTexture(GL_TEXTURE_2D, m_static_shadow_map.id());
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
      // The layer shader reads plain depth values from this texture, so it gets no compare mode.
      // The filter is set because the default one expects mipmaps, and the texture would be
      // incomplete without them.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      m_static_shadow_fbo = gl::make_framebuffer();
      glBindFramebuffer(GL_FRAMEBUFFER, m_static_shadow_fbo.id());
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_static_shadow_map.id(), 0);
      glDrawBuffer(GL_NONE);
      glReadBuffer(GL_NONE);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_static_shadow_fbo.reset();  // every caster is then drawn into the one map
        m_static_shadow_map.reset();
      }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  m_particle_vao = gl::make_vertex_array();
  m_particle_vbo = gl::make_buffer();
  glBindVertexArray(m_particle_vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, m_particle_vbo.id());
  // Eight floats per particle: centre and size in attribute 0, colour in attribute 1. The divisor
  // of 1 advances them per particle, not per corner.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), gl::offset(0));
  glVertexAttribDivisor(0, 1);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), gl::offset(4 * sizeof(float)));
  glVertexAttribDivisor(1, 1);
  glBindVertexArray(0);

  // Starting capacities, not limits: the lists are cleared and refilled each frame and keep the
  // memory they have grown to.
  m_renderers.reserve(256);
  m_effects.reserve(32);
  m_opaque.reserve(256);
  m_transparent.reserve(32);
  m_casters.reserve(256);
  m_footprints.reserve(256);
  m_drawn_footprints.reserve(256);
  m_dirty.reserve(64);
  m_particle_data.reserve(8 * 1024);
  m_runs.reserve(32);
  return {};
}

// Looks in three places, cheapest first: the pointer cached on the component, the meshes already
// known by name, then the built-in meshes and models. The cached pointers hold because m_meshes
// stores unique_ptrs, so the meshes stay put when the list grows. Returns null for a name that has
// nothing to draw.
const ScenePass::GpuMesh* ScenePass::mesh(std::string_view name, const MeshRenderer& owner) {
  // The name is compared as well, because a component can be given another mesh after the pointer
  // was cached.
  if (const auto* cached = static_cast<const GpuMesh*>(owner.m_gpu_mesh); cached != nullptr && cached->name == name)
    return cached->index_count > 0 ? cached : nullptr;
  for (const auto& m : m_meshes)
    if (m->name == name) {
      owner.m_gpu_mesh = m.get();
      return m->index_count > 0 ? m.get() : nullptr;
    }

  // First use of this name: upload it (or remember that it is unknown).
  auto gpu = std::make_unique<GpuMesh>();
  gpu->name = std::string(name);
  // The index this entry will have in m_meshes, since both paths below append it. Unique ids let
  // the sorts in draw keep the instances of one mesh together.
  gpu->id = static_cast<std::uint32_t>(m_meshes.size());
  const MeshData* data = builtin_mesh(name);
  const ModelData* model = data == nullptr ? builtin_model(name) : nullptr;
  if (model != nullptr) data = &model->mesh;
  if (data == nullptr || data->indices.empty()) {
    log_warning("render: ", owner.game_object().name(), " names the mesh \"", name,
                "\", which is neither a built-in mesh nor a model; it is not drawn");
    // The entry stays without indices, so later calls find it by name and return null without
    // logging the warning again.
    m_meshes.push_back(std::move(gpu));
    return nullptr;
  }
  std::vector<Vertex> vertices(data->positions.size());
  // Inverted bounds: the first vertex replaces both.
  Vec3 lo(1e30f), hi(-1e30f);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vec3 p = data->positions[i], n = data->normals[i];
    const Vec2 uv = data->uvs[i];
    const Vec4 c = model != nullptr ? model->colors[i] : Vec4(1.0f);
    vertices[i] = Vertex{{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.x, uv.y}, {c.x, c.y, c.z, c.w}};
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  gpu->center = (lo + hi) * 0.5f;
  // Half the box's diagonal: a box of 2 x 2 x 1 has a diagonal of 3, so the radius is 1.5.
  gpu->radius = glm::length(hi - lo) * 0.5f;
  // Level 0 is the mesh itself; levels 1 and 2 cluster it on grids of a tenth and a quarter of its
  // radius, kept only when they save at least a third of the vertices.
  std::vector<std::uint32_t> indices(data->indices.begin(), data->indices.end());
  const std::size_t original = vertices.size();
  gpu->lods[0] = {0, static_cast<GLsizei>(indices.size()), static_cast<int>(original)};
  gpu->lod_count = 1;
  for (const float fraction : {0.1f, 0.25f}) {
    // Below 64 vertices there is too little to save, and a zero radius would give cells of size
    // zero.
    if (original < 64 || gpu->radius <= 0.0f) break;
    const std::size_t vertices_before = vertices.size(), indices_before = indices.size();
    std::vector<std::uint32_t> level;
    cluster(vertices, original, data->indices, gpu->radius * fraction, level);
    const int kept = static_cast<int>(vertices.size() - vertices_before);
    const Lod& previous = gpu->lods[gpu->lod_count - 1];
    // `previous` is the last level kept, not always level 0. After a level of 300 vertices, 200
    // are accepted (600 > 600 is false) and 201 are not. A rejected level is undone by cutting its
    // vertices off again; its triangles were still in a list of their own. The coarser grid is
    // tried all the same.
    if (level.empty() || kept * 3 > previous.vertex_count * 2) {
      vertices.resize(vertices_before);
      continue;
    }
    indices.insert(indices.end(), level.begin(), level.end());
    gpu->lods[gpu->lod_count++] = {static_cast<GLsizei>(indices_before), static_cast<GLsizei>(level.size()), kept};
  }
  // Counts level 0 alone, although the index buffer holds the other levels behind it; draws take
  // their range from `lods`.
  gpu->index_count = static_cast<GLsizei>(data->indices.size());
  gpu->vertex_count = static_cast<int>(original);
  gpu->vertices = std::move(vertices);
  gpu->indices = std::move(indices);
  GpuMesh& uploaded = upload(std::move(gpu));
  owner.m_gpu_mesh = &uploaded;
  return &uploaded;
}

// Takes ownership, creates the GL buffers and files the mesh under m_batches or m_meshes according
// to `merged`. The vertices and indices stay in memory as well, because build_static_batches
// copies them from there. The returned reference outlives later uploads, as the list holds
// pointers.
ScenePass::GpuMesh& ScenePass::upload(std::unique_ptr<GpuMesh> gpu) {
  gpu->vao = gl::make_vertex_array();
  gpu->vbo = gl::make_buffer();
  gpu->ibo = gl::make_buffer();
  glBindVertexArray(gpu->vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, gpu->vbo.id());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpu->vertices.size() * sizeof(Vertex)), gpu->vertices.data(), GL_STATIC_DRAW);
  // The element buffer binding is stored in the bound vertex array, so this has to happen while
  // that array is bound; the draws then need to bind the array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->ibo.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpu->indices.size() * sizeof(std::uint32_t)), gpu->indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), gl::offset(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), gl::offset(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), gl::offset(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), gl::offset(offsetof(Vertex, color)));
  // The instances' attributes read the shared instance buffer; each draw points them at its run.
  glBindBuffer(GL_ARRAY_BUFFER, m_instance_vbo.id());
  // Slots 4 to 11, that is the model matrix, the normal matrix and the tint, advanced once per
  // instance.
  for (GLuint i = 0; i < 8; ++i) {
    glEnableVertexAttribArray(k_model_attribute + i);
    glVertexAttribDivisor(k_model_attribute + i, 1);
  }
  point_instances(0);
  glBindVertexArray(0);
  std::vector<std::unique_ptr<GpuMesh>>& list = gpu->merged ? m_batches : m_meshes;
  list.push_back(std::move(gpu));
  return *list.back();
}

void ScenePass::build_static_batches() {
  // Members merge by look into one mesh each, world-space vertices with the material's colour baked
  // in. Each member keeps its own index range per level of detail, so a frame still culls and picks
  // levels member by member and draws a batch's visible ranges in one call.
  std::vector<std::pair<std::tuple<std::tuple<GLuint, bool, float, float, float>, bool>, const StaticMember*>> keyed;
  for (const StaticMember& m : m_static_members) {
    // A throwaway item, built so that state_key can be used: it reads the material and the texture
    // and ignores the rest. Shadow casting joins the key because a batch casts as a whole.
    const Item probe{m.renderer, m.material, m.mesh, Mat4(1.0f), 0.0f, 0, 0,
                     texture(m.material != nullptr ? std::string_view(m.material->texture) : std::string_view(), *m.renderer)};
    keyed.push_back({{state_key(probe), m.renderer->cast_shadows}, &m});
  }
  // Stable and comparing the key alone, so members with one look keep their order and the same
  // scene gives the same batches.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Drops the old batches together with their GL objects. The items of the current frame that
  // refer to batches are created after this.
  m_batches.clear();
  for (std::size_t first = 0; first < keyed.size();) {
    std::size_t end = first + 1;
    while (end < keyed.size() && keyed[end].first == keyed[first].first) ++end;
    auto batch = std::make_unique<GpuMesh>();
    batch->merged = true;
    batch->name = "static batch";
    // upload appends to m_batches, so the current size is this batch's index there.
    batch->id = static_cast<std::uint32_t>(k_batch_id + m_batches.size());
    // The first member's material stands for the whole batch: the key makes texture, smoothness,
    // tiling and the unlit flag equal, and the colours are baked into the vertices.
    batch->look = keyed[first].second->material;
    batch->look_texture = std::get<0>(std::get<0>(keyed[first].first));
    batch->casts = std::get<1>(keyed[first].first);
    // Neighbours next to each other, so a batch's clusters are runs of its parts.
    // Members wider than a cell share a cell of their own, last.
    auto cell_of = [](const StaticMember& m) {
      // The largest possible cell number makes the wide members sort behind the ordinary cells.
      // Mixed in with small neighbours, one wide member would blow up their cluster's bounds and
      // spoil its culling.
      if (m.mesh->radius * max_scale(m.renderer->transform().local_to_world()) > k_cluster_size)
        return std::pair<int, int>(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
      const Vec3 p = m.renderer->transform().position();
      return std::pair<int, int>(static_cast<int>(std::floor(p.x / k_cluster_size)), static_cast<int>(std::floor(p.z / k_cluster_size)));
    };
    // Sorts the members of this look alone, by x cell and then z cell; a change of cell between
    // neighbours below starts a new cluster.
    std::stable_sort(keyed.begin() + static_cast<std::ptrdiff_t>(first), keyed.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](const auto& a, const auto& b) { return cell_of(*a.second) < cell_of(*b.second); });
    Vec3 lo(1e30f), hi(-1e30f);
    for (std::size_t i = first; i < end; ++i) {
      const StaticMember& m = *keyed[i].second;
      if (i == first || cell_of(m) != cell_of(*keyed[i - 1].second))
        batch->clusters.push_back({Vec3(0.0f), 0.0f, batch->parts.size(), batch->parts.size()});
      const Mat4 model = m.renderer->transform().local_to_world();
      // The inverse transpose keeps normals at right angles to their surface when the scale
      // differs between axes.
      const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(model)));
      const Vec4 tint = m.material != nullptr ? m.material->color : Vec4(1.0f);
      // Where this member's vertices begin in the batch. With a base of 200, the member's index 5
      // becomes 205.
      const auto base = static_cast<std::uint32_t>(batch->vertices.size());
      // Copies the vertices of all levels of detail, since the index ranges below refer to them
      // too.
      for (const Vertex& v : m.mesh->vertices) {
        Vertex w = v;
        const Vec3 p = Vec3(model * Vec4(v.position[0], v.position[1], v.position[2], 1.0f));
        const Vec3 n = normalized_or_zero(normal_matrix * Vec3(v.normal[0], v.normal[1], v.normal[2]));
        for (int k = 0; k < 3; ++k) {
          w.position[k] = p[k];
          w.normal[k] = n[k];
        }
        for (int k = 0; k < 4; ++k) w.color[k] = v.color[k] * tint[k];
        batch->vertices.push_back(w);
      }
      BatchPart part;
      part.center = Vec3(model * Vec4(m.mesh->center, 1.0f));
      part.radius = m.mesh->radius * max_scale(model);
      part.lod_count = m.mesh->lod_count;
      for (int level = 0; level < m.mesh->lod_count; ++level) {
        const Lod& l = m.mesh->lods[level];
        // The first index now counts from the start of the batch's index list, while the lengths
        // stay those of the mesh.
        part.lods[level] = {static_cast<GLsizei>(batch->indices.size()), l.index_count, l.vertex_count};
        for (GLsizei j = 0; j < l.index_count; ++j)
          batch->indices.push_back(base + m.mesh->indices[static_cast<std::size_t>(l.first_index + j)]);
      }
      batch->parts.push_back(part);
      // Moved on with each part, so the cluster ends up as the half-open range from first to end.
      batch->clusters.back().end = batch->parts.size();
      lo = glm::min(lo, part.center - Vec3(part.radius));
      hi = glm::max(hi, part.center + Vec3(part.radius));
    }
    batch->center = (lo + hi) * 0.5f;
    batch->radius = glm::length(hi - lo) * 0.5f;
    // The wide cell sorts last, so looking at the final member tells whether there is one.
    batch->draws_last = cell_of(*keyed[end - 1].second).first == std::numeric_limits<int>::max();
    batch->cluster_order.reserve(batch->clusters.size());
    for (BatchCluster& c : batch->clusters) {
      Vec3 clo(1e30f), chi(-1e30f);
      for (std::size_t i = c.first; i < c.end; ++i) {
        clo = glm::min(clo, batch->parts[i].center - Vec3(batch->parts[i].radius));
        chi = glm::max(chi, batch->parts[i].center + Vec3(batch->parts[i].radius));
      }
      c.center = (clo + chi) * 0.5f;
      // The radius reaches round each part's own sphere. When a cluster fails a culling test, its
      // parts would fail it too, so they can be skipped together.
      for (std::size_t i = c.first; i < c.end; ++i)
        c.radius = std::max(c.radius, glm::length(batch->parts[i].center - c.center) + batch->parts[i].radius);
    }
    batch->index_count = static_cast<GLsizei>(batch->indices.size());
    batch->vertex_count = static_cast<int>(batch->vertices.size());
    upload(std::move(batch));
    first = end;
  }
  // Both arrays run parallel to m_batches. A part adds at most one range to each in a frame, so
  // reserving the number of parts avoids allocations while culling.
  m_batch_view.resize(m_batches.size());
  m_batch_shadow.resize(m_batches.size());
  for (std::size_t i = 0; i < m_batches.size(); ++i) {
    m_batch_view[i].reserve(m_batches[i]->parts.size());
    m_batch_shadow[i].reserve(m_batches[i]->parts.size());
  }
  m_merged_meshes = static_cast<int>(m_static_members.size());
  // The version goes into the static shadow signature, so a rebuilt batch also leads to a fresh
  // static layer.
  ++m_batch_version;
  m_static_valid = false;
}

// Tells draw whether the batches may be out of date. It compares what was true at the last merge
// with the components' present flag, material and opacity, which costs far less than merging.
bool ScenePass::static_set_changed(const RenderLists& lists) const {
  // The counter has to be checked first: after a leave, the member pointers below may belong to
  // components that are gone.
  if (lists.static_changes != m_static_changes) return true;
  for (const StaticMember& m : m_static_members) {
    const Material* now = m.renderer->material();
    if (!m.renderer->static_batch || now != m.material || (now != nullptr && now->color.w < 0.999f)) return true;
  }
  // The loose ones were left out for being transparent, so here the test is reversed: becoming
  // opaque, or losing the material, makes one eligible for a batch.
  for (const MeshRenderer* r : m_static_loose) {
    const Material* now = r->material();
    if (!r->static_batch || now == nullptr || now->color.w >= 0.999f) return true;
  }
  return false;
}

void ScenePass::BatchRanges::reserve(std::size_t n) {
  counts.reserve(n);
  offsets.reserve(n);
}

// Empties the lists but keeps their memory for the next frame.
void ScenePass::BatchRanges::clear() {
  counts.clear();
  offsets.clear();
  vertices = 0;
  triangles = 0;
}

void ScenePass::BatchRanges::add(const Lod& level) {
  counts.push_back(level.index_count);
  // GL takes the start as a byte offset: first index 300 becomes 1200.
  offsets.push_back(gl::offset(static_cast<std::size_t>(level.first_index) * sizeof(std::uint32_t)));
  vertices += level.vertex_count;
  triangles += level.index_count / 3;
}

// The caller binds the batch's vertex array and points the instance attributes beforehand. A draw
// without instancing reads them at instance 0, which is where point_instances put the batch's
// entry.
void ScenePass::draw_ranges(const BatchRanges& ranges) {
  glMultiDrawElements(GL_TRIANGLES, ranges.counts.data(), GL_UNSIGNED_INT, ranges.offsets.data(),
                      static_cast<GLsizei>(ranges.counts.size()));
}

// Returns 0 for an empty or unknown name, which draw_items takes as colour alone. An unknown name
// is stored with an empty handle, so the search finds it next time and the warning is logged once.
// The owner serves that warning only.
GLuint ScenePass::texture(std::string_view name, const MeshRenderer& owner) {
  if (name.empty()) return 0;
  for (const GpuTexture& t : m_textures)
    if (t.name == name) return t.texture.id();
  GpuTexture entry{std::string(name), {}};
  if (const TextureData* data = generated_texture(name)) {
    entry.texture = gl::make_rgba_texture(data->width, data->height, data->rgba.data(), true, true);
  } else {
    log_warning("render: a material of ", owner.game_object().name(), " names the texture \"", name,
                "\", which is not a generated texture; drawing its colour alone");
  }
  m_textures.push_back(std::move(entry));
  return m_textures.back().texture.id();
}

// Advances the particles by dt; draw_particles only reads them, so drawing again without a step
// shows the same particles.
void ScenePass::animate(const World& world, RenderLists& lists, float dt) {
  const std::vector<ParticleEffect*>& effects = lists.effects.ordered(world);
  m_effects.assign(effects.begin(), effects.end());
  for (ParticleEffect* effect : m_effects)
    if (effect->is_active_and_enabled()) effect->simulate(dt);
}

// Expects `target` to be bound, cleared and covered by the viewport: the function binds it again
// only after drawing shadows, and clears nothing in it. Counts are added to `stats`. The order of
// steps matters: gather, sort, upload instances, shadows, opaque, sky, transparent, particles.
void ScenePass::draw(const World& world, RenderLists& lists, const Camera& camera, GLuint target, int width, int height,
                     RenderStats& stats) {
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  // Comes first because the snapping step and the texel density below depend on the map's size.
  fit_shadow_map(height);
  const Mat4 view = camera.view_matrix();
  const Mat4 view_proj = camera.projection_matrix(aspect) * view;
  const Vec3 camera_position = camera.transform().position();
  const Vec3 camera_forward = camera.transform().forward();

  // A scene without a light of its own gets a sun high in front, so it is never drawn in the dark.
  const std::vector<Light*>& lights = lists.lights.ordered(world);
  const std::vector<Environment*>& envs = lists.environments.ordered(world);
  const Light* light = lights.empty() ? nullptr : lights.front();
  const Environment* env = envs.empty() ? nullptr : envs.front();
  const Environment defaults;
  const Environment& e = env != nullptr ? *env : defaults;
  const Vec3 light_dir = light != nullptr ? light->direction() : k_default_sun_direction;
  const Vec3 light_color = light != nullptr ? rgb(light->color) * light->intensity : k_default_sun_color;
  const LightShadows shadow_kind = light != nullptr ? light->shadows : LightShadows::soft;
  const float shadow_strength = light != nullptr ? clamp01(light->shadow_strength) : 0.6f;
  // A light that is black, or whose shadows have no strength, would show no difference, so the map
  // is not drawn for it. An empty m_shadow_fbo means that shadows are switched off or could not be
  // set up.
  const bool shadows = shadow_kind != LightShadows::none && shadow_strength > 0.0f && light_color != Vec3(0.0f) && m_shadow_fbo;

  // Gather what is visible, and what casts shadows near the camera.
  const std::vector<MeshRenderer*>& renderers = lists.meshes.ordered(world);
  // A copy, because the loop below may take components out of the list it came from.
  m_renderers.assign(renderers.begin(), renderers.end());
  m_opaque.clear();
  m_transparent.clear();
  m_casters.clear();
  const Frustum frustum(view_proj);
  const float shadow_radius = m_settings.shadow_distance * 0.6f;
  // The light's view covers the area in front of the camera, its centre moved in steps of 64 texels
  // along the light's own axes: shadow edges do not crawl, and the static layer of the map holds
  // while the camera moves within a step.
  const Vec3 light_up = std::abs(light_dir.y) > 0.99f ? k_forward : k_up;
  // A rotation without translation, so the rounding below is relative to the world's origin and
  // not to the camera. Within about 8 degrees of vertical the forward axis serves as up, since a
  // look-at needs two directions that are not parallel.
  const Mat4 light_axes = glm::lookAt(Vec3(0.0f), light_dir, light_up);
  // With a shadow distance of 80 the radius is 48, and a map of 1,024 gives steps of 64 * 2 * 48 /
  // 1024 = 6 world units. Rounding then takes a coordinate of 14 to 12.
  const float shadow_step = 64.0f * 2.0f * shadow_radius / static_cast<float>(std::max(m_shadow_size, 1));
  const Vec3 wanted_center = camera_position + camera_forward * (m_settings.shadow_distance * 0.5f);
  const Vec3 shadow_center =
      Vec3(glm::inverse(light_axes) * Vec4(glm::floor(Vec3(light_axes * Vec4(wanted_center, 1.0f)) / shadow_step + 0.5f) * shadow_step, 1.0f));
  // Pixels per world unit at distance 1 in the main view, and shadow-map texels per world unit.
  const float pixels_at_one = camera.projection_matrix(aspect)[1][1] * 0.5f * static_cast<float>(height);
  // With a distance of 80 and a map of 1,024 this is 1024 / 96, about 10.7 texels per unit, so a
  // caster of radius 1 is drawn into the map at level 1.
  const float shadow_texels =
      static_cast<float>(m_shadow_size) / (2.0f * m_settings.shadow_distance * 0.6f);
  // Shadow map: an orthographic view along the light over the area in front of the camera.
  Mat4 light_view_proj(1.0f);
  if (shadows) {
    // The eye stands two radii back from the centre and the far plane is four radii away, so the
    // volume reaches two radii to either side. This takes in casters between the sun and the
    // visible area.
    const Mat4 light_view = glm::lookAt(shadow_center - light_dir * shadow_radius * 2.0f, shadow_center, light_up);
    const Mat4 light_proj = glm::ortho(-shadow_radius, shadow_radius, -shadow_radius, shadow_radius, 0.05f, shadow_radius * 4.0f);
    light_view_proj = light_proj * light_view;
  }
  const Frustum light_frustum(light_view_proj);
  auto casts_near = [&](Vec3 center, float radius) {
    return glm::length(center - shadow_center) < shadow_radius + radius && light_frustum.sees(center, radius);
  };
  std::uint32_t order = 0;
  // Handles one separately drawn mesh: decides on its own whether it casts and whether it is seen.
  // The caster test comes before the view test, because an object out of view can still throw a
  // shadow into it.
  auto consider = [&](MeshRenderer* r) {
    if (!r->is_active_and_enabled()) return;
    const Material* material = r->material();
    const GpuMesh* gpu = mesh(r->mesh, *r);
    if (gpu == nullptr) return;
    const float alpha = material != nullptr ? material->color.w : 1.0f;
    const Mat4 model = r->transform().local_to_world();
    const Vec3 center = Vec3(model * Vec4(gpu->center, 1.0f));
    const float radius = gpu->radius * max_scale(model);
    const float distance = glm::length(center - camera_position);
    Item item{r, material, gpu, model, distance, order++, 0, 0};
    // Transparent materials cast no shadow; the same 0.999 limit separates them from the opaque
    // ones below.
    if (shadows && r->cast_shadows && alpha >= 0.999f && casts_near(center, radius)) {
      // The caster list gets a copy with the level for the shadow map; the level is then set anew
      // for the view.
      item.lod = lod_for(*gpu, radius * shadow_texels);
      m_casters.push_back(item);
    }
    // Size in pixels, measured at the sphere's nearest point. At 720 rows and a 60 degree field of
    // view pixels_at_one is about 624, so a radius of 1 at distance 21 gives 624 / 20 = 31 and
    // level 1. The lower limit of 0.05 covers a camera inside the sphere.
    item.lod = lod_for(*gpu, radius * pixels_at_one / std::max(distance - radius, 0.05f));
    item.texture = material != nullptr ? texture(material->texture, *r) : 0;
    if (!frustum.sees(center, radius)) {
      ++stats.culled;
      return;
    }
    if (alpha <= 0.0f) return;
    (alpha < 0.999f ? m_transparent : m_opaque).push_back(item);
  };
  for (MeshRenderer* r : m_renderers) {
    if (!r->static_batch) {
      consider(r);
      continue;
    }
    // Made static since it was enabled: it joins the scenery.
    lists.meshes.remove(*r);
    lists.static_meshes.add(*r);
    // Makes static_set_changed true below, so the newcomer is merged and drawn in this same frame.
    ++lists.static_changes;
  }
  // Static scenery: merged again only when a member joined, left or changed its material; a
  // transparent one is drawn on its own.
  if (static_set_changed(lists)) {
    m_static_now.clear();
    m_static_loose.clear();
    m_unstatic.clear();
    for (MeshRenderer* r : lists.static_meshes.ordered(world)) {
      if (!r->static_batch) {
        // Moved later, after the loop, so that the list is not changed while it is walked.
        m_unstatic.push_back(r);
        continue;
      }
      const Material* material = r->material();
      const GpuMesh* gpu = mesh(r->mesh, *r);
      if (gpu == nullptr) continue;
      if (material == nullptr || material->color.w >= 0.999f) m_static_now.push_back({r, material, gpu});
      else m_static_loose.push_back(r);
    }
    // No longer static: back among the meshes drawn one by one.
    for (MeshRenderer* r : m_unstatic) {
      lists.static_meshes.remove(*r);
      lists.meshes.add(*r);
      ++lists.static_changes;
      // The loop over ordinary meshes has already run, so without this call the mesh would be
      // missing for a frame.
      consider(r);
    }
    // Taken after the moves above, which raise the count themselves; otherwise the next frame
    // would see a change again.
    m_static_changes = lists.static_changes;
    // The count may have moved although the same members are left; comparing the lists spares a
    // needless merge.
    if (m_static_now != m_static_members) {
      m_static_members = m_static_now;
      build_static_batches();
    }
  }
  for (MeshRenderer* r : m_static_loose) consider(r);
  // Each batch's members are culled and given their level of detail one by one, as a mesh would be,
  // after a test of the cluster of neighbours they stand in.
  for (std::size_t b = 0; b < m_batches.size(); ++b) {
    GpuMesh& batch = *m_batches[b];
    BatchRanges& seen = m_batch_view[b];
    BatchRanges& shadow = m_batch_shadow[b];
    seen.clear();
    shadow.clear();
    // Near clusters first, so the depth test spares the pixels they hide; the wide cell stays last.
    batch.cluster_order.clear();
    for (std::size_t c = 0; c < batch.clusters.size(); ++c) {
      const BatchCluster& cluster = batch.clusters[c];
      // The wide members form the last cluster if the batch has any; the largest float as distance
      // keeps it behind the others after the sort.
      const bool wide = batch.draws_last && c + 1 == batch.clusters.size();
      batch.cluster_order.emplace_back(wide ? std::numeric_limits<float>::max() : glm::length(cluster.center - camera_position),
                                       static_cast<std::uint32_t>(c));
    }
    std::sort(batch.cluster_order.begin(), batch.cluster_order.end());
    for (const auto& [how_far, c] : batch.cluster_order) {
      const BatchCluster& cluster = batch.clusters[c];
      const bool casts = shadows && batch.casts && casts_near(cluster.center, cluster.radius);
      // Neither in view nor casting: the whole cluster is skipped, and its parts are added to the
      // culled count in one go.
      if (!casts && !frustum.sees(cluster.center, cluster.radius)) {
        stats.culled += static_cast<int>(cluster.end - cluster.first);
        continue;
      }
      for (std::size_t i = cluster.first; i < cluster.end; ++i) {
        const BatchPart& part = batch.parts[i];
        // A part's shadow range and its view range are chosen separately, with different levels,
        // so this comes before the view test.
        if (casts && casts_near(part.center, part.radius))
          shadow.add(part.lods[lod_for(part.lod_count, part.radius * shadow_texels)]);
        if (!frustum.sees(part.center, part.radius)) {
          ++stats.culled;
          continue;
        }
        const float distance = glm::length(part.center - camera_position);
        seen.add(part.lods[lod_for(part.lod_count, part.radius * pixels_at_one / std::max(distance - part.radius, 0.05f))]);
      }
    }
    // One item stands for the whole batch. Its vertices are in world space already, hence the
    // identity matrix, and its ranges wait in m_batch_view and m_batch_shadow. There is no single
    // component to name, so the renderer is null.
    const Item item{nullptr, batch.look, &batch, Mat4(1.0f), 0.0f, order++, 0, batch.look_texture};
    if (!seen.counts.empty()) m_opaque.push_back(item);
    if (!shadow.counts.empty()) m_casters.push_back(item);
  }
  stats.merged_meshes = m_merged_meshes;
  stats.static_batches = static_cast<int>(m_batches.size());
  // Blending needs the farthest first; the scene order settles ties, so that equal distances do
  // not flicker.
  std::sort(m_transparent.begin(), m_transparent.end(), [](const Item& a, const Item& b) {
    return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
  });
  // Opaque meshes in runs of one mesh and one material, each run one instanced draw; scene order
  // within a run keeps frames repeatable.
  std::sort(m_opaque.begin(), m_opaque.end(), [](const Item& a, const Item& b) {
    // Ordinary meshes have smaller ids than batches and so go first. Batches with wide members are
    // put at the very end, where nearer things already in the depth buffer can hide much of them.
    if (a.mesh != b.mesh)
      return a.mesh->draws_last != b.mesh->draws_last ? b.mesh->draws_last : a.mesh->id < b.mesh->id;
    if (a.lod != b.lod) return a.lod < b.lod;
    const auto ka = state_key(a), kb = state_key(b);
    if (ka != kb) return ka < kb;
    return a.order < b.order;
  });
  // No material in the order, since depth does not need one. draw_casters and the footprints rely
  // on this order, with instances of one mesh and level side by side.
  std::sort(m_casters.begin(), m_casters.end(), [](const Item& a, const Item& b) {
    if (a.mesh != b.mesh) return a.mesh->id < b.mesh->id;
    return a.lod != b.lod ? a.lod < b.lod : a.order < b.order;
  });
  // Has to run before update_shadows, which asks the skinned pass for its casters and their
  // signature.
  m_skinned.gather(world, view_proj, shadows, light_view_proj, stats);
  // Runs after the sorts, because an instance's place in the buffer is its item's place in the
  // list.
  upload_instances();
  if (shadows) {
    update_shadows(light_view_proj, stats);
    // update_shadows may leave its own framebuffer and viewport in place, so the target is bound
    // again whether or not the map was redrawn.
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
  }

  // Meshes.
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The engine's frame is left-handed; through the view's z flip its outward faces wind clockwise.
  glFrontFace(GL_CW);
  glUseProgram(m_lit.id());
  gl::set(m_u.view_proj, view_proj);
  gl::set(m_u.light_view_proj, light_view_proj);
  gl::set(m_u.light_dir, light_dir);
  gl::set(m_u.light_color, light_color);
  gl::set(m_u.sky, rgb(e.sky_color) * e.ambient_intensity);
  gl::set(m_u.ground, rgb(e.ground_color) * e.ambient_intensity);
  gl::set(m_u.camera, camera_position);
  gl::set(m_u.fog_on, e.fog ? 1 : 0);
  gl::set(m_u.fog_color, rgb(e.horizon_color));
  gl::set(m_u.fog, Vec2(e.fog_start, e.fog_end));
  gl::set(m_u.shadows, shadows ? 1 : 0);
  gl::set(m_u.shadow_strength, shadow_strength);
  gl::set(m_u.texture, 0);
  gl::set(m_u.shadow_map, 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadows ? m_shadow_map.id() : 0);
  // A soft shadow's edge is the look-up's 2 x 2 filter; a hard one reads the nearest texel.
  const GLint filter = shadow_kind == LightShadows::hard ? GL_NEAREST : GL_LINEAR;
  // The filter belongs to the texture object and persists, so it is set on a change alone. This
  // must happen while unit 1 is active, with the shadow map bound there.
  if (shadows && filter != m_shadow_filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    m_shadow_filter = filter;
  }
  glActiveTexture(GL_TEXTURE0);
  // The opaque items' instances follow those of the casters in the buffer, so the casters' number
  // is the offset.
  draw_items(m_opaque, m_casters.size(), stats);
  m_skinned.draw_lit({view_proj, light_view_proj, light_dir, light_color, rgb(e.sky_color) * e.ambient_intensity,
                      rgb(e.ground_color) * e.ambient_intensity, camera_position, rgb(e.horizon_color),
                      Vec2(e.fog_start, e.fog_end), e.fog, shadows, shadow_strength},
                     stats);
  glUseProgram(m_lit.id());
  // Sky, after the opaque meshes: at the far plane with a less-or-equal test it shades only the
  // pixels no mesh covered (a software rasteriser pays for every shaded pixel).
  if (camera.clear_flags == CameraClear::skybox) {
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(m_sky.id());
    gl::set(m_sky_u.inverse_view_proj, glm::inverse(view_proj));
    gl::set(m_sky_u.camera, camera_position);
    gl::set(m_sky_u.sky, rgb(e.sky_color));
    gl::set(m_sky_u.horizon, rgb(e.horizon_color));
    gl::set(m_sky_u.ground, rgb(e.ground_color));
    // The sky shader wants the direction towards the sun, the opposite of the light's travel.
    gl::set(m_sky_u.sun_dir, -light_dir);
    gl::set(m_sky_u.sun_color, light_color);
    glBindVertexArray(m_empty_vao.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.draw_calls;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glUseProgram(m_lit.id());
  }
  if (!m_transparent.empty()) {
    glEnable(GL_BLEND);
    // The alpha channel gets a source factor of one, so an opaque target stays opaque: alpha 0.5
    // over 1 gives 0.5 + 1 * 0.5 = 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent meshes are tested against the depth of opaque ones but write none, so they
    // cannot hide what is blended after them.
    glDepthMask(GL_FALSE);
    draw_items(m_transparent, m_casters.size() + m_opaque.size(), stats);
    glDepthMask(GL_TRUE);
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_CULL_FACE);

  draw_particles(world, lists, camera, view_proj, stats);

  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void ScenePass::upload_instances() {
  // One upload a frame: the shadow casters, then the opaque and the transparent items.
  m_instances.clear();
  for (const std::vector<Item>* list : {&m_casters, &m_opaque, &m_transparent})
    for (const Item& item : *list) {
      GpuInstance& out = m_instances.emplace_back();
      const Mat4& m = item.model;
      const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m)));
      // Written out column by column, the order in which point_instances reads them.
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out.model[c * 4 + r] = m[c][r];
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out.normal[c * 3 + r] = n[c][r];
      // A batch has its members' colours in its vertices; tinting it with a material's colour
      // would apply that colour twice.
      const Vec4 tint = item.material != nullptr && !item.mesh->merged ? item.material->color : Vec4(1.0f);
      for (int k = 0; k < 4; ++k) out.tint[k] = tint[k];
    }
  glBindBuffer(GL_ARRAY_BUFFER, m_instance_vbo.id());
  const std::size_t bytes = m_instances.size() * sizeof(GpuInstance);
  // The buffer grows to at least double and does not shrink: with 1,000 bytes in place, a need of
  // 1,100 allocates 2,000. This way a slowly growing scene does not allocate anew each frame.
  if (bytes > m_instance_capacity) {
    m_instance_capacity = std::max(bytes, m_instance_capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_instance_capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_instances.data());
}

// Picks the map's size from the frame's height and resizes both maps when it changes. With a
// setting of 1,024, a frame of 1,080 rows still gets 1,024. Does nothing when the shadow map was
// not created.
void ScenePass::fit_shadow_map(int frame_height) {
  if (!m_shadow_map) return;
  // About 1.4 shadow texels per pixel row is as sharp as a frame can show (a soft shadow spans three
  // texels), so a 720-row frame needs 1,024 and a 1,080-row one 2,048; the setting is the ceiling.
  // A software rasteriser pays for every texel it clears, draws and samples.
  int needed = 512;
  while (needed < 8192 && static_cast<float>(needed) < 1.4f * static_cast<float>(frame_height)) needed *= 2;
  const int size = std::min(needed, std::clamp(m_settings.shadow_map_size, 256, 8192));
  if (size == m_shadow_size) return;
  m_shadow_size = size;
  glBindTexture(GL_TEXTURE_2D, m_shadow_map.id());
  // New storage under the same texture name, so the framebuffer attachment stays in place. The old
  // depth is lost, which is why both valid flags are cleared below.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  if (m_static_shadow_map) {
    glBindTexture(GL_TEXTURE_2D, m_static_shadow_map.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  m_shadow_valid = false;
  m_static_valid = false;
}

// A number that changes when the map's content would change. With `merged` it covers the static
// layer, without it the moving rigid casters; the light's matrix is in both, as moving the light's
// view spoils both layers.
std::uint64_t ScenePass::shadow_signature(const Mat4& light_view_proj, bool merged) const {
  // FNV-1a over the light's matrix and each caster's mesh, level and pose.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(&light_view_proj, sizeof(Mat4));
  // Batches never move: their layer changes with the light's view and the set of batches alone.
  if (merged) {
    mix(&m_batch_version, sizeof(m_batch_version));
    return h;
  }
  for (const Item& item : m_casters) {
    // Batches are covered by the other signature.
    if (item.mesh->merged) continue;
    const std::uint32_t key[2] = {item.mesh->id, static_cast<std::uint32_t>(item.lod)};
    mix(key, sizeof(key));
    mix(&item.model, sizeof(Mat4));
  }
  return h;
}

void ScenePass::update_shadows(const Mat4& light_view_proj, RenderStats& stats) {
  // Two layers: the static batches, drawn into a map of their own only when the light's view or a
  // batch changed, and the moving casters, drawn over a copy of it only when one of them (or the
  // static layer) changed. A still scene, a paused game or a menu over the world draw neither.
  const int size = m_shadow_size;
  const std::uint64_t static_signature = shadow_signature(light_view_proj, true);
  // A skinned creature's pose counts as a moving caster.
  const std::uint64_t signature = shadow_signature(light_view_proj, false) ^ m_skinned.shadow_signature();
  // The separate layer pays off only if a batch casts within the light's reach; otherwise the map
  // is cleared instead of copied.
  const bool layered = m_static_shadow_fbo && std::any_of(m_casters.begin(), m_casters.end(), [](const Item& i) { return i.mesh->merged; });
  const bool static_stale = layered && (!m_static_valid || static_signature != m_static_signature);
  // With a layer, an up-to-date layer already implies a matching static signature. Without one,
  // the batches are drawn straight into the map, so their signature has to be compared here.
  if (!static_stale && m_shadow_valid && signature == m_shadow_signature && (layered || static_signature == m_static_signature)) return;

  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // Both sides of a surface cast, so a single-sided mesh still throws a shadow when the light
  // meets it from behind.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth a little away from the light, more on steep slopes, so that a lit
  // surface does not shadow itself.
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(m_depth.id());
  gl::set(m_depth_u.view_proj, light_view_proj);
  if (static_stale) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_static_shadow_fbo.id());
    glViewport(0, 0, size, size);
    glClear(GL_DEPTH_BUFFER_BIT);
    draw_casters(true, stats);
    m_static_valid = true;
  }
  // Only moving casters changed: redraw the texels round each that moved, before and now.
  gather_footprints(light_view_proj);
  // dirty_rects comes last on purpose: it compares with the footprints of the last drawing, which
  // mean something only if the map is valid and the static part unchanged.
  const bool partial = !static_stale && m_shadow_valid && static_signature == m_static_signature && dirty_rects(light_view_proj);
  glBindFramebuffer(GL_FRAMEBUFFER, m_shadow_fbo.id());
  glViewport(0, 0, size, size);
  // The static layer's texture on unit 2 while the map is drawn (unit 1 holds the map itself for
  // the lit pass, and is not bound while the map is a target).
  if (layered) {
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, m_static_shadow_map.id());
    glActiveTexture(GL_TEXTURE0);
  }
  // Replaces the map's depth, within the scissor if one is set, by the static layer. GL writes
  // depth only while the depth test is on, so the test is set to pass throughout instead of being
  // disabled. Leaves the depth program in use, ready for the casters.
  auto copy_layer = [&]() {
    glUseProgram(m_layer.id());
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(m_empty_vao.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.draw_calls;
    glDepthFunc(GL_LESS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glUseProgram(m_depth.id());
  };
  // The footprints hold the rigid casters first and the skinned ones after them, so this is the
  // index of the first skinned one.
  const std::size_t rigid = m_footprints.size() - m_skinned.caster_count();
  if (!partial) {
    if (layered) {
      copy_layer();
    } else {
      glClear(GL_DEPTH_BUFFER_BIT);
      draw_casters(true, stats);
    }
    draw_casters(false, stats);
    m_skinned.draw_shadows(light_view_proj, stats);
  } else {
    glEnable(GL_SCISSOR_TEST);
    for (const std::array<int, 4>& rect : m_dirty) {
      // A patch is stored as its lower left and upper right corners, whereas the scissor takes a
      // corner and a size. It limits the copy, the clear and the draws alike.
      glScissor(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
      glUseProgram(m_depth.id());
      if (layered) {
        copy_layer();
      } else {
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_casters(true, stats);
      }
      // Each run of one mesh with a caster over the patch, in one instanced draw (the scissor keeps
      // the others off the map; they are a few small meshes).
      std::size_t f = 0;
      for (std::size_t first = 0; first < m_casters.size();) {
        const Item& item = m_casters[first];
        std::size_t end = first + 1;
        while (end < m_casters.size() && m_casters[end].mesh == item.mesh && m_casters[end].lod == item.lod) ++end;
        if (item.mesh->merged) {
          first = end;
          continue;
        }
        bool over = false;
        // The overlap call stands before `|| over` so that f advances for each item. The other way
        // round, the first hit would stop the counting, and later runs would look at the wrong
        // footprints.
        for (std::size_t i = first; i < end; ++i) over = overlap(m_footprints[f++].rect, rect) || over;
        if (over) {
          glBindVertexArray(item.mesh->vao.id());
          // The casters lie at the start of the instance buffer, so an index in m_casters is an
          // instance number.
          point_instances(first);
          const Lod& level = item.mesh->lods[item.lod];
          const auto count = static_cast<GLsizei>(end - first);
          glDrawElementsInstanced(GL_TRIANGLES, level.index_count, GL_UNSIGNED_INT,
                                  gl::offset(static_cast<std::size_t>(level.first_index) * sizeof(std::uint32_t)), count);
          ++stats.draw_calls;
          stats.shadow_vertices += level.vertex_count * count;
        }
        first = end;
      }
      // One flag per skinned caster, cleared for each patch; the skinned pass gets the flags and
      // so draws those that touch the patch.
      m_skinned_pick.assign(m_skinned.caster_count(), 0);
      bool any = false;
      for (std::size_t k = 0; k < m_skinned_pick.size(); ++k)
        if (overlap(m_footprints[rigid + k].rect, rect)) m_skinned_pick[k] = 1, any = true;
      if (any) m_skinned.draw_shadows(light_view_proj, stats, m_skinned_pick);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  if (layered) {
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Records what the map now shows, for the comparisons of the next frame. The swap also hands the
  // old footprint list back with its memory, to be refilled.
  m_static_signature = static_signature;
  m_shadow_signature = signature;
  m_shadow_valid = true;
  m_drawn_light = light_view_proj;
  m_drawn_footprints.swap(m_footprints);
}

// Notes for each moving caster who it is, a hash of its look and the texels it may cover. The
// order is that of m_casters without the batches, then the skinned casters; update_shadows and
// dirty_rects count on it.
void ScenePass::gather_footprints(const Mat4& light_view_proj) {
  m_footprints.clear();
  const float size = static_cast<float>(m_shadow_size);
  // The ortho view's x and y scale alike: a radius in clip units is the world radius times its x scale.
  const float clip_per_unit = glm::length(Vec3(light_view_proj[0][0], light_view_proj[1][0], light_view_proj[2][0]));
  auto rect_of = [&](Vec3 center, float radius) {
    // The projection is orthographic, so w is 1 and no divide is needed.
    const Vec4 c = light_view_proj * Vec4(center, 1.0f);
    const float r = radius * clip_per_unit;
    // Clip units to texels, two texels wider each way for the depth offset and rounding.
    return std::array<int, 4>{std::clamp(static_cast<int>(std::floor(((c.x - r) * 0.5f + 0.5f) * size)) - 2, 0, m_shadow_size),
                              std::clamp(static_cast<int>(std::floor(((c.y - r) * 0.5f + 0.5f) * size)) - 2, 0, m_shadow_size),
                              std::clamp(static_cast<int>(std::ceil(((c.x + r) * 0.5f + 0.5f) * size)) + 2, 0, m_shadow_size),
                              std::clamp(static_cast<int>(std::ceil(((c.y + r) * 0.5f + 0.5f) * size)) + 2, 0, m_shadow_size)};
  };
  auto fnv = [](std::uint64_t h, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  };
  for (const Item& item : m_casters) {
    if (item.mesh->merged) continue;
    // Mesh, level and model matrix make up the look: if none of them changed, the caster's depth
    // in the map is still right under the same light.
    std::uint64_t look = fnv(1469598103934665603ull, &item.mesh, sizeof(item.mesh));
    look = fnv(look, &item.lod, sizeof(item.lod));
    look = fnv(look, &item.model, sizeof(Mat4));
    m_footprints.push_back({item.renderer, look, rect_of(Vec3(item.model * Vec4(item.mesh->center, 1.0f)), item.mesh->radius * max_scale(item.model))});
  }
  for (std::size_t k = 0; k < m_skinned.caster_count(); ++k) {
    const SkinnedPass::CasterBounds c = m_skinned.caster(k);
    m_footprints.push_back({c.renderer, c.look, rect_of(c.center, c.radius)});
  }
}

// Returns true when redrawing the patches left in m_dirty is enough, false when the whole map has
// to be drawn.
bool ScenePass::dirty_rects(const Mat4& light_view_proj) {
  // The same moving casters in the same order under the same light: the patches round those that
  // changed. Anything else, or patches so many or so large that one pass is cheaper, redraws it all.
  m_dirty.clear();
  if (light_view_proj != m_drawn_light || m_footprints.size() != m_drawn_footprints.size()) return false;
  for (std::size_t i = 0; i < m_footprints.size(); ++i) {
    const Footprint& now = m_footprints[i];
    const Footprint& before = m_drawn_footprints[i];
    // Footprints are compared index by index, so a caster that joined, left or changed places in
    // the sort makes the comparison meaningless.
    if (now.renderer != before.renderer) return false;
    if (now.look == before.look) continue;
    // Both places are needed: the new one to draw the caster, the old one to remove its previous
    // shadow.
    m_dirty.push_back(now.rect);
    m_dirty.push_back(before.rect);
  }
  // Merge patches that overlap or nearly touch until none do: a patch's texels are drawn once, and
  // each patch costs a copy and its casters' draws.
  constexpr int k_near = 64;
  auto near = [](const std::array<int, 4>& a, const std::array<int, 4>& b) {
    // Spans of 0 to 100 and 150 to 200 count as near, since 150 < 100 + 64; a second span starting
    // at 170 does not. Both axes must pass.
    return a[0] < b[2] + k_near && b[0] < a[2] + k_near && a[1] < b[3] + k_near && b[1] < a[3] + k_near;
  };
  // Starts over after a merge, because the grown patch may now reach one that was passed before.
  // It ends, as each merge removes a patch.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < m_dirty.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < m_dirty.size(); ++j) {
        if (!near(m_dirty[i], m_dirty[j])) continue;
        for (int k = 0; k < 2; ++k) m_dirty[i][k] = std::min(m_dirty[i][k], m_dirty[j][k]);
        for (int k = 2; k < 4; ++k) m_dirty[i][k] = std::max(m_dirty[i][k], m_dirty[j][k]);
        m_dirty.erase(m_dirty.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
        break;
      }
  }
  // A caster outside the map has its rectangle clamped to an edge, without width or height; there
  // is nothing to redraw for it.
  std::erase_if(m_dirty, [](const std::array<int, 4>& r) { return r[2] <= r[0] || r[3] <= r[1]; });
  long long area = 0;
  for (const std::array<int, 4>& r : m_dirty) area += static_cast<long long>(r[2] - r[0]) * (r[3] - r[1]);
  const long long whole = static_cast<long long>(m_shadow_size) * m_shadow_size;
  // At most 8 patches with under half the map's area: for a 1,024 map the sum must stay below
  // 524,288 texels.
  return !m_dirty.empty() && m_dirty.size() <= 8 && area * 2 < whole;
}

// Draws one of the two groups, the batches or the separate meshes, and steps over the other, so
// that the layers can be drawn apart. Needs the depth program in use and the instances uploaded;
// the target and any scissor are the caller's.
void ScenePass::draw_casters(bool merged, RenderStats& stats) {
  // One instanced draw per mesh and level: depth needs no material.
  for (std::size_t first = 0; first < m_casters.size();) {
    const GpuMesh* mesh = m_casters[first].mesh;
    const int lod = m_casters[first].lod;
    std::size_t end = first + 1;
    while (end < m_casters.size() && m_casters[end].mesh == mesh && m_casters[end].lod == lod) ++end;
    if (mesh->merged && merged) {
      const BatchRanges& ranges = m_batch_shadow[mesh->id - k_batch_id];
      glBindVertexArray(mesh->vao.id());
      // Also needed for a batch: the depth shader reads the model matrix from the instance, and
      // here it is the identity.
      point_instances(first);
      draw_ranges(ranges);
      ++stats.draw_calls;
      stats.shadow_vertices += ranges.vertices;
    } else if (!mesh->merged && !merged) {
      glBindVertexArray(mesh->vao.id());
      point_instances(first);
      const auto count = static_cast<GLsizei>(end - first);
      const Lod& level = mesh->lods[lod];
      glDrawElementsInstanced(GL_TRIANGLES, level.index_count, GL_UNSIGNED_INT,
                              gl::offset(static_cast<std::size_t>(level.first_index) * sizeof(std::uint32_t)), count);
      ++stats.draw_calls;
      stats.shadow_vertices += level.vertex_count * count;
    }
    first = end;
  }
}

// `base` is the place of the first item in the instance buffer, so it must be the number of
// instances uploaded before this list. Expects the lit program in use. Transparent items are
// sorted by distance, so there a run forms only where equal ones happen to be neighbours.
void ScenePass::draw_items(const std::vector<Item>& items, std::size_t base, RenderStats& stats) {
  // Runs of one mesh and one material go in one instanced draw.
  for (std::size_t first = 0; first < items.size();) {
    const Item& item = items[first];
    std::size_t end = first + 1;
    // Level of detail ends a run as well, since it selects a different index range.
    while (end < items.size() && items[end].mesh == item.mesh && items[end].lod == item.lod &&
           state_key(items[end]) == state_key(item))
      ++end;
    const Material* m = item.material;
    const GLuint tex = item.texture;
    gl::set(m_u.textured, tex != 0 ? 1 : 0);
    gl::set(m_u.tiling, m != nullptr ? m->tiling : Vec2(1.0f));
    gl::set(m_u.unlit, m != nullptr && m->unlit ? 1 : 0);
    gl::set(m_u.smoothness, m != nullptr ? clamp01(m->smoothness) : 0.2f);
    glBindTexture(GL_TEXTURE_2D, tex != 0 ? tex : m_white.id());
    glBindVertexArray(item.mesh->vao.id());
    point_instances(base + first);
    if (item.mesh->merged) {
      // A batch is one item: its visible members' ranges in one call.
      const BatchRanges& ranges = m_batch_view[item.mesh->id - k_batch_id];
      draw_ranges(ranges);
      ++stats.draw_calls;
      // Counts the visible members, so the figure is comparable with meshes drawn one by one.
      stats.meshes += static_cast<int>(ranges.counts.size());
      stats.triangles += ranges.triangles;
      stats.vertices += ranges.vertices;
      first = end;
      continue;
    }
    const auto count = static_cast<GLsizei>(end - first);
    const Lod& level = item.mesh->lods[item.lod];
    glDrawElementsInstanced(GL_TRIANGLES, level.index_count, GL_UNSIGNED_INT,
                            gl::offset(static_cast<std::size_t>(level.first_index) * sizeof(std::uint32_t)), count);
    ++stats.draw_calls;
    stats.meshes += count;
    stats.triangles += level.index_count / 3 * count;
    stats.vertices += level.vertex_count * count;
    first = end;
  }
}

// Packs the particles of all effects into one buffer and draws one run per effect, because the
// blend mode may differ between them.
void ScenePass::draw_particles(const World& world, RenderLists& lists, const Camera& camera, const Mat4& view_proj,
                               RenderStats& stats) {
  m_particle_data.clear();
  m_runs.clear();
  // Read afresh: objects destroyed since the animation step have been freed (and left the list).
  const std::vector<ParticleEffect*>& effects = lists.effects.ordered(world);
  m_effects.assign(effects.begin(), effects.end());
  for (ParticleEffect* effect : m_effects) {
    if (effect->particles().empty()) continue;
    // Eight floats make a particle, so 24 floats already stored mean that this effect starts at
    // particle 3.
    const int first = static_cast<int>(m_particle_data.size() / 8);
    for (const Particle& p : effect->particles()) {
      const Vec4 c = effect->color_of(p);
      if (c.w <= 0.0f) continue;
      const float s = effect->size_of(p);
      m_particle_data.insert(m_particle_data.end(), {p.position.x, p.position.y, p.position.z, s, c.x, c.y, c.z, c.w});
    }
    // Counted after the loop, since fully transparent particles were left out; an effect with none
    // left gets no run.
    const int count = static_cast<int>(m_particle_data.size() / 8) - first;
    if (count > 0) m_runs.push_back({first, count, effect->additive});
  }
  if (m_runs.empty()) return;

  glBindVertexArray(m_particle_vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, m_particle_vbo.id());
  const std::size_t bytes = m_particle_data.size() * sizeof(float);
  if (bytes > m_particle_capacity) {
    m_particle_capacity = std::max(bytes, m_particle_capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_particle_capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_particle_data.data());

  // The camera's own right and up axes, so the quads lie parallel to the screen.
  const Quat r = camera.transform().rotation();
  glUseProgram(m_particle.id());
  gl::set(m_particle_u.view_proj, view_proj);
  gl::set(m_particle_u.right, r * k_right);
  gl::set(m_particle_u.up, r * k_up);
  glEnable(GL_DEPTH_TEST);
  // Particles are hidden by meshes but write no depth; otherwise the square of a near particle
  // would cut holes into those drawn later.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  for (const ParticleRun& run : m_runs) {
    // Additive particles add their light and leave the target's alpha as it is; the others blend
    // over the background.
    if (run.additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Each run starts at its own instance: point the attributes at it.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), gl::offset(static_cast<std::size_t>(run.first) * 8 * sizeof(float)));
    // The colour follows the four floats of centre and size: for a run starting at particle 3 it
    // is at (3 * 8 + 4) * 4 = 112 bytes.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                          gl::offset((static_cast<std::size_t>(run.first) * 8 + 4) * sizeof(float)));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, run.count);
    ++stats.draw_calls;
    stats.particles += run.count;
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

}  // namespace hv::detail
