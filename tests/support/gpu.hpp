#pragma once
// The test program's one window for drawing tests: SDL's offscreen driver over Mesa, so no X
// server is needed. When no OpenGL 3.3 context can be made the drawing tests skip with a loud
// message; HOPVALE_REQUIRE_GPU=1 (CI) turns that into a failure.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/window.hpp"

namespace test_support {

/// The window, opened on first use; null when no GL context can be made (`why` says why).
inline hv::Window* gpu(std::string* why = nullptr) {
  static std::string error;
  static std::unique_ptr<hv::Window> window = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    hv::WindowSettings settings;
    settings.width = 64;
    settings.height = 64;
    settings.vsync = false;
    settings.allow_offscreen = true;
    auto opened = hv::Window::open(settings);
    error = opened.text();
    std::unique_ptr<hv::Window> w = opened ? std::move(opened).value() : nullptr;
    if (!w)
      std::fprintf(stderr,
                   "\n*** NO OPENGL: %s\n*** Drawing tests cannot run here. Install the packages of scripts/install-deps.sh "
                   "(Mesa's llvmpipe) or run them where a GL 3.3 context can be made.\n\n",
                   error.c_str());
    return w;
  }();
  if (why != nullptr) *why = error;
  return window.get();
}

inline bool gpu_required() {
  const char* v = std::getenv("HOPVALE_REQUIRE_GPU");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

}  // namespace test_support

/// Skips (or fails, when required) the calling test or SetUp when there is no GL context.
#define REQUIRE_GPU()                                                                \
  do {                                                                               \
    std::string why_;                                                                \
    if (test_support::gpu(&why_) == nullptr) {                                       \
      if (test_support::gpu_required()) FAIL() << "no OpenGL context: " << why_;     \
      GTEST_SKIP() << "no OpenGL context (" << why_ << "); drawing tests skipped";    \
    }                                                                                \
  } while (false)
