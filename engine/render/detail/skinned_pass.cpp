/*
 * Uploads each skinned model once, then skins it in the vertex shader for the lit pass, the shadow
 * pass and a position read-back. After init, gather rebuilds two lists each frame, visible meshes
 * and shadow casters, and uploads models it has not met before. shadow_signature, caster,
 * draw_shadows and draw_lit then work from those lists, so gather must come first in a frame. The
 * lists hold plain pointers to renderers and to uploads owned by m_models. skin_positions stands
 * apart from the lists and needs only a model and a palette.
 */
#include "engine/render/detail/skinned_pass.hpp"

#include <algorithm>
#include <cstddef>

#include "engine/anim/animation_system.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/detail/lit_shader.hpp"
#include "engine/render/gpu_skinning.hpp"

namespace hv::detail {
namespace {

// Kept as a separate piece because sources are glued together as strings and GLSL wants the
// version before any other statement.
constexpr const char* k_version = "#version 330 core\n";

// One skinning code for every program, so the read-back checks what the passes draw with.
// The palette is k_max_joints matrices of three rows; a vertex sums its joints' rows by weight.
constexpr const char* k_skinning = R"(
layout(location = 0) in vec3 a_position;
layout(location = 5) in uvec4 a_joints;
layout(location = 6) in vec4 a_weights;
uniform vec4 u_joints[192];
vec4 s_r0, s_r1, s_r2;
void skin() {
  s_r0 = vec4(0.0);
  s_r1 = vec4(0.0);
  s_r2 = vec4(0.0);
  for (int k = 0; k < 4; ++k) {
    float w = a_weights[k];
    if (w == 0.0) continue;
    int j = int(min(a_joints[k], 63u)) * 3;
    s_r0 += u_joints[j] * w;
    s_r1 += u_joints[j + 1] * w;
    s_r2 += u_joints[j + 2] * w;
  }
}
vec3 skinned_point(vec3 p) {
  vec4 q = vec4(p, 1.0);
  return vec3(dot(s_r0, q), dot(s_r1, q), dot(s_r2, q));
}
vec3 skinned_vector(vec3 v) {
  vec4 q = vec4(v, 0.0);
  return vec3(dot(s_r0, q), dot(s_r1, q), dot(s_r2, q));
}
)";

// Calls light_vertex, which init supplies by placing k_lit_vertex_lighting ahead of this body. The
// normal is renormalised because blended joint rows and the model's scale both change its length.
constexpr const char* k_lit_vs = R"(
layout(location = 1) in vec3 a_normal;
layout(location = 3) in vec4 a_color;
uniform mat4 u_view_proj;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform vec4 u_tint;
out vec2 v_uv;
void main() {
  skin();
  vec4 world = u_model * vec4(skinned_point(a_position), 1.0);
  light_vertex(world.xyz, normalize(u_normal_matrix * skinned_vector(a_normal)), a_color * u_tint);
  v_uv = vec2(0.0);
  gl_Position = u_view_proj * world;
}
)";

// The fragment shading is the scene pass's own (lit_shader.hpp).

constexpr const char* k_depth_vs = R"(
uniform mat4 u_view_proj;
uniform mat4 u_model;
void main() {
  skin();
  gl_Position = u_view_proj * u_model * vec4(skinned_point(a_position), 1.0);
}
)";

// Only v_skinned matters here. The constant position gives the vertex shader a defined output
// while rasterisation is switched off.
constexpr const char* k_feedback_vs = R"(
out vec3 v_skinned;
void main() {
  skin();
  v_skinned = skinned_point(a_position);
  gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// Writes no colour, so a draw with it leaves just the depth that rasterisation produces.
constexpr const char* k_empty_fs = R"(#version 330 core
void main() {}
)";

// Interleaved vertex of 60 bytes: position at 0, normal at 12, color at 24, joints at 40, weights
// at 44. The attribute pointers in upload take their offsets and types from this struct, so a
// changed field type needs a matching change there.
struct SkinVertex {
  float position[3];
  float normal[3];
  float color[4];
  std::uint8_t joints[4];
  float weights[4];
};

std::string vertex_source(const char* body) { return std::string(k_version) + k_skinning + body; }

