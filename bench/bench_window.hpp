#pragma once
// The one offscreen window (and GL context) every drawing benchmark of the process draws in.

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/window.hpp"

namespace bench {

constexpr int k_window_width = 1280;
constexpr int k_window_height = 720;

/// Opened on first use at 1280 × 720 on SDL's offscreen driver unless another is chosen; null with
/// the reason in `error` when no window can be had here.
inline hv::Window* window(std::string& error) {
  static std::string why;
  static std::unique_ptr<hv::Window> w = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    hv::WindowSettings settings;
    settings.width = k_window_width;
    settings.height = k_window_height;
    settings.vsync = false;
    settings.allow_offscreen = true;
    auto opened = hv::Window::open(settings);
    why = opened.text();
    return opened ? std::move(opened).value() : nullptr;
  }();
  error = why;
  return w.get();
}

}  // namespace bench
