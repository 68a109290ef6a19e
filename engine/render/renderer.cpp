/*
 * Draws a world's frame into an off-screen framebuffer, copies it to the window when asked, and
 * reads the same framebuffer back for screenshots. MeshRenderer, Light and Environment enter the
 * renderer's RenderLists when enabled and leave when disabled, reaching them through the world's
 * systems; the constructor collects those enabled earlier. on_animate and render hand the lists to
 * the scene pass, and the UI pass draws over its result. The GL context must be current from
 * create to destruction.
 */
#include "engine/render/renderer.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/detail/gl.hpp"
#include "engine/render/detail/render_lists.hpp"
#include "engine/render/detail/scene_pass.hpp"
#include "engine/render/detail/ui_pass.hpp"
#include "engine/ui/ui_system.hpp"

namespace hv {

struct Renderer::Impl {
  RendererSettings settings;
  detail::RenderLists lists;
  detail::ScenePass scene;
  detail::UiPass ui;
  // The frame is drawn into a framebuffer of our own and copied to the window, so screenshots can
  // read it back at any time (a window's back buffer is undefined once swapped).
  gl::Handle frame_fbo, frame_color, frame_depth;
  int width = 0, height = 0;
  // Set by render and cleared by make_frame, because new storage holds no picture yet; read_pixels
  // refuses while it is false.
  bool drawn = false;
  RenderStats stats;
  // Two timer queries in turn, so reading one never waits for the frame being drawn.
  GLuint queries[2] = {0, 0};
  // Asking GL for the result of a query that was never begun is an error, so render skips the
  // reading until a slot has been started.
  bool query_started[2] = {false, false};
  int query_next = 0;
  float gpu_ms = 0.0f;

  // The query names are generated in the first render, so a renderer that never drew has none to
  // delete.
  ~Impl() {
    if (queries[0] != 0) glDeleteQueries(2, queries);
  }

  // Makes new colour and depth storage and attaches it to the one framebuffer object, which is
  // created once and kept through resizes. The size is recorded even when the result is
  // incomplete, so resize does not try the same size again.
  bool make_frame(int w, int h) {
    frame_color = gl::make_renderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, frame_color.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    frame_depth = gl::make_renderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, frame_depth.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!frame_fbo) frame_fbo = gl::make_framebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, frame_fbo.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frame_color.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, frame_depth.id());
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    width = w;
    height = h;
    drawn = false;
    return complete;
  }
};

namespace {
template <class T>
void adopt(const World& world, ComponentList<T>& list) {
  std::vector<T*> enabled;
  world.find_objects_of_type<T>(enabled);
  for (T* c : enabled) list.add(*c);
}
}  // namespace

Renderer::Renderer(World& world, std::unique_ptr<Impl> impl) : m_world(world), m_impl(std::move(impl)) {
  // m_impl is already set here, as the enabling hooks can reach the lists through the world once
  // the system is added.
  world.add_system(*this);
  // What was enabled before the renderer existed.
  std::vector<MeshRenderer*> meshes;
  world.find_objects_of_type<MeshRenderer>(meshes);
  // The same split by static_batch as in MeshRenderer::on_enable.
  for (MeshRenderer* m : meshes) (m->static_batch ? m_impl->lists.static_meshes : m_impl->lists.meshes).add(*m);
  // Raised once for the whole group, where on_enable raises it for each static mesh.
  ++m_impl->lists.static_changes;
  adopt(world, m_impl->lists.effects);
  adopt(world, m_impl->lists.lights);
  adopt(world, m_impl->lists.environments);
}

detail::RenderLists& Renderer::lists() const { return m_impl->lists; }

// Null while the world has no Renderer. The hooks below then do nothing, and the constructor picks
// up whatever is enabled when a renderer is made.
detail::RenderLists* detail::render_lists(const World& world) {
  Renderer* r = world.find_system<Renderer>();
  return r != nullptr ? &r->lists() : nullptr;
}

void MeshRenderer::on_enable() {
  detail::RenderLists* l = detail::render_lists(world());
  if (l == nullptr) return;
  if (static_batch) {
    l->static_meshes.add(*this);
    ++l->static_changes;
  } else {
    l->meshes.add(*this);
  }
}
void MeshRenderer::on_disable() {
  detail::RenderLists* l = detail::render_lists(world());
  if (l == nullptr) return;
  // The list that holds the mesh decides, not static_batch, since the flag may have changed after
  // on_enable and the mesh would then be looked for in the wrong list.
  if (l->static_meshes.contains(*this)) {
    l->static_meshes.remove(*this);
    ++l->static_changes;
  } else {
    l->meshes.remove(*this);
  }
}
void Light::on_enable() {
  if (auto* l = detail::render_lists(world())) l->lights.add(*this);
}
void Light::on_disable() {
  if (auto* l = detail::render_lists(world())) l->lights.remove(*this);
}
void Environment::on_enable() {
  if (auto* l = detail::render_lists(world())) l->environments.add(*this);
}
void Environment::on_disable() {
  if (auto* l = detail::render_lists(world())) l->environments.remove(*this);
}

// Detaches while m_impl still exists; members are destroyed after this body has run.
Renderer::~Renderer() { m_world.remove_system(*this); }

// Builds everything that can fail first and attaches to the world last, so an error leaves the
// world without a half-made renderer.
Result<std::unique_ptr<Renderer>> Renderer::create(World& world, int width, int height, const RendererSettings& settings) {
  if (epoxy_gl_version() < 33) return Error("the renderer needs a current OpenGL 3.3 core context");
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  if (Status s = impl->scene.init(settings); !s) return s;
  if (Status s = impl->ui.init(settings); !s) return s;
  if (!impl->make_frame(std::max(width, 1), std::max(height, 1))) return Error("the renderer's frame buffer is incomplete");
  std::unique_ptr<Renderer> renderer(new Renderer(world, std::move(impl)));
  // The frame already has this size, so this call just passes it on to the UiSystem.
  renderer->resize(width, height);
  return renderer;
}