// Planes of the view volume, each pointing inwards.
bool sees(const Mat4& view_proj, Vec3 center, float radius) {
  // GLM stores columns, so after the transpose t[i] is row i of the matrix, and each clip plane is
  // the last row plus or minus another row.
  const Mat4 t = glm::transpose(view_proj);
  const Vec4 planes[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (const Vec4& p : planes) {
    const float length = glm::length(Vec3(p));
    // The planes are not normalised, so the division turns the result into a distance. With p =
    // (2, 0, 0, 4), a center at x = -5 and radius 2, it is (-10 + 4) / 2 = -3, below -2, so the
    // sphere is wholly outside. A plane with no direction is skipped, as it would divide by zero.
    if (length > 0.0f && (glm::dot(Vec3(p), center) + p.w) / length < -radius) return false;
  }
  // Not outside any single plane. A sphere near a corner can pass without touching the volume,
  // which costs a draw but never drops a visible mesh.
  return true;
}

// Length of the longest basis column. A scale of (1, 2, 3) gives 3, so a bounding sphere enlarged
// by it still encloses the mesh under uneven scaling.
float max_scale(const Mat4& m) {
  return std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])), glm::dot(Vec3(m[2]), Vec3(m[2]))}));
}

}  // namespace

// Needs a current GL context and stops at the first program that fails to build.
Status SkinnedPass::init() {
  if (Status s = gl::take(m_lit, gl::make_program("skinned lit", std::string(k_version) + k_skinning + k_lit_vertex_lighting + k_lit_vs, k_lit_fs)); !s) return s;
  if (Status s = gl::take(m_depth, gl::make_program("skinned shadow", vertex_source(k_depth_vs), k_empty_fs)); !s) return s;
  const GLuint p = m_lit.id();
  auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
  // Filled by position: this order must match the field order of m_u in the header, or values
  // silently go to the wrong uniforms.
  m_u = {at("u_view_proj"), at("u_model"),       at("u_normal_matrix"), at("u_joints"),          at("u_light_view_proj"),
         at("u_smoothness"), at("u_light_dir"),  at("u_light_color"),   at("u_sky"),             at("u_ground"),
         at("u_shadow_map"), at("u_shadow_strength"), at("u_shadows"), at("u_camera"),
         at("u_fog_color"),  at("u_fog"),        at("u_fog_on"),        at("u_tint"),            at("u_texture")};
  const GLuint d = m_depth.id();
  m_depth_u = {glGetUniformLocation(d, "u_view_proj"), glGetUniformLocation(d, "u_model"), glGetUniformLocation(d, "u_joints")};
  // Sampler units and the two switches are program state that survives between draws, so they are
  // set once here. glUniform calls act on the current program, hence the bind.
  glUseProgram(p);
  gl::set(m_u.texture, 0);
  gl::set(m_u.shadow_map, 1);
  gl::set(glGetUniformLocation(p, "u_textured"), 0);
  gl::set(glGetUniformLocation(p, "u_unlit"), 0);
  glUseProgram(0);
  m_visible.reserve(128);
  m_casters.reserve(128);
  // Twelve floats per joint, enough for the largest palette set_palette accepts, so it never has
  // to grow the buffer while drawing.
  m_rows.reserve(k_max_joints * 12);
  return {};
}

