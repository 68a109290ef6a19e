#pragma once
// The headless control protocol: one JSON request per line in, one JSON answer per line out.
// {"ok":true,...} or {"ok":false,"error":"..."}; a malformed line gets an error and the runner goes on.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"

namespace hopvale {

class Recorder;
/// The most frames one "step" request may run; more is refused with an error (split it up).
inline constexpr long long k_max_step_frames = 1'000'000;

class Runner {
public:
  explicit Runner(GameHost& host);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  /// Answers one request line (without the trailing newline).
  std::string handle(std::string_view line);
  /// True once a "quit" request was answered.
  bool quit_requested() const { return m_quit; }
  /// Answers one line read from standard input with one flushed line on standard output. A
  /// trailing CR is dropped and a blank line is skipped: false then, true when it was answered.
  bool answer_line(std::string_view line);
  /// Answers every whole line in `pending` (bytes read so far) and keeps what follows the last
  /// newline; stops early once a "quit" was answered. True when any line was answered.
  bool answer_pending(std::string& pending);

  /// Writes the last frame drawn to a PNG; false with "FILE: why" in `error`.
  using ScreenshotFn = std::function<hv::Status(const std::filesystem::path& file)>;
  /// Gives the "screenshot" operation a window to read (windowed runs); without one it answers an error.
  void set_screenshot(ScreenshotFn screenshot) { m_screenshot = std::move(screenshot); }

  /// Writes every answered request that changed the game to `recorder` (not owned; null stops).
  void set_recorder(Recorder* recorder) { m_recorder = recorder; }

private:
  // Lines since the last "log" request, bounded so a chatty run cannot grow without end.
  // Debug lines (written every frame in places) go to a fixed ring, cut to its line size, so they
  // cost no allocation; a "log" request with "level":"debug" returns them among the others.
  class LogBuffer final : public hv::LogSink {
  public:
    LogBuffer();
    void write(const hv::LogRecord& record) override;
    /// The lines at `min_level` or above since the last take, in the order written; all are dropped.
    hv::Json take(hv::LogLevel min_level);

  private:
    static constexpr std::size_t k_max_lines = 10000;
    static constexpr std::size_t k_debug_lines = 1024;
    struct DebugLine {
      std::uint64_t seq = 0;
      std::uint16_t message_size = 0;
      std::uint16_t context_size = 0;
      char message[200];
      char context[56];
    };
    hv::Json m_lines = hv::Json::array();
    std::vector<std::uint64_t> m_line_seqs;  // sequence number of each entry of m_lines
    std::unique_ptr<std::array<DebugLine, k_debug_lines>> m_debug;
    std::size_t m_debug_first = 0;
    std::size_t m_debug_count = 0;
    std::uint64_t m_seq = 0;
    std::size_t m_dropped = 0;
  };

  hv::Json dispatch(const hv::Json& request);
  hv::Json op_step(const hv::Json& request);
  hv::Json op_find(const hv::Json& request);
  hv::Json op_inspect(const hv::Json& request);
  hv::Json op_get_set(const hv::Json& request, bool set);
  hv::Json op_call(const hv::Json& request);
  hv::Json op_store(const hv::Json& request, bool set);
  hv::Json op_load_scene(const hv::Json& request);
  hv::Json op_services();
  hv::Json op_input(const hv::Json& request, std::string_view op);
  hv::Json op_screenshot(const hv::Json& request);

  GameHost& m_host;
  LogBuffer m_log;
  bool m_quit = false;
  ScreenshotFn m_screenshot;
  Recorder* m_recorder = nullptr;
};

/// Reads request lines from standard input and answers them until it ends, a "quit" is answered
/// or a quit signal arrives; the wait for input is a poll, so a signal ends it at once. A last line
/// without its newline is answered too.
void serve_stdin(Runner& runner);

}  // namespace hopvale
