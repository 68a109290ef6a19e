/*
 * Turns canvases and a queued overlay into triangles and draws them in two passes, world canvases
 * through draw_world and screen canvases through draw. Both collect the root canvases, then walk
 * their objects; the emit methods append to m_vertices and record texture runs and mask steps in
 * m_commands, which submit uploads and replays in order. While m_to_world is set, points are
 * placed in the world and counted as world quads; otherwise they stay in screen pixels. init must
 * succeed first, and m_stats is valid only inside the two draw methods.
 */
#include "engine/render/detail/ui_pass.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/log.hpp"
#include "engine/input/key.hpp"
#include "engine/render/textures.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/touch_controls.hpp"
#include "engine/ui/ui_system.hpp"
// The renderer lays elements out exactly as the UI's hit testing does, so what is drawn is what
// a click finds; the layout lives with the UI module.
#include "engine/ui/detail/layout.hpp"

namespace hv::detail {
namespace {

// Stored in every vertex as its mode. The fragment shader splits the two at 0.5, so one program
// draws both images and glyphs.
constexpr float k_textured = 0.0f;
constexpr float k_text = 1.0f;

// Maps pixels to clip space with the origin at the bottom left: on a screen 800 wide, x = 200
// becomes 200 / 800 * 2 - 1 = -0.5.
constexpr const char* k_vs = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_mode;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out float v_mode;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_mode = a_mode;
  gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// World canvases: canvas points already placed in the world on the CPU (a handful of bars a
// frame), so every world canvas shares one stream and one draw per texture run.
constexpr const char* k_world_vs = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_mode;
uniform mat4 u_view_proj;
out vec2 v_uv;
out vec4 v_color;
out float v_mode;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_mode = a_mode;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

// u_cutoff does two jobs. At 0 it drops fully transparent pixels; at 0.5, used for masks, it
// discards the sprite's transparent surroundings, and a discarded fragment does not touch the
// stencil, so the mask takes the sprite's shape and not its rectangle.
constexpr const char* k_fs = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
in float v_mode;
uniform sampler2D u_texture;
uniform float u_cutoff;
out vec4 o_color;
void main() {
  // One fetch serves both kinds: a software rasteriser runs both sides of a branch on a varying.
  vec4 t = texture(u_texture, v_uv);
  // Distance-field text: the edge is at 0.5; fwidth keeps it one pixel soft at any size.
  float w = max(fwidth(t.r) * 0.7, 1e-4);
  vec4 text = vec4(v_color.rgb, v_color.a * smoothstep(0.5 - w, 0.5 + w, t.r));
  vec4 color = v_mode < 0.5 ? v_color * t : text;
  if (color.a <= u_cutoff) discard;
  o_color = color;
}
)";

// Scales the result of the transform, so the origin must be multiplied along with the axes: with s
// = 2 an origin of (10, 5) moves to (20, 10).
Affine2 scaled(const Affine2& a, float s) { return {a.x * s, a.y * s, a.origin * s}; }

// Short names for the corner badge of a button's shortcut key.
std::string_view badge_label(Key key) {
  // The left and right variants of a modifier share one label, as do the two enter keys.
  switch (key) {
    case Key::space: return "Space";
    case Key::left_shift: case Key::right_shift: return "Shift";
    case Key::left_control: case Key::right_control: return "Ctrl";
    case Key::left_alt: case Key::right_alt: return "Alt";
    case Key::return_key: case Key::keypad_enter: return "Enter";
    case Key::escape: return "Esc";
    case Key::tab: return "Tab";
    case Key::up_arrow: return "\xE2\x86\x91";
    case Key::down_arrow: return "\xE2\x86\x93";
    case Key::left_arrow: return "\xE2\x86\x90";
    case Key::right_arrow: return "\xE2\x86\x92";
    default: break;
  }
  std::string_view name = key_name(key);
  // Digits lose their prefix: "Alpha7" becomes "7". The length test limits the keypad case to a
  // single trailing character, so "Keypad7" becomes "7" while a longer name stays whole.
  if (name.starts_with("Alpha")) name.remove_prefix(5);
  if (name.starts_with("Keypad") && name.size() == 7) name.remove_prefix(6);
  return name;
}

}  // namespace