// Uploads are cached by the model's address, and keep holds the model alive so that address cannot
// be reused by another one. A caller passing null must remove the entry itself, as skin_positions
// does. A mesh without indices stays cached but yields null.
const SkinnedPass::GpuModel* SkinnedPass::upload(const SkinnedModel& model, std::shared_ptr<const SkinnedModel> keep) {
  for (const auto& m : m_models)
    if (m->model == &model) return m->index_count > 0 ? m.get() : nullptr;
  auto gpu = std::make_unique<GpuModel>();
  gpu->model = &model;
  gpu->keep = std::move(keep);
  const SkinnedMesh& mesh = model.mesh;
  std::vector<SkinVertex> vertices(mesh.positions.size());
  // Inverted bounds that the first vertex replaces. With no vertices the center comes out as 0,
  // and the radius is forced to 0 below because the length of this inverted box would overflow.
  Vec3 lo(1e30f), hi(-1e30f);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vec3 p = mesh.positions[i];
    // Shorter or absent streams fall back per vertex: normal up, color white, weights zero. Zero
    // weights leave the shader's rows at zero, so such a vertex lands on the model's origin.
    const Vec3 n = i < mesh.normals.size() ? mesh.normals[i] : Vec3(0.0f, 1.0f, 0.0f);
    const Vec4 c = i < mesh.colors.size() ? mesh.colors[i] : Vec4(1.0f);
    const Vec4 w = i < mesh.weights.size() ? mesh.weights[i] : Vec4(0.0f);
    SkinVertex& v = vertices[i];
    v = SkinVertex{{p.x, p.y, p.z}, {n.x, n.y, n.z}, {c.x, c.y, c.z, c.w}, {0, 0, 0, 0}, {w.x, w.y, w.z, w.w}};
    if (i < mesh.joints.size())
      for (std::size_t k = 0; k < k_max_influences; ++k) v.joints[k] = mesh.joints[i][k];
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // Poses reach past the rest pose's box (a lunge, a rear): cull with room to spare.
  gpu->center = (lo + hi) * 0.5f;
  // Three quarters of the diagonal is 1.5 times the half diagonal that would just enclose the box.
  // A 2 x 2 x 1 box has a diagonal of 3, so the radius is 2.25 instead of 1.5.
  gpu->radius = vertices.empty() ? 0.0f : glm::length(hi - lo) * 0.75f;
  gpu->vertex_count = static_cast<GLsizei>(vertices.size());
  gpu->index_count = static_cast<GLsizei>(mesh.indices.size());
  gpu->vao = gl::make_vertex_array();
  gpu->vbo = gl::make_buffer();
  gpu->ibo = gl::make_buffer();
  // The vertex array must be bound first, because it records the index buffer binding as well as
  // the attribute pointers.
  glBindVertexArray(gpu->vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, gpu->vbo.id());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SkinVertex)), vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->ibo.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
               mesh.indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SkinVertex), gl::offset(offsetof(SkinVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(SkinVertex), gl::offset(offsetof(SkinVertex, normal)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(SkinVertex), gl::offset(offsetof(SkinVertex, color)));
  glEnableVertexAttribArray(5);
  // The integer form is required: the shader declares uvec4, and the plain pointer call would
  // convert the bytes to floats.
  glVertexAttribIPointer(5, 4, GL_UNSIGNED_BYTE, sizeof(SkinVertex), gl::offset(offsetof(SkinVertex, joints)));
  glEnableVertexAttribArray(6);
  glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(SkinVertex), gl::offset(offsetof(SkinVertex, weights)));
  glBindVertexArray(0);
  // Entries are held by unique_ptr, so the GpuModel pointers already stored in this frame's items
  // stay valid when the vector grows.
  m_models.push_back(std::move(gpu));
  return m_models.back()->index_count > 0 ? m_models.back().get() : nullptr;
}

// Writes to whichever program is current, so callers bind it first. Joints beyond k_max_joints are
// dropped.
void SkinnedPass::set_palette(GLint at, std::span<const Mat4> palette) {
  const std::size_t n = std::min(palette.size(), k_max_joints);
  // The bottom row of each matrix is left out, since the shader treats it as constant. GLM indexes
  // column then row, so the copy also transposes: joint 1, row 2, column 3 goes to 12 + 8 + 3 = 23
  // and holds palette[1][3][2], the z translation.
  m_rows.resize(n * 12);
  for (std::size_t j = 0; j < n; ++j)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m_rows[j * 12 + static_cast<std::size_t>(r) * 4 + static_cast<std::size_t>(c)] = palette[j][c][r];
  if (n > 0) glUniform4fv(at, static_cast<GLsizei>(n * 3), m_rows.data());
}

