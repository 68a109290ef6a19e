#pragma once
// The UI part of a frame: the world-space canvases inside the 3D view, then every root screen
// canvas over it. Renderer-internal.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/render/detail/gl.hpp"
#include "engine/render/font.hpp"
#include "engine/render/renderer.hpp"

namespace hv {
class Canvas;
class Image;
class Text;
}  // namespace hv

namespace hv::detail {

struct Affine2;

class UiPass {
public:
  Status init(const RendererSettings& settings);
  /// Draws into the bound framebuffer of `width` × `height` pixels (its stencil cleared to 0),
  /// then the overlay queued since the last draw, which it clears.
  void draw(const World& world, int width, int height, RenderStats& stats);
  /// Draws the active root world-space canvases into the bound framebuffer, whose depth buffer
  /// holds the 3D pass's opaque geometry: far to near, depth-tested but not written, blended.
  void draw_world(const World& world, const Mat4& view_proj, Quat camera_rotation, Vec3 camera_position, RenderStats& stats);
  void overlay_rect(Vec2 min, Vec2 max, Vec4 color, std::string_view sprite);
  void overlay_text(Vec2 min, Vec2 max, std::string_view text, float size, Vec4 color, TextAnchor alignment);

private:
  struct Vertex {
    float x, y, z, u, v, r, g, b, a, mode;  // z is 0 on the screen
  };
  /// One vertex stream with its GL buffer (screen and world UI draw from separate ones).
  struct Stream {
    gl::Handle vao, vbo;
    std::size_t capacity = 0;
  };
  struct WorldCanvas {
    const Canvas* canvas;
    Mat4 to_world;
    float distance;  // from the camera, for drawing far to near
  };
  enum class Op : std::uint8_t { draw, mask_push, mask_pop };
  struct Command {
    Op op;
    GLuint texture;
    int first;
    int count;
  };
  struct OverlayItem {
    Vec2 min, max;
    Vec4 color;
    std::size_t name_at, name_size;  // sprite or text, in m_overlay_strings
    float size;                      // 0 for a rectangle
    TextAnchor alignment;
  };
  struct SpriteTexture {
    std::string name;
    gl::Handle texture;
  };

  void walk(const GameObject& object, int depth);
  void emit_image(const Image& image, const GameObject& object);
  void emit_text(const Text& text, const GameObject& object);
  void emit_shortcut(std::string_view label, const GameObject& object);
  void append_triangle(float mode, const Affine2& to_screen, Vec2 a, Vec2 b, Vec2 c, Vec2 ua, Vec2 ub, Vec2 uc, Vec4 color);
  void append_rect(float mode, const Affine2& to_screen, Vec2 min, Vec2 max, Vec2 uv_min, Vec2 uv_max, Vec4 color);
  void emit_triangle(GLuint texture, float mode, const Affine2& to_screen, Vec2 a, Vec2 b, Vec2 c, Vec2 ua, Vec2 ub, Vec2 uc,
                     Vec4 color);
  void emit_rect(GLuint texture, float mode, const Affine2& to_screen, Vec2 min, Vec2 max, Vec2 uv_min, Vec2 uv_max, Vec4 color);
  void push_vertices(GLuint texture, int first, int count);
  void emit_overlay();
  void collect_roots(const World& world);
  void submit(Stream& stream, GLint cutoff, RenderStats& stats);
  static void make_stream(Stream& stream, int position_size);
  GLuint sprite(std::string_view name, std::string_view owner);

  RendererSettings m_settings;
  std::unique_ptr<Font> m_font;
  gl::Handle m_program, m_world_program, m_white, m_atlas;
  Stream m_screen_stream, m_world_stream;
  GLint m_u_screen = -1, m_u_cutoff = -1, m_u_view_proj = -1, m_u_world_cutoff = -1;
  std::vector<SpriteTexture> m_sprites;
  std::vector<std::string> m_warned;

  std::vector<Canvas*> m_canvases;
  std::vector<WorldCanvas> m_world_canvases;
  // While a world canvas is walked: its canvas-to-world map, applied to every vertex; null on the screen.
  const Mat4* m_to_world = nullptr;
  std::vector<Vertex> m_vertices;
  std::vector<Command> m_commands;
  std::vector<GlyphQuad> m_glyphs;
  std::vector<OverlayItem> m_overlay;
  std::string m_overlay_strings;
  RenderStats* m_stats = nullptr;
};

}  // namespace hv::detail