// A shader that fails to build is an error, but a missing font is only logged: m_font stays null,
// and the text methods then emit nothing.
Status UiPass::init(const RendererSettings& settings) {
  m_settings = settings;
  if (Status s = gl::take(m_program, gl::make_program("ui", k_vs, k_fs)); !s) return s;
  m_u_screen = glGetUniformLocation(m_program.id(), "u_screen");
  m_u_cutoff = glGetUniformLocation(m_program.id(), "u_cutoff");
  glUseProgram(m_program.id());
  gl::set(glGetUniformLocation(m_program.id(), "u_texture"), 0);
  if (Status s = gl::take(m_world_program, gl::make_program("world ui", k_world_vs, k_fs)); !s) return s;
  m_u_view_proj = glGetUniformLocation(m_world_program.id(), "u_view_proj");
  m_u_world_cutoff = glGetUniformLocation(m_world_program.id(), "u_cutoff");
  glUseProgram(m_world_program.id());
  gl::set(glGetUniformLocation(m_world_program.id(), "u_texture"), 0);
  // Both streams share the Vertex struct. The screen stream reads two position floats and skips z,
  // the world stream reads all three.
  make_stream(m_screen_stream, 2);
  make_stream(m_world_stream, 3);

  // Bound for images without a sprite. Sampling it multiplies the color by 1, so plain rectangles
  // need no shader of their own.
  const std::uint8_t white[4] = {255, 255, 255, 255};
  m_white = gl::make_rgba_texture(1, 1, white, false, false);

  Result<std::unique_ptr<Font>> loaded_font = Font::load(settings.font);
  std::string font_error = loaded_font.text();
  if (loaded_font) m_font = std::move(loaded_font).value();
  if (m_font) {
    m_atlas = gl::make_texture();
    glBindTexture(GL_TEXTURE_2D, m_atlas.id());
    // The atlas has one byte per texel and no row padding. Under GL's default alignment of 4, a
    // width of 510 would be read with 512 bytes per row and shear the glyphs.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, m_font->atlas_width(), m_font->atlas_height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 m_font->atlas().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    log_error("render: ", font_error, "; text is not drawn (install fonts-dejavu-core)");
  }

  // Reserved up front so that typical frames do not allocate; these containers are cleared, not
  // freed, between frames.
  m_canvases.reserve(128);
  m_world_canvases.reserve(128);
  m_vertices.reserve(16 * 1024);
  m_commands.reserve(256);
  m_glyphs.reserve(1024);
  m_overlay.reserve(32);
  m_overlay_strings.reserve(1024);
  return {};
}

// The buffer gets no storage here; submit allocates it on first use. The vertex array refers to
// the buffer object itself, so its attribute pointers stay valid when submit gives that buffer new
// storage.
void UiPass::make_stream(Stream& stream, int position_size) {
  stream.vao = gl::make_vertex_array();
  stream.vbo = gl::make_buffer();
  glBindVertexArray(stream.vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, stream.vbo.id());
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, position_size, GL_FLOAT, GL_FALSE, sizeof(Vertex), gl::offset(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), gl::offset(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), gl::offset(offsetof(Vertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex), gl::offset(offsetof(Vertex, mode)));
  glBindVertexArray(0);
}

// The size of 0 is what marks an item as a rectangle for emit_overlay. The name is copied into a
// shared string and kept as an offset, because a pointer would break when that string grows and
// the caller's view may be gone by then.
void UiPass::overlay_rect(Vec2 min, Vec2 max, Vec4 color, std::string_view sprite) {
  m_overlay.push_back({min, max, color, m_overlay_strings.size(), sprite.size(), 0.0f, TextAnchor::middle_center});
  m_overlay_strings.append(sprite);
}

void UiPass::overlay_text(Vec2 min, Vec2 max, std::string_view text, float size, Vec4 color, TextAnchor alignment) {
  // Written as a negation so that NaN is refused too. A zero size must not get through, or the
  // text would be taken for the sprite name of a rectangle.
  if (!(size > 0.0f) || text.empty()) return;
  m_overlay.push_back({min, max, color, m_overlay_strings.size(), text.size(), size, alignment});
  m_overlay_strings.append(text);
}