// Sizes below 1 become 1, which keeps the storage valid and the aspect ratio in render from
// dividing by zero.
void Renderer::resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width != m_impl->width || height != m_impl->height)
    if (!m_impl->make_frame(width, height)) log_error("render: the frame buffer of ", width, " x ", height, " is incomplete");
  if (UiSystem* ui = m_world.find_system<UiSystem>()) ui->set_screen_size(static_cast<float>(width), static_cast<float>(height));
}

int Renderer::width() const { return m_impl->width; }
int Renderer::height() const { return m_impl->height; }
const RenderStats& Renderer::stats() const { return m_impl->stats; }

void Renderer::on_animate(float dt) { m_impl->scene.animate(m_world, m_impl->lists, dt); }

void Renderer::on_render() { render(true); }

void Renderer::render(bool present) {
  Impl& r = *m_impl;
  r.stats = {};
  if (r.queries[0] == 0) glGenQueries(2, r.queries);
  // The two slots alternate, so this one was begun two render calls ago at the latest and its
  // result is usually ready. When it is not, gpu_ms keeps its earlier value.
  const int q = r.query_next;
  r.query_next = 1 - q;
  if (r.query_started[q]) {
    GLint available = 0;
    glGetQueryObjectiv(r.queries[q], GL_QUERY_RESULT_AVAILABLE, &available);
    if (available != 0) {
      GLuint64 ns = 0;
      glGetQueryObjectui64v(r.queries[q], GL_QUERY_RESULT, &ns);
      // Nanoseconds to milliseconds: 4,000,000 becomes 4.0.
      r.gpu_ms = static_cast<float>(static_cast<double>(ns) * 1e-6);
    }
  }
  // A query whose result has not come back is begun again only once it has (GL forbids reusing it).
  GLint free_to_use = 1;
  if (r.query_started[q]) glGetQueryObjectiv(r.queries[q], GL_QUERY_RESULT_AVAILABLE, &free_to_use);
  const bool timing = free_to_use != 0;
  if (timing) {
    glBeginQuery(GL_TIME_ELAPSED, r.queries[q]);
    r.query_started[q] = true;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, r.frame_fbo.id());
  glViewport(0, 0, r.width, r.height);
  const Camera* camera = Camera::main(m_world);
  const Vec4 background = camera != nullptr ? camera->background : Camera::k_default_background;
  glClearColor(background.x, background.y, background.z, 1.0f);
  glClearStencil(0);
  // glClear obeys the write masks, so a pass that left depth or colour writes off would otherwise
  // let the last frame show through.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (camera != nullptr) {
    r.scene.draw(m_world, r.lists, *camera, r.frame_fbo.id(), r.width, r.height, r.stats);
    const float aspect = static_cast<float>(r.width) / static_cast<float>(r.height);
    // The view matrix applies first, then the projection; the order of the product matters.
    const Mat4 view_proj = camera->projection_matrix(aspect) * camera->view_matrix();
    r.ui.draw_world(m_world, view_proj, camera->transform().rotation(), camera->transform().position(), r.stats);
  }
  r.ui.draw(m_world, r.width, r.height, r.stats);
  r.drawn = true;
  if (present) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.frame_fbo.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and destination rectangles are equal, so pixels are copied one to one without
    // scaling.
    glBlitFramebuffer(0, 0, r.width, r.height, 0, 0, r.width, r.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // Ends after the copy, so the measured time includes it when present is true. It must run under
  // the same condition as glBeginQuery, or the pair is unbalanced.
  if (timing) glEndQuery(GL_TIME_ELAPSED);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

float Renderer::gpu_milliseconds() const { return m_impl->gpu_ms; }

void Renderer::overlay_rect(Vec2 min, Vec2 max, Vec4 color, std::string_view sprite) { m_impl->ui.overlay_rect(min, max, color, sprite); }

void Renderer::overlay_text(Vec2 min, Vec2 max, std::string_view text, float size, Vec4 color, TextAnchor alignment) {
  m_impl->ui.overlay_text(min, max, text, size, color, alignment);
}

void Renderer::finish() const { glFinish(); }

bool Renderer::read_pixels(Pixels& out) const {
  const Impl& r = *m_impl;
  if (!r.drawn) return false;
  out.width = r.width;
  out.height = r.height;
  out.rgba.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4);
  // Mesa's llvmpipe has been seen to read back the previous frame's pixels after a frame that only
  // cleared and blitted; finishing first keeps screenshots exact (they are rare, so the wait is cheap).
  glFinish();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.frame_fbo.id());
  // No padding between rows, matching the stride of width * 4 used for the flip below.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's first row is the bottom one; pictures start at the top.
  const std::size_t row = static_cast<std::size_t>(r.width) * 4;
  // Swaps each row with its mirror up to the middle: with 5 rows, 0 with 4 and 1 with 3, while row
  // 2 stays.
  for (int y = 0; y < r.height / 2; ++y)
    std::swap_ranges(out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row),
                     out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y + 1) * row),
                     out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r.height - 1 - y) * row));
  // The frame is opaque; blending may have left partial alpha behind.
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return true;
}

Status Renderer::save_screenshot(const std::filesystem::path& file) const {
  Pixels pixels;
  if (!read_pixels(pixels)) return Error("nothing has been drawn yet", "", file.string());
  return write_png(file, pixels);
}

}  // namespace hv
