#pragma once
// The headless control protocol: one JSON request per line in, one JSON answer per line out.
// {"ok":true,...} or {"ok":false,"error":"..."}; a malformed line gets an error and the runner goes on.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"

namespace hopvale {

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

  /// Writes the last frame drawn to a PNG; false with "FILE: why" in `error`.
  using ScreenshotFn = std::function<bool(const std::filesystem::path& file, std::string& error)>;
  /// Gives the "screenshot" operation a window to read (windowed runs); without one it answers an error.
  void set_screenshot(ScreenshotFn screenshot) { m_screenshot = std::move(screenshot); }

private:
  // Lines since the last "log" request, bounded so a chatty run cannot grow without end.
  class LogBuffer final : public hv::LogSink {
  public:
    void write(const hv::LogRecord& record) override;
    hv::Json take();

  private:
    static constexpr std::size_t k_max_lines = 10000;
    hv::Json m_lines = hv::Json::array();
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
};

}  // namespace hopvale