// Items are already in pixels, hence the identity transform. The queue is emptied whether or not a
// font exists, so callers queue their overlay anew for each frame.
void UiPass::emit_overlay() {
  const Affine2 identity;
  for (const OverlayItem& item : m_overlay) {
    const std::string_view name(m_overlay_strings.data() + item.name_at, item.name_size);
    if (item.size <= 0.0f) {
      const GLuint texture = sprite(name, "the overlay");
      emit_rect(texture, k_textured, identity, item.min, item.max, Vec2(0.0f), Vec2(1.0f), item.color);
    } else if (m_font) {
      m_glyphs.clear();
      m_font->layout(name, item.size, Rect{item.min, item.max - item.min}, item.alignment, m_glyphs);
      for (const GlyphQuad& q : m_glyphs) emit_rect(m_atlas.id(), k_text, identity, q.min, q.max, q.uv_min, q.uv_max, item.color);
    }
  }
  m_overlay.clear();
  m_overlay_strings.clear();
}

// Textures are made on first use and cached by name. An unknown name is cached as well, with an
// empty texture, so it falls back to white and its warning is logged once instead of every frame.
GLuint UiPass::sprite(std::string_view name, std::string_view owner) {
  if (name.empty()) return m_white.id();
  for (const SpriteTexture& s : m_sprites)
    if (s.name == name) return s.texture ? s.texture.id() : m_white.id();
  SpriteTexture entry{std::string(name), {}};
  if (const TextureData* data = builtin_sprite(name))
    entry.texture = gl::make_rgba_texture(data->width, data->height, data->rgba.data(), false, true);
  else
    log_warning("render: the image on ", owner, " names the sprite \"", name, "\", which is not a built-in sprite; drawing a plain rectangle");
  m_sprites.push_back(std::move(entry));
  return m_sprites.back().texture ? m_sprites.back().texture.id() : m_white.id();
}

// Extends the last draw when texture and vertex range continue it: a command covering 0 to 6
// followed by first = 6, count = 6 becomes one draw of 12. Mask commands never merge, so drawing
// order around them is kept.
void UiPass::push_vertices(GLuint texture, int first, int count) {
  if (!m_commands.empty()) {
    Command& last = m_commands.back();
    if (last.op == Op::draw && last.texture == texture && last.first + last.count == first) {
      last.count += count;
      return;
    }
  }
  m_commands.push_back({Op::draw, texture, first, count});
}

// Appends vertices without recording a command, which lets walk store a mask's shape without
// drawing it.
void UiPass::append_triangle(float mode, const Affine2& to_screen, Vec2 a, Vec2 b, Vec2 c, Vec2 ua, Vec2 ub, Vec2 uc, Vec4 color) {
  for (auto [p, uv] : {std::pair{a, ua}, std::pair{b, ub}, std::pair{c, uc}}) {
    const Vec2 s = to_screen.apply(p);
    if (m_to_world != nullptr) {
      // The scaled canvas point lies on the canvas plane at z = 0 and is placed in the world here,
      // so canvases with different placements can share one buffer and one draw.
      const Vec4 w = *m_to_world * Vec4(s, 0.0f, 1.0f);
      m_vertices.push_back({w.x, w.y, w.z, uv.x, uv.y, color.x, color.y, color.z, color.w, mode});
    } else {
      m_vertices.push_back({s.x, s.y, 0.0f, uv.x, uv.y, color.x, color.y, color.z, color.w, mode});
    }
  }
}

// Two triangles split along the diagonal from min to max, six vertices in all. Mask commands rely
// on that count.
void UiPass::append_rect(float mode, const Affine2& to_screen, Vec2 min, Vec2 max, Vec2 uv_min, Vec2 uv_max, Vec4 color) {
  append_triangle(mode, to_screen, min, Vec2(min.x, max.y), max, uv_min, Vec2(uv_min.x, uv_max.y), uv_max, color);
  append_triangle(mode, to_screen, min, max, Vec2(max.x, min.y), uv_min, uv_max, Vec2(uv_max.x, uv_min.y), color);
}

// Leaves the quad statistics alone; the radial fill counts its whole fan once.
void UiPass::emit_triangle(GLuint texture, float mode, const Affine2& to_screen, Vec2 a, Vec2 b, Vec2 c, Vec2 ua, Vec2 ub, Vec2 uc,
                           Vec4 color) {
  const int first = static_cast<int>(m_vertices.size());
  append_triangle(mode, to_screen, a, b, c, ua, ub, uc, color);
  push_vertices(texture, first, 3);
}