// Both lists are cleared before the early return, so a world without an animation system draws
// nothing left over from the last frame.
void SkinnedPass::gather(const World& world, const Mat4& view_proj, bool shadows, const Mat4& light_view_proj, RenderStats& stats) {
  m_visible.clear();
  m_casters.clear();
  AnimationSystem* system = world.find_system<AnimationSystem>();
  if (system == nullptr) return;
  for (const SkinnedMeshRenderer* r : system->skinned_meshes()) {
    if (!r->is_active_and_enabled() || r->skinned_model() == nullptr || r->skinned_model()->joints.empty()) continue;
    // The cache is searched before upload, so shared_model is asked for only when a model is new.
    // The search can also find a mesh without indices, hence the second check on index_count.
    const GpuModel* gpu = nullptr;
    for (const auto& m : m_models)
      if (m->model == r->skinned_model()) gpu = m.get();
    if (gpu == nullptr) gpu = upload(*r->skinned_model(), r->shared_model());
    if (gpu == nullptr || gpu->index_count == 0) continue;
    const Item item{r, gpu, r->transform().local_to_world()};
    const Vec3 center = Vec3(item.model * Vec4(gpu->center, 1.0f));
    const float radius = gpu->radius * max_scale(item.model);
    // Decided before the camera test, since a mesh out of view can still throw a shadow into it.
    // Depth cannot express partial coverage, so anything noticeably transparent casts none.
    if (shadows && r->cast_shadows && r->color.w >= 0.999f && sees(light_view_proj, center, radius)) m_casters.push_back(item);
    if (!sees(view_proj, center, radius)) {
      ++stats.culled;
      continue;
    }
    // A fully transparent mesh is left out without being counted as culled.
    if (r->color.w > 0.0f) m_visible.push_back(item);
  }
}

// Folds each caster's address, pose serial and matrix byte by byte, xor then multiply, so the
// order of casters matters too. An empty list gives 0.
std::uint64_t SkinnedPass::shadow_signature() const {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (const Item& item : m_casters) {
    const std::uint64_t serial = item.renderer->pose_serial();
    mix(&item.renderer, sizeof(item.renderer));
    mix(&serial, sizeof(serial));
    mix(&item.model, sizeof(Mat4));
  }
  return m_casters.empty() ? 0 : h;
}

// The index is the same one draw_shadows uses for pick, and it is not range checked. Pose and
// placement are hashed into look, while the renderer is returned separately as the caster's
// identity.
SkinnedPass::CasterBounds SkinnedPass::caster(std::size_t i) const {
  const Item& item = m_casters[i];
  std::uint64_t look = item.renderer->pose_serial() * 1099511628211ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&item.model);
  for (std::size_t k = 0; k < sizeof(Mat4); ++k) look = (look ^ bytes[k]) * 1099511628211ull;
  return {item.renderer, look, Vec3(item.model * Vec4(item.gpu->center, 1.0f)), item.gpu->radius * max_scale(item.model)};
}

// Sets only the program and its uniforms; framebuffer, viewport and depth state are used as the
// caller left them.
void SkinnedPass::draw_shadows(const Mat4& light_view_proj, RenderStats& stats, std::span<const std::uint8_t> pick) {
  if (m_casters.empty()) return;
  glUseProgram(m_depth.id());
  gl::set(m_depth_u.view_proj, light_view_proj);
  for (std::size_t i = 0; i < m_casters.size(); ++i) {
    // An empty pick means all casters. A short one leaves the rest out: {1, 0} over three casters
    // draws just the first.
    if (!pick.empty() && (i >= pick.size() || pick[i] == 0)) continue;
    const Item& item = m_casters[i];
    gl::set(m_depth_u.model, item.model);
    set_palette(m_depth_u.joints, item.renderer->palette());
    glBindVertexArray(item.gpu->vao.id());
    glDrawElements(GL_TRIANGLES, item.gpu->index_count, GL_UNSIGNED_INT, nullptr);
    ++stats.draw_calls;
    stats.shadow_vertices += item.gpu->vertex_count;
  }
}

