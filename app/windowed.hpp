#pragma once
// The windowed game: a window with the renderer, sound, keyboard, mouse, gamepad and touch input,
// and the world stepped by real time (capped at 0.1 s a frame). Also the two unattended ways to
// run it with a window: a screenshot after a number of frames, and the control protocol.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/demo.hpp"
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
  /// Writes the session to this file as protocol lines (recorder.hpp) for `hopvale --replay`.
  std::optional<std::filesystem::path> record;
  /// The demo (demo.hpp): the bot plays the story in scene 1 on a fresh store in memory until the
  /// player takes over or it is back at the main menu; then play goes on.
  bool demo = false;
};

/// How the demo's part of a windowed run went.
struct WindowedDemo {
  DemoOutcome outcome;
  int frames = 0;     ///< frames the bot played
  bool open = true;   ///< false: the window closed, the game quit or the frame count ran out
};

/// `hopvale --replay FILE --window WxH`: the recording played in a window (replay.hpp), frame by
/// frame as fast as it draws; returns the exit status as run_replay_headless does, 1 without a window.
int run_replay_windowed(const std::filesystem::path& file, const WindowedOptions& options);

/// The windowed game driven one frame at a time: what the player's loop runs each frame, open to
/// tests that push SDL events and choose the frame times themselves.
class WindowedPlay {
public:
  /// Opens the window, host and renderer, starts the scene and, when asked, the recording; the
  /// failure otherwise, with the exit status it stands for in `exit_status` (1: no window here).
  static hv::Result<std::unique_ptr<WindowedPlay>> open(const WindowedOptions& options, int* exit_status = nullptr);
  ~WindowedPlay();
  WindowedPlay(const WindowedPlay&) = delete;
  WindowedPlay& operator=(const WindowedPlay&) = delete;

  /// One frame of `real_dt` seconds as play runs it: the devices' events, the ad overlay, the world
  /// (its frame time capped at 0.1 s), the picture, links and F11. False once the window was
  /// closed or the game quit.
  bool frame(float real_dt);
  /// The demo (opened with `demo` set): the bot plays frames as `hopvale --demo` does, paced to 60 a
  /// second, until it hands over or is done; `before_frame` sees each frame's number before it runs
  /// (a test pushes its SDL events there). Later frame() calls are play on real time.
  WindowedDemo demo(const std::function<void(int)>& before_frame = {});

  GameHost& host();

private:
  struct Impl;
  explicit WindowedPlay(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

/// Runs the game in a window; returns the process's exit status. Without a display (and without
/// SDL's offscreen driver asked for) it prints one line naming --headless and returns 1.
int run_windowed(const WindowedOptions& options);

}  // namespace hopvale
