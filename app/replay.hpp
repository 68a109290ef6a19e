#pragma once
// Plays a recording (recorder.hpp) back: `hopvale --replay FILE`. The header's seed, frame time,
// screen size and ad user set up a host with a store in memory; every further line goes through
// the control protocol, so the recorded frames run with their own frame times whatever --dt says.
// Any line the protocol refuses (not JSON, an unknown op, a bad value, a click on a button that is
// not there any more) stops the replay with "FILE:LINE: reason"; so does a header of another
// format or build. Nothing in a damaged file can crash the game.
//
// The recording's own operations are also protocol operations of every run:
//   {"op":"frame","dt":S[,"frames":N]}  N (default 1) frames of S seconds, 0 <= S <= 3600, N 1..1000000
//   {"op":"device",...}                  one device feed (see Recorder)
//   {"op":"screen","size":[W,H]}         the screen size the UI hit-tests pointers in ("ads":true: the
//                                        ad network places its banners on it too)
//   {"op":"ad","action":"control"}       presses the full-screen ad's close (or else skip) control
//   {"op":"store_list"}                  every saved key with its type and value
//   {"op":"ui","event":E,"path":P,"pointer":I}  a note of what a pointer did in the frame before;
//                                        --replay checks its own frame did the same and stops where
//                                        it did not ("the replay went another way"); elsewhere ignored

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/reflect.hpp"

namespace hopvale {

/// Answers the session operations above; nullopt when `op` is none of them.
std::optional<hv::Json> session_op(GameHost& host, const hv::Json& request, std::string_view op);

class UiLog;

class Replay {
public:
  /// Reads the header of `file`; `base` gives the scenes and the frame time of frames stepped
  /// after the recording. A failure reads "FILE:LINE: why" (or "FILE: why" when it cannot be read).
  static hv::Result<std::unique_ptr<Replay>> open(const std::filesystem::path& file, HostSettings base);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  /// Runs every line to the end of the file, calling `after_frame` (may be empty) after each
  /// frame line; fails with "FILE:LINE: why" at the first line that fails.
  hv::Status run(const std::function<void()>& after_frame);

  GameHost& host() { return *m_host; }
  Runner& runner() { return *m_runner; }
  /// The screen size the recording began with, pixels.
  hv::Vec2 screen() const { return m_screen; }

private:
  Replay() = default;
  /// `why` at the line being read.
  hv::Error fail(std::string_view why) const;
  hv::Status check_ui_line(const hv::Json& note);
  hv::Status check_frame_done();

  std::filesystem::path m_path;
  std::ifstream m_file;
  std::size_t m_line = 1;
  hv::Vec2 m_screen{1280.0f, 720.0f};
  std::unique_ptr<GameHost> m_host;
  std::unique_ptr<Runner> m_runner;
  std::unique_ptr<UiLog> m_ui_log;
};

/// The exit status for a recording Replay::open refused: 66 unreadable, else 65.
int replay_open_status(const hv::Error& error);

/// The whole of `hopvale --replay FILE` without a window: the recording, then protocol requests
/// from standard input answered on standard output until a quit or the end of the input.
/// Exit status 0; 65 for a bad recording (one line on standard error), 2 for bad scenes.
int run_replay_headless(const std::filesystem::path& file, const HostSettings& base);

}  // namespace hopvale
