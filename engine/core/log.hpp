#pragma once
// The engine log: four levels, an optional context (the object the line is about),
// and sinks that tests and the headless runner attach to read what was written.
// Safe to call from any thread; sinks are called under the log's lock, one line at a time.
//
// Where a line goes:
// - standard error (as set below) and the process sinks: every line, from any world or none;
// - a LogChannel's sinks: the lines written on this thread while that channel is current. Each
//   World owns a channel and makes it current while it builds and steps (World::Scope), so a sink
//   on a world's channel reads that world's lines only; lines from outside any world (start-up,
//   other threads) reach the process sinks alone.
//
// - debug: the game's trace lines ("counter 0", "RayCast Hit"); written every frame in places, so
//   they cost no allocation and standard error hides them unless asked (`--log-level debug`).
//   Every sink still receives them; a sink that keeps lines decides what it keeps.
// - info, warning, error: what a player or a developer should see; echoed to standard error.

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hv {

/// Ordered: a level lets through itself and every level after it.
enum class LogLevel { debug, info, warning, error };

/// Text of a level as it appears in output: "debug", "info", "warning", "error".
std::string_view to_string(LogLevel level);
/// The level named `text` ("debug", "info", "warning", "error"); false for any other text.
bool parse_log_level(std::string_view text, LogLevel& out);

struct LogRecord {
  LogLevel level = LogLevel::info;
  std::string_view message;
  std::string_view context;  ///< Name or path of the object the line is about; may be empty.
};

/// Receives every line written while it is attached.
class LogSink {
public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

/// Attaches and detaches process sinks; the sink must outlive its attachment.
void add_log_sink(LogSink& sink);
void remove_log_sink(LogSink& sink);

/// Sinks that receive the lines written while the channel is current on the writing thread.
class LogChannel {
public:
  LogChannel() = default;
  ~LogChannel();
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  /// Attaches a sink; it must outlive its attachment, and the channel must outlive the sink's LogCapture.
  void add_sink(LogSink& sink);
  void remove_sink(LogSink& sink);

  /// Makes `channel` current on this thread while it lives; restores the previous one after.
  class Scope {
  public:
    explicit Scope(LogChannel& channel);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    LogChannel* m_previous;
  };

  /// Hands a line to every sink of the channel; log() calls it under the log's lock.
  void write(const LogRecord& record) const {
    for (LogSink* sink : m_sinks) sink->write(record);
  }

private:
  std::vector<LogSink*> m_sinks;
};

/// Whether lines are echoed to standard error (on by default; tests may turn it off).
void set_log_to_stderr(bool on);
/// The lowest level echoed to standard error (default info, so debug lines stay off it).
void set_log_stderr_level(LogLevel level);

/// Writes one line to standard error, the process sinks and the current channel's sinks.
void log(LogLevel level, std::string_view message, std::string_view context = {});

/// A line built from pieces in a fixed buffer, so per-frame debug lines allocate nothing.
/// Longer lines are cut at the buffer's size.
class LogLine {
public:
  static constexpr std::size_t capacity = 512;

  LogLine& operator<<(std::string_view text);
  LogLine& operator<<(const char* text) { return *this << std::string_view(text); }
  LogLine& operator<<(const std::string& text) { return *this << std::string_view(text); }
  LogLine& operator<<(char c) { return *this << std::string_view(&c, 1); }
  LogLine& operator<<(bool b) { return *this << (b ? std::string_view("True") : std::string_view("False")); }
  LogLine& operator<<(double value);
  LogLine& operator<<(float value) { return *this << static_cast<double>(value); }
  template <class Int>
    requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool> && !std::is_same_v<Int, char>)
  LogLine& operator<<(Int value) {
    auto [end, ec] = std::to_chars(m_buffer + m_size, m_buffer + capacity, value);
    if (ec == std::errc()) m_size = static_cast<std::size_t>(end - m_buffer);
    return *this;
  }

  std::string_view view() const { return {m_buffer, m_size}; }

private:
  char m_buffer[capacity];
  std::size_t m_size = 0;
};

namespace detail {
template <class... Args>
void log_pieces(LogLevel level, std::string_view context, const Args&... args) {
  LogLine line;
  (line << ... << args);
  log(level, line.view(), context);
}
}  // namespace detail

/// log_info("counter ", 3) writes "counter 3"; numbers are formatted without allocation.
template <class... Args> void log_debug(const Args&... args) { detail::log_pieces(LogLevel::debug, {}, args...); }
template <class... Args> void log_info(const Args&... args) { detail::log_pieces(LogLevel::info, {}, args...); }
template <class... Args> void log_warning(const Args&... args) { detail::log_pieces(LogLevel::warning, {}, args...); }
template <class... Args> void log_error(const Args&... args) { detail::log_pieces(LogLevel::error, {}, args...); }

/// Keeps every line written while it lives; for tests. On the process sinks by default (every
/// line), or on one channel (a world's lines only).
class LogCapture final : public LogSink {
public:
  struct Line {
    LogLevel level;
    std::string message;
    std::string context;
  };

  LogCapture();
  explicit LogCapture(LogChannel& channel);
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void write(const LogRecord& record) override;

  /// Copies of the lines so far (locked, so callable while other threads log).
  std::vector<Line> lines() const;
  /// Whether any line contains `text` (at `level`, when given).
  bool contains(std::string_view text) const;
  bool contains(LogLevel level, std::string_view text) const;
  std::size_t count(LogLevel level) const;
  void clear();

private:
  LogChannel* m_channel = nullptr;
  std::vector<Line> m_lines;
};

}  // namespace hv
