#pragma once
// The OpenGL 3.3 renderer: a System that draws the world in step 11 of each frame (on_render),
// into a frame of its own size, and then copies that frame to the window's back buffer; the game
// loop swaps the window afterwards. Screenshots read the renderer's own frame, so they show the
// last frame drawn whenever they are taken. GL and SDL types stay in the .cpp files.
//
// What a frame draws, all of it only while active and enabled:
//   1. the main camera's view (Camera::main): sky or solid background, every MeshRenderer (its
//      first material: colour × generated texture × the model's part colours; lit by the first
//      Light, or a default sun, with shadows; ambient light and fog from the first Environment), transparent
//      materials (alpha < 1) after the opaque ones, far to near, then particle effects;
//      every SkinnedMeshRenderer (engine/anim) after the opaque meshes, skinned on the GPU by its
//      joint palette, casting its shadow (detail/skinned_pass.hpp);
//      with no camera only the default background;
//   2. in that view, after it: every active root world-space Canvas (canvas.hpp), far to near,
//      its elements drawn as on the screen (below) but placed in the world by the canvas's
//      transform (or facing the camera when it is a billboard), unlit, alpha-blended,
//      depth-tested against the opaque meshes, casting no shadow; shortcut badges are left out;
//   3. every root screen Canvas, lower sort_order first (equal ones in scene order), each element's
//      graphics before its children's: Images (tinted by a Button on the same object, see
//      Button::current_color), Texts, and for a Button with a shortcut key (or a TouchButton
//      holding a key), the key's name in its top right corner. An Image whose sprite is "circle" masks its children to the circle
//      (the minimap). Filled images: Horizontal fills from the left (fill_origin 0) or the right
//      (1); Vertical from the bottom (0) or the top (1); Radial360 clockwise from the bottom (0),
//      right (1), top (2) or left (3).
// How it draws many small meshes cheaply (the picture is the same as drawing each on its own):
//   - opaque meshes go in runs of one mesh, level of detail and look (texture, unlit, smoothness,
//     tiling), each run one instanced draw carrying every copy's matrices and material colour;
//   - a mesh whose radius covers under 40 pixels (or shadow texels) uses a clustered copy with cells
//     of a tenth of its radius, under 10 pixels one with cells of a quarter;
//   - static scenery (MeshRenderer::static_batch, opaque) is merged per look into one mesh each
//     when the set of static renderers changes (the scene's first frame); each member keeps its
//     own index ranges, so it is culled and given its level of detail alone, and a batch's visible
//     members go in one draw;
//   - shadow casters are culled to the light's view; the light's view follows the camera in steps
//     of 64 texels; the map has a static layer (the batches), drawn again only when the light's
//     view or the batches change, and the moving casters over a copy of it, drawn again only when
//     one of them changed, and then only in the texels those changes touch;
//   - it draws only what is in its own lists: components join while active and enabled.
// The renderer also advances particle effects in step 7 (on_animate) by the scaled frame time.
// Once the scene's meshes and textures have been drawn once, a frame allocates nothing.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/world.hpp"
#include "engine/render/font.hpp"
#include "engine/render/pixels.hpp"

namespace hv {

namespace detail {
struct RenderLists;
}

struct RendererSettings {
  /// Most texels per side; 0 turns shadows off. The map is sized to the frame up to this: about 1.4
  /// texels per pixel row, in powers of two (1,024 for 720 rows). [Limits: 0 or 256..8192]
  int shadow_map_size = 2048;
  float shadow_distance = 60.0f;  ///< Shadows cover this far from the camera, world units. [Limits: > 0]
  bool show_shortcuts = true;     ///< Buttons with a shortcut key show its name.
  std::filesystem::path font = Font::default_path();
};

/// What the last frame drew.
struct RenderStats {
  int meshes = 0;         ///< Mesh renderers drawn.
  int culled = 0;         ///< Mesh renderers outside the view.
  int triangles = 0;
  int particles = 0;
  int ui_quads = 0;       ///< Screen UI quads and glyphs.
  int world_ui_quads = 0; ///< Quads and glyphs of world-space canvases.
  int draw_calls = 0;
  int vertices = 0;         ///< Mesh vertices run through the main view (each instance counts).
  int shadow_vertices = 0;  ///< Mesh vertices run through the shadow map.
  int merged_meshes = 0;    ///< Static mesh renderers merged into batches (drawn as part of them).
  int static_batches = 0;   ///< The merged meshes they make.
};

class Renderer final : public System {
public:
  /// Needs a current OpenGL 3.3 core context (a Window's); attaches to `world` and draws frames
  /// of width × height pixels. Fails when the GPU programs cannot be built. A missing font is
  /// logged once and leaves text undrawn.
  static Result<std::unique_ptr<Renderer>> create(World& world, int width, int height, const RendererSettings& settings = {});
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// New frame size in pixels (the window's drawable size); the world's UiSystem gets it as its
  /// screen size, so layout and pointer hits match what is drawn. [Limits: both >= 1]
  void resize(int width, int height);
  int width() const;
  int height() const;

  void on_animate(float dt) override;
  void on_render() override;
  /// Draws a frame now (what on_render does), without copying it to the window when `present` is false.
  void render(bool present = true);

  // ---- Overlay: shapes and text in screen pixels (origin bottom left, y up), drawn over the UI in
  //      the next frame only; for what is not a scene object, such as the ad network's house ads. ----
  /// A rectangle in `color`, shaped by a built-in sprite ("" for a plain one).
  void overlay_rect(Vec2 min, Vec2 max, Vec4 color, std::string_view sprite = {});
  /// Text of `size` pixels laid out in the rectangle as a Text would be.
  void overlay_text(Vec2 min, Vec2 max, std::string_view text, float size, Vec4 color,
                    TextAnchor alignment = TextAnchor::middle_center);

  /// Waits until the GPU has finished every frame drawn so far (benchmarks time whole frames with it).
  void finish() const;

  /// The last frame drawn; false before the first one.
  bool read_pixels(Pixels& out) const;
  /// Writes the last frame as a PNG; a failure reads "FILE: why".
  Status save_screenshot(const std::filesystem::path& file) const;
  const RenderStats& stats() const;
  /// GPU time of a recent frame's drawing in milliseconds, from a timer query read without waiting
  /// (a frame or two old); 0 until one has come back or where the driver has no timer queries.
  float gpu_milliseconds() const;

  /// What it draws: the enabled mesh renderers, effects, lights and environments (render_lists.hpp).
  detail::RenderLists& lists() const;

private:
  struct Impl;
  Renderer(World& world, std::unique_ptr<Impl> impl);
  World& m_world;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace hv
