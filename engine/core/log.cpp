/*
 * Sends each log line to standard error, to the process sinks and to the channel current on the
 * writing thread, in that order. One recursive mutex guards the sink lists, the standard error
 * settings and the captured lines, so a capture can be read while other threads log. LogLine
 * builds text in a fixed buffer that log() passes on as views; LogCapture attaches itself for its
 * own lifetime and keeps copies.
 */
#include "engine/core/log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace hv {
namespace {

struct Logger {
  std::recursive_mutex mutex;  // recursive: a sink may log while handling a line
  std::vector<LogSink*> sinks;
  bool to_stderr = true;
  LogLevel stderr_level = LogLevel::info;
};

// Built on the first call, so code that logs during static initialisation still finds a
// constructed mutex and sink list.
Logger& logger() {
  static Logger instance;
  return instance;
}

// One per thread, so log() reads it without racing other threads; null means no channel is current
// here.
thread_local LogChannel* t_channel = nullptr;

}  // namespace

std::string_view to_string(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::warning: return "warning";
    case LogLevel::error: return "error";
  }
  return "info";
}

bool parse_log_level(std::string_view text, LogLevel& out) {
  for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error})
    if (text == to_string(level)) {
      out = level;
      return true;
    }
  return false;
}

void add_log_sink(LogSink& sink) {
  auto& l = logger();
  std::lock_guard lock(l.mutex);
  l.sinks.push_back(&sink);
}

void remove_log_sink(LogSink& sink) {
  auto& l = logger();
  std::lock_guard lock(l.mutex);
  std::erase(l.sinks, &sink);
}

LogChannel::~LogChannel() {
  std::lock_guard lock(logger().mutex);
  m_sinks.clear();
}

void LogChannel::add_sink(LogSink& sink) {
  std::lock_guard lock(logger().mutex);
  m_sinks.push_back(&sink);
}

void LogChannel::remove_sink(LogSink& sink) {
  std::lock_guard lock(logger().mutex);
  std::erase(m_sinks, &sink);
}

// Scopes nest like a stack: each must end on the thread that began it, in reverse order, or a
// stale channel becomes current.
LogChannel::Scope::Scope(LogChannel& channel) : m_previous(t_channel) { t_channel = &channel; }
LogChannel::Scope::~Scope() { t_channel = m_previous; }

void set_log_to_stderr(bool on) {
  auto& l = logger();
  std::lock_guard lock(l.mutex);
  l.to_stderr = on;
}

void set_log_stderr_level(LogLevel level) {
  auto& l = logger();
  std::lock_guard lock(l.mutex);
  l.stderr_level = level;
}

void log(LogLevel level, std::string_view message, std::string_view context) {
  auto& l = logger();
  // Held until the last sink returns. A sink must not attach or detach sinks from write(): the
  // recursive lock would let it in, and the loops below could run on invalid iterators.
  std::lock_guard lock(l.mutex);
  if (l.to_stderr && level >= l.stderr_level) {
    auto name = to_string(level);
    if (context.empty())
      std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(name.size()), name.data(),
                   static_cast<int>(message.size()), message.data());
    else
      std::fprintf(stderr, "[%.*s] %.*s (%.*s)\n", static_cast<int>(name.size()), name.data(),
                   static_cast<int>(message.size()), message.data(), static_cast<int>(context.size()),
                   context.data());
  }
  // Holds views only, so a sink that keeps the line has to copy the text, as LogCapture does.
  LogRecord record{level, message, context};
  for (LogSink* sink : l.sinks) sink->write(record);
  if (t_channel != nullptr) t_channel->write(record);
}

LogLine& LogLine::operator<<(std::string_view text) {
  // m_size never exceeds capacity, so the subtraction can't wrap. With 510 characters held,
  // "abcdef" adds just "ab".
  std::size_t n = std::min(text.size(), capacity - m_size);
  std::copy_n(text.data(), n, m_buffer + m_size);
  m_size += n;
  return *this;
}

LogLine& LogLine::operator<<(double value) {
  if (std::isnan(value)) return *this << "NaN";
  // Shortest text that reads back to the same float, as the game's debug lines expect.
  auto [end, ec] = std::to_chars(m_buffer + m_size, m_buffer + capacity, static_cast<float>(value));
  // When the digits don't fit, m_size stays put and the number is left out whole, not cut like
  // text.
  if (ec == std::errc()) m_size = static_cast<std::size_t>(end - m_buffer);
  return *this;
}

LogCapture::LogCapture() { add_log_sink(*this); }
LogCapture::LogCapture(LogChannel& channel) : m_channel(&channel) { channel.add_sink(*this); }
// Detaches before m_lines is destroyed; taking the lock also waits out a write in progress on
// another thread.
LogCapture::~LogCapture() {
  if (m_channel != nullptr) m_channel->remove_sink(*this);
  else remove_log_sink(*this);
}

void LogCapture::write(const LogRecord& record) {
  m_lines.push_back({record.level, std::string(record.message), std::string(record.context)});
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  // The logger's lock guards m_lines: writes only happen under it.
  std::lock_guard lock(logger().mutex);
  // The copy is complete before the lock is released.
  return m_lines;
}

bool LogCapture::contains(std::string_view text) const {
  std::lock_guard lock(logger().mutex);
  return std::any_of(m_lines.begin(), m_lines.end(),
                     [&](const Line& line) { return line.message.find(text) != std::string::npos; });
}

bool LogCapture::contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(logger().mutex);
  return std::any_of(m_lines.begin(), m_lines.end(), [&](const Line& line) {
    return line.level == level && line.message.find(text) != std::string::npos;
  });
}

std::size_t LogCapture::count(LogLevel level) const {
  std::lock_guard lock(logger().mutex);
  return static_cast<std::size_t>(
      std::count_if(m_lines.begin(), m_lines.end(), [&](const Line& line) { return line.level == level; }));
}

void LogCapture::clear() {
  std::lock_guard lock(logger().mutex);
  m_lines.clear();
}

}  // namespace hv