void UiPass::emit_rect(GLuint texture, float mode, const Affine2& to_screen, Vec2 min, Vec2 max, Vec2 uv_min, Vec2 uv_max, Vec4 color) {
  // Taken before appending, since it must be the index of the first new vertex.
  const int first = static_cast<int>(m_vertices.size());
  append_rect(mode, to_screen, min, max, uv_min, uv_max, color);
  push_vertices(texture, first, 6);
  ++(m_to_world != nullptr ? m_stats->world_ui_quads : m_stats->ui_quads);
}

void UiPass::emit_image(const Image& image, const GameObject& object) {
  ElementLayout layout;
  if (!element_layout(object, layout)) return;
  Vec4 color = image.color;
  // An enabled button tints its image with its current state color. The alpha test comes after
  // this, so a tint can also hide the image.
  if (const Button* button = object.get_component<Button>(); button != nullptr && button->enabled()) color *= button->current_color();
  if (color.w <= 0.0f) return;
  const Affine2 to_screen = scaled(layout.to_canvas, layout.canvas->scale_factor());
  const GLuint texture = sprite(image.sprite, object.name());
  const Rect r = layout.rect;
  const float amount = image.fill_amount();
  // A full fill looks the same for every method, so it takes the plain path as well.
  if (image.type == ImageType::simple || amount >= 1.0f) {
    emit_rect(texture, k_textured, to_screen, r.min, r.max(), Vec2(0.0f), Vec2(1.0f), color);
    return;
  }
  if (amount <= 0.0f) return;
  switch (image.fill_method) {
    case FillMethod::horizontal: {
      // The rectangle and its texture range shrink together, so the image is revealed instead of
      // squeezed. At width 200 and amount 0.25 the strip is 50 wide; from origin 1 it covers the
      // right edge with u from 0.75 to 1.
      const float w = r.size.x * amount;
      if (image.fill_origin == 1)
        emit_rect(texture, k_textured, to_screen, Vec2(r.max().x - w, r.min.y), r.max(), Vec2(1.0f - amount, 0.0f), Vec2(1.0f), color);
      else
        emit_rect(texture, k_textured, to_screen, r.min, Vec2(r.min.x + w, r.max().y), Vec2(0.0f), Vec2(amount, 1.0f), color);
      break;
    }
    case FillMethod::vertical: {
      // The vertical counterpart, with y growing upwards: origin 0 fills from the bottom and
      // origin 1 from the top. At height 40 and amount 0.5, origin 1 draws the upper 20.
      const float h = r.size.y * amount;
      if (image.fill_origin == 1)
        emit_rect(texture, k_textured, to_screen, Vec2(r.min.x, r.max().y - h), r.max(), Vec2(0.0f, 1.0f - amount), Vec2(1.0f), color);
      else
        emit_rect(texture, k_textured, to_screen, r.min, Vec2(r.max().x, r.min.y + h), Vec2(0.0f), Vec2(1.0f, amount), color);
      break;
    }
    case FillMethod::radial360: {
      // A clockwise sweep from the middle of one edge. Between the edge middles and the corners
      // (every 45°) the rim is a straight edge, so a fan through those points is exact.
      static constexpr Vec2 k_starts[4] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
      // Origins 0 to 3 begin at the bottom, right, top and left edge. Values outside that range
      // are clamped, which keeps the lookup inside the table.
      const Vec2 start = k_starts[std::clamp(image.fill_origin, 0, 3)];
      const float end = amount * 2.0f * std::numbers::pi_v<float>;
      const Vec2 center = r.center(), half = r.size * 0.5f;
      // Gives the rim point at an angle and its texture coordinate.
      auto rim = [&](float angle, Vec2& uv) {
        const float c = std::cos(angle), s = std::sin(angle);
        const Vec2 d(start.x * c + start.y * s, -start.x * s + start.y * c);  // turned clockwise
        // Pushes the direction out to the unit square, so its larger component becomes 1 or -1.
        // From the bottom start, a quarter turn gives d = (-1, 0), which is the middle of the left
        // edge with uv (0, 0.5).
        const Vec2 q = d / std::max(std::abs(d.x), std::abs(d.y));
        uv = q * 0.5f + 0.5f;
        return center + q * half;
      };
      Vec2 uv_prev;
      Vec2 prev = rim(0.0f, uv_prev);
      float angle = 0.0f;
      const float quarter = std::numbers::pi_v<float> * 0.25f;
      while (angle < end) {
        // Steps to the next multiple of 45 degrees or to the end, whichever is nearer. Amount 0.3
        // ends at 108 degrees and takes three triangles, to 45, 90 and 108. The small bias stops
        // an angle rounded just below a multiple from producing a sliver.
        const float next = std::min(end, (std::floor(angle / quarter + 1e-4f) + 1.0f) * quarter);
        Vec2 uv_next;
        const Vec2 point = rim(next, uv_next);
        emit_triangle(texture, k_textured, to_screen, center, prev, point, Vec2(0.5f), uv_prev, uv_next, color);
        prev = point;
        uv_prev = uv_next;
        angle = next;
      }
      // The fan counts as one quad however many triangles it took.
      ++(m_to_world != nullptr ? m_stats->world_ui_quads : m_stats->ui_quads);
      break;
    }
  }
}

