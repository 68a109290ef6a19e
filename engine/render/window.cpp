#include "engine/render/window.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/core/log.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define HOPVALE_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOPVALE_LEAK_CHECKS 1
#endif
#endif
#ifdef HOPVALE_LEAK_CHECKS
#include <dlfcn.h>
#include <link.h>

#include <vector>
#endif

namespace hv {
namespace {

#ifdef HOPVALE_LEAK_CHECKS
// Mesa keeps per-process state in its driver module and unloads that module when the last context
// goes, before the leak checker runs at exit: the state then looks leaked, from a module with no
// name a suppression could match. Keeping the driver loaded keeps its state reachable.
void keep_graphics_drivers_loaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) -> int {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.ends_with("_dri.so") || name.find("libgallium") != std::string_view::npos)
          static_cast<std::vector<std::string>*>(out)->emplace_back(name);
        return 0;
      },
      &drivers);
  for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void keep_graphics_drivers_loaded() {}
#endif

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool offscreen_requested() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver != nullptr && std::strcmp(driver, "offscreen") == 0;
}

// Whether an X or Wayland server may be there. Without one SDL would try them all (and Wayland's
// library prints its own complaint) before falling back to offscreen.
bool display_server_likely() {
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && *runtime != '\0' && ::access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0;
}

}  // namespace

struct Window::Impl {
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;

  ~Impl() {
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

Window::Window() : m_impl(std::make_unique<Impl>()) {}
Window::~Window() = default;

Result<std::unique_ptr<Window>> Window::open(const WindowSettings& settings) {
  std::unique_ptr<Window> w(new Window());
  Impl& impl = *w->m_impl;
  if (!set("SDL_VIDEODRIVER") && !display_server_likely()) {
    if (!settings.allow_offscreen) {
      return Error("no display: neither DISPLAY nor WAYLAND_DISPLAY names a display server");
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return Error(std::string("no display: SDL cannot start video (") + SDL_GetError() + ")");
  }
  impl.video = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  w->m_driver = driver != nullptr ? driver : "";
  // SDL falls back to its offscreen driver when it finds no display server; a player who did not
  // ask for that would get an invisible window, so it counts as no display unless allowed.
  if (w->m_driver == "offscreen" && !offscreen_requested() && !settings.allow_offscreen) {
    return Error("no display: neither DISPLAY nor WAYLAND_DISPLAY leads to a display server");
  }

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  const int width = std::clamp(settings.width, 16, 16384), height = std::clamp(settings.height, 16, 16384);
  // No high-DPI drawable: the input source reports the mouse in window units, the UI lays out in
  // drawable pixels, and the two must be the same.
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  impl.window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (impl.window == nullptr) {
    return Error(std::string("cannot open a window: ") + SDL_GetError());
  }
  impl.context = SDL_GL_CreateContext(impl.window);
  keep_graphics_drivers_loaded();
  if (impl.context == nullptr) {
    return Error(std::string("cannot make an OpenGL 3.3 core context: ") + SDL_GetError());
  }
  SDL_GL_MakeCurrent(impl.window, impl.context);
  if (epoxy_gl_version() < 33) {
    return Error("cannot make an OpenGL 3.3 core context: the driver offers only " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10));
  }
  // Adaptive sync where the driver has it, else plain vsync; no sync is fine too.
  if (settings.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!settings.vsync) SDL_GL_SetSwapInterval(0);
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  w->m_gl_renderer = renderer != nullptr ? renderer : "";
  w->m_fullscreen = settings.fullscreen;
  w->poll_resize();
  return w;
}

bool Window::poll_resize() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(m_impl->window, &w, &h);
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (w == m_width && h == m_height) return false;
  m_width = w;
  m_height = h;
  return true;
}

void Window::set_size(int width, int height) {
  if (m_fullscreen) return;
  SDL_SetWindowSize(m_impl->window, std::clamp(width, 16, 16384), std::clamp(height, 16, 16384));
}

void Window::set_fullscreen(bool on) {
  if (on == m_fullscreen) return;
  if (SDL_SetWindowFullscreen(m_impl->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    log_warning("window: cannot switch full screen ", on ? "on" : "off", " (", SDL_GetError(), ")");
    return;
  }
  m_fullscreen = on;
}

void Window::swap() { SDL_GL_SwapWindow(m_impl->window); }

}  // namespace hv
