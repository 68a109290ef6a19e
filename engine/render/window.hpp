#pragma once
// The game's window: an SDL window with an OpenGL 3.3 core context, current on the thread that
// opened it. Opening fails with a message when there is no display (no X or Wayland server)
// unless drawing without one was asked for: SDL's "offscreen" driver (SDL_VIDEODRIVER=offscreen,
// or WindowSettings::allow_offscreen) draws into memory through Mesa, so screenshots need no
// server at all.
//
// The window polls its own size (resize_pending / size); the game loop passes a new size on to
// the renderer, which tells the UI. Events are read by SdlInputSource, not here.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace hv {

struct WindowSettings {
  std::string title = "Hopvale";
  int width = 1280;   ///< Pixels. [Limits: 16..16384]
  int height = 720;   ///< Pixels. [Limits: 16..16384]
  bool fullscreen = false;  ///< Borderless full screen on the current display.
  bool resizable = true;
  bool vsync = true;
  /// Use SDL's offscreen driver when no display is found (screenshots on a machine without one).
  bool allow_offscreen = false;
};

class Window {
public:
  /// Opens the window and makes its context current, or says why it cannot ("no display: ...").
  static Result<std::unique_ptr<Window>> open(const WindowSettings& settings);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Drawable size in pixels.
  int width() const { return m_width; }
  int height() const { return m_height; }
  /// Re-reads the drawable size; true when it changed since the last call (or since opening).
  bool poll_resize();
  /// Asks for a new size (windowed mode only); takes effect by the next poll_resize.
  void set_size(int width, int height);
  void set_fullscreen(bool on);
  bool fullscreen() const { return m_fullscreen; }
  /// Shows the frame drawn since the last swap.
  void swap();
  /// SDL's video driver: "x11", "wayland", "offscreen"...
  std::string_view driver() const { return m_driver; }
  /// The OpenGL renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)" for Mesa's software one).
  std::string_view gl_renderer() const { return m_gl_renderer; }

private:
  struct Impl;
  Window();
  std::unique_ptr<Impl> m_impl;
  int m_width = 0;
  int m_height = 0;
  bool m_fullscreen = false;
  std::string m_driver;
  std::string m_gl_renderer;
};

}  // namespace hv