// Glyphs are laid out in the element's own units and scaled afterwards by to_screen, so text grows
// with its canvas.
void UiPass::emit_text(const Text& text, const GameObject& object) {
  if (!m_font || text.text().empty() || text.color.w <= 0.0f) return;
  ElementLayout layout;
  if (!element_layout(object, layout)) return;
  const Affine2 to_screen = scaled(layout.to_canvas, layout.canvas->scale_factor());
  m_glyphs.clear();
  m_font->layout(text.text(), text.font_size, layout.rect, text.alignment, m_glyphs);
  for (const GlyphQuad& q : m_glyphs) emit_rect(m_atlas.id(), k_text, to_screen, q.min, q.max, q.uv_min, q.uv_max, text.color);
}

void UiPass::emit_shortcut(std::string_view label, const GameObject& object) {
  ElementLayout layout;
  if (!m_font || !element_layout(object, layout)) return;
  const Affine2 to_screen = scaled(layout.to_canvas, layout.canvas->scale_factor());
  const Rect r = layout.rect;
  // Thirty percent of the shorter side, held between 20 and 40: a 100 x 100 button gets a badge 30
  // high with text at 22.5.
  const float size = std::clamp(std::min(r.size.x, r.size.y) * 0.3f, 20.0f, 40.0f);
  // Half a badge height of padding around the text. The lower limit keeps a one-letter badge from
  // being narrower than it is high.
  const float width = std::max(m_font->line_width(label, size * 0.75f) + size * 0.5f, size);
  // In the top right corner; on a round button, centred where the rim meets that corner's diagonal.
  const Image* image = object.get_component<Image>();
  const bool round = image != nullptr && (image->sprite == "circle" || image->sprite == "knob" || image->sprite == "ring");
  // 0.7071 is the cosine of 45 degrees, so on a round button 100 wide the badge's center sits
  // about 35.4 right of and above the middle. Adding half the badge size turns that center into
  // its max corner. Otherwise the badge is inset from the corner by 15 percent of its height.
  const Vec2 max = round ? r.center() + r.size * (0.5f * 0.7071f) + Vec2(width, size) * 0.5f : r.max() - Vec2(size * 0.15f);
  const Rect badge{max - Vec2(width, size), Vec2(width, size)};
  emit_rect(sprite("rounded", object.name()), k_textured, to_screen, badge.min, badge.max(), Vec2(0.0f), Vec2(1.0f), Vec4(0.0f, 0.0f, 0.0f, 0.55f));
  m_glyphs.clear();
  m_font->layout(label, size * 0.75f, badge, TextAnchor::middle_center, m_glyphs);
  for (const GlyphQuad& q : m_glyphs) emit_rect(m_atlas.id(), k_text, to_screen, q.min, q.max, q.uv_min, q.uv_max, Vec4(1.0f));
}