void SkinnedPass::draw_lit(const SkinnedLighting& l, RenderStats& stats) {
  if (m_visible.empty()) return;
  glUseProgram(m_lit.id());
  // These hold for the whole pass and are set once. The loop below sets only what differs from
  // mesh to mesh.
  gl::set(m_u.view_proj, l.view_proj);
  gl::set(m_u.light_view_proj, l.light_view_proj);
  gl::set(m_u.light_dir, l.light_dir);
  gl::set(m_u.light_color, l.light_color);
  gl::set(m_u.sky, l.sky);
  gl::set(m_u.ground, l.ground);
  gl::set(m_u.camera, l.camera);
  gl::set(m_u.fog_on, l.fog_on ? 1 : 0);
  gl::set(m_u.fog_color, l.fog_color);
  gl::set(m_u.fog, l.fog);
  gl::set(m_u.shadows, l.shadows ? 1 : 0);
  gl::set(m_u.shadow_strength, l.shadow_strength);
  for (const Item& item : m_visible) {
    const SkinnedMeshRenderer& r = *item.renderer;
    gl::set(m_u.model, item.model);
    // The inverse transpose keeps normals perpendicular under uneven scale. Scaling x by 2 turns
    // the normal (1, 1, 0) into (0.5, 1, 0), which the shader then normalises.
    gl::set(m_u.normal, glm::mat3(glm::transpose(glm::inverse(glm::mat3(item.model)))));
    gl::set(m_u.tint, r.color);
    gl::set(m_u.smoothness, clamp01(r.smoothness));
    set_palette(m_u.joints, r.palette());
    glBindVertexArray(item.gpu->vao.id());
    glDrawElements(GL_TRIANGLES, item.gpu->index_count, GL_UNSIGNED_INT, nullptr);
    ++stats.draw_calls;
    ++stats.meshes;
    stats.triangles += item.gpu->index_count / 3;
    stats.vertices += item.gpu->vertex_count;
  }
}

// The read-back program is built on the first call and reused afterwards. A failure to build or
// link is returned before out is touched.
Status SkinnedPass::skin_positions(const SkinnedModel& model, std::span<const Mat4> palette, std::vector<Vec3>& out) {
  if (!m_feedback) {
    if (Status s = gl::take(m_feedback, gl::make_program("skinning read-back", vertex_source(k_feedback_vs), k_empty_fs)); !s)
      return s;
    // The varyings take effect at the next link; the shaders are still attached.
    const char* varyings[] = {"v_skinned"};
    glTransformFeedbackVaryings(m_feedback.id(), 1, varyings, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(m_feedback.id());
    GLint ok = GL_FALSE;
    glGetProgramiv(m_feedback.id(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      // Dropped so that the next call builds it again instead of taking the unlinked program for a
      // finished one.
      m_feedback.reset();
      return Status::failure("skinning read-back program: does not link with its varyings");
    }
    m_feedback_joints = glGetUniformLocation(m_feedback.id(), "u_joints");
  }
  // If gather already uploaded this model, its entry is reused and survives the erase at the end,
  // because that one has a keep.
  const GpuModel* gpu = upload(model, nullptr);
  // Sized and zeroed before the early return, so a mesh without indices succeeds with every
  // position at the origin.
  out.assign(model.mesh.positions.size(), Vec3(0.0f));
  if (gpu == nullptr || out.empty()) return {};
  gl::Handle buffer = gl::make_buffer();
  glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer.id());
  // Room for one tightly packed vec3 per vertex, the layout a single captured varying has: 100
  // vertices take 1200 bytes.
  glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(out.size() * sizeof(Vec3)), nullptr, GL_STATIC_READ);
  glUseProgram(m_feedback.id());
  set_palette(m_feedback_joints, palette);
  glBindVertexArray(gpu->vao.id());
  // Capture happens before rasterisation, so nothing needs to reach the framebuffer.
  glEnable(GL_RASTERIZER_DISCARD);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer.id());
  glBeginTransformFeedback(GL_POINTS);
  // Unindexed points run each vertex once and in order, so out[i] belongs to positions[i]. Drawing
  // through the index buffer would repeat shared vertices.
  glDrawArrays(GL_POINTS, 0, gpu->vertex_count);
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);
  glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(out.size() * sizeof(Vec3)), out.data());
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  // The model may not outlive this call: forget its upload.
  std::erase_if(m_models, [&](const std::unique_ptr<GpuModel>& m) { return m->model == &model && m->keep == nullptr; });
  return {};
}

}  // namespace hv::detail

namespace hv {

// Needs a current GL context. Each call compiles the lit and shadow programs as well as the
// read-back one and frees them on return, so it is far too slow to run per frame.
Status gpu_skin_positions(const SkinnedModel& model, std::span<const Mat4> palette, std::vector<Vec3>& out) {
  detail::SkinnedPass pass;
  if (Status s = pass.init(); !s) return s;
  return pass.skin_positions(model, palette, out);
}

}  // namespace hv
