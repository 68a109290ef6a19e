#pragma once
// The windowed game: a window with the renderer, sound, keyboard, mouse, gamepad and touch input,
// and the world stepped by real time (capped at 0.1 s a frame). Also the two unattended ways to
// run it with a window: a screenshot after a number of frames, and the control protocol.

#include <filesystem>
#include <optional>

#include "app/game_host.hpp"

namespace hopvale {

struct WindowedOptions {
  HostSettings host;
  int scene = 0;
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  /// Fixed 1/60 s frames (the same picture on any machine), then this PNG, then exit.
  std::optional<std::filesystem::path> screenshot;
  /// Frames before the screenshot, or before quitting when there is none (0: play until closed).
  int frames = 0;
  /// The control protocol on stdin/stdout with a window: frames advance only by "step" requests.
  bool control = false;
  /// Frames per second and the frame's CPU and GPU time in the top left corner (F3 toggles it).
  bool show_fps = false;
};

/// Runs the game in a window; returns the process's exit status. Without a display (and without
/// SDL's offscreen driver asked for) it prints one line naming --headless and returns 1.
int run_windowed(const WindowedOptions& options);

}  // namespace hopvale