// Goes depth first and emits an object's own components before its children, so children cover
// their parent and later siblings cover earlier ones. An inactive object hides its whole subtree,
// and nesting deeper than 64 is cut off.
void UiPass::walk(const GameObject& object, int depth) {
  if (!object.active_in_hierarchy() || depth > 64) return;
  // At most one mask per object; the first enabled circle image with children below it sets it.
  bool masks = false;
  int mask_first = 0;
  GLuint mask_texture = 0;
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    const Component& c = object.component(i);
    if (!c.alive() || !c.enabled()) continue;
    if (const auto* image = dynamic_cast<const Image*>(&c)) {
      emit_image(*image, object);
      // A circle masks what lies under it: remember its full rectangle for the stencil.
      if (!masks && image->sprite == "circle" && object.transform().child_count() > 0) {
        ElementLayout layout;
        if (element_layout(object, layout)) {
          masks = true;
          mask_texture = sprite("circle", object.name());
          // Taken after emit_image has appended the visible circle, so it points at the mask's own
          // quad. That quad is the full rectangle even when the image is only partly filled.
          mask_first = static_cast<int>(m_vertices.size());
          const Affine2 to_screen = scaled(layout.to_canvas, layout.canvas->scale_factor());
          // The quad is only the stencil's shape, not a drawing of its own.
          append_rect(k_textured, to_screen, layout.rect.min, layout.rect.max(), Vec2(0.0f), Vec2(1.0f), Vec4(1.0f));
          m_commands.push_back({Op::mask_push, mask_texture, mask_first, 6});
        }
      }
    } else if (const auto* text = dynamic_cast<const Text*>(&c)) {
      emit_text(*text, object);
    }
  }
  for (const Transform* child : object.transform().children()) walk(child->game_object(), depth + 1);
  // Reuses the vertices of the push, so the stencil is lowered exactly where it was raised. Every
  // push needs this pop, or whatever follows would stay clipped.
  if (masks) m_commands.push_back({Op::mask_pop, mask_texture, mask_first, 6});
  // After the mask: a round button's badge sits on its rim, half outside. Badges are sized in
  // screen pixels, so world canvases (which take no pointer either) show none.
  if (m_settings.show_shortcuts && m_to_world == nullptr) {
    // A button's own shortcut wins; the touch button is consulted only when there is no enabled
    // button with a key.
    if (const Button* button = object.get_component<Button>(); button != nullptr && button->enabled() && button->shortcut != Key::none)
      emit_shortcut(badge_label(button->shortcut), object);
    else if (const TouchButton* touch = object.get_component<TouchButton>(); touch != nullptr && touch->enabled() && touch->key != Key::none)
      emit_shortcut(badge_label(touch->key), object);
  }
}

// Fills m_canvases with world and screen canvases alike; each draw method filters and orders the
// list for itself.
void UiPass::collect_roots(const World& world) {
  // The UI system keeps the enabled canvases; a world without one (a drawing test) is searched.
  if (UiSystem* ui = world.find_system<UiSystem>()) {
    const std::vector<Canvas*>& canvases = ui->canvases();
    m_canvases.assign(canvases.begin(), canvases.end());
  } else {
    world.find_objects_of_type<Canvas>(m_canvases);
  }
  // Root canvases only (a canvas inside another lays out as part of it).
  std::erase_if(m_canvases, [](const Canvas* c) {
    // Looks through all ancestors, not just the direct parent, since plain objects may lie between
    // two canvases. Without this a nested canvas would be walked twice.
    for (const Transform* t = c->transform().parent(); t != nullptr; t = t->parent())
      if (t->game_object().get_component<Canvas>() != nullptr) return true;
    return false;
  });
}

// Expects the right program to be current with its position uniforms set, and depth and culling
// state chosen by the caller. Blending, stencil and color mask are handled here and put back at
// the end.
void UiPass::submit(Stream& stream, GLint cutoff, RenderStats& stats) {
  glBindVertexArray(stream.vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, stream.vbo.id());
  const std::size_t bytes = m_vertices.size() * sizeof(Vertex);
  if (bytes > stream.capacity) {
    // Grows to at least double and never shrinks, so a slowly growing UI reallocates rarely: with
    // 1000 bytes held and 1200 needed, it becomes 2000.
    stream.capacity = std::max(bytes, stream.capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream.capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_vertices.data());
  glEnable(GL_BLEND);
  // Alpha has its own source factor so the target's coverage stays right: a half transparent pixel
  // over an opaque one gives 0.5 + 0.5 * 1 = 1, where the color factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  // Number of masks open at this point in the command list.
  int level = 0;
  for (const Command& command : m_commands) {
    glBindTexture(GL_TEXTURE_2D, command.texture);
    // Outside every mask the stencil is 0 and the test would pass everywhere: leave it off there,
    // so a software rasteriser does not read the stencil for most of the UI's pixels.
    if (command.op == Op::draw && level == 0) glDisable(GL_STENCIL_TEST);
    else glEnable(GL_STENCIL_TEST);
    // Passes only where every open mask covers the pixel. A push at level 1 tests for 1 and raises
    // matching pixels to 2, so a nested mask is the overlap of both; its pop tests for 2 and
    // lowers them to 1 again.
    glStencilFunc(GL_EQUAL, level, 0xFF);
    if (command.op == Op::draw) {
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl::set(cutoff, 0.0f);
    } else {
      // Pixels failing the stencil or depth test are kept as they are. Depth is not written during
      // UI drawing, so push and pop meet the same depth results and cancel out.
      glStencilOp(GL_KEEP, GL_KEEP, command.op == Op::mask_push ? GL_INCR : GL_DECR);
      // A mask only shapes the stencil; the circle itself has already been drawn as an image.
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      gl::set(cutoff, 0.5f);
    }
    glDrawArrays(GL_TRIANGLES, command.first, command.count);
    ++stats.draw_calls;
    if (command.op == Op::mask_push) ++level;
    if (command.op == Op::mask_pop) --level;
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

// Draws nothing that writes depth, so the scene hides bars behind it but bars do not hide one
// another.
void UiPass::draw_world(const World& world, const Mat4& view_proj, Quat camera_rotation, Vec3 camera_position, RenderStats& stats) {
  m_stats = &stats;
  collect_roots(world);
  m_world_canvases.clear();
  for (const Canvas* canvas : m_canvases) {
    if (!canvas->world_space()) continue;
    const Vec3 at = canvas->transform().position();
    // Distance to the canvas position, one value per canvas, so canvases that cross each other are
    // still drawn whole, one after the other.
    m_world_canvases.push_back({canvas, canvas->canvas_to_world(camera_rotation), glm::length(at - camera_position)});
  }
  if (m_world_canvases.empty()) {
    // Cleared on every way out, because it points at the caller's object.
    m_stats = nullptr;
    return;
  }
  // Far to near, so nearer bars blend over farther ones; within a canvas, scene order decides, as
  // on the screen (depth is tested, not written, so a bar's fill never fights its backing).
  std::sort(m_world_canvases.begin(), m_world_canvases.end(),
            [](const WorldCanvas& a, const WorldCanvas& b) { return a.distance > b.distance; });
  m_vertices.clear();
  m_commands.clear();
  for (const WorldCanvas& w : m_world_canvases) {
    // Points into m_world_canvases, which must not be changed until the walks are done.
    m_to_world = &w.to_world;
    walk(w.canvas->game_object(), 0);
  }
  m_to_world = nullptr;
  if (!m_commands.empty()) {
    glUseProgram(m_world_program.id());
    gl::set(m_u_view_proj, view_proj);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);  // seen from either side
    submit(m_world_stream, m_u_world_cutoff, stats);
    // Returned to the default, since with depth writes off a later depth clear would have no
    // effect.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
  }
  m_stats = nullptr;
}

// Width and height are the target's size in pixels and are used only for the mapping to clip
// space.
void UiPass::draw(const World& world, int width, int height, RenderStats& stats) {
  m_stats = &stats;
  collect_roots(world);
  std::erase_if(m_canvases, [](const Canvas* c) { return c->world_space(); });
  // Lower sort order first. Insertion sort: stable for equal orders, and unlike std::stable_sort
  // it needs no buffer.
  for (std::size_t i = 1; i < m_canvases.size(); ++i)
    for (std::size_t j = i; j > 0 && m_canvases[j - 1]->sort_order > m_canvases[j]->sort_order; --j) std::swap(m_canvases[j - 1], m_canvases[j]);
  m_vertices.clear();
  m_commands.clear();
  for (const Canvas* canvas : m_canvases) walk(canvas->game_object(), 0);
  // Emitted last, so the overlay lies over every canvas. It also runs when there are no canvases
  // at all.
  emit_overlay();
  if (!m_commands.empty()) {
    glUseProgram(m_program.id());
    gl::set(m_u_screen, Vec2(static_cast<float>(width), static_cast<float>(height)));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    submit(m_screen_stream, m_u_cutoff, stats);
  }
  m_stats = nullptr;
}

}  // namespace hv::detail
