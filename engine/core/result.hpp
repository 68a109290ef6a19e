#pragma once
// One error type for everything that can fail at the engine's edge: loading outside data (scene
// files, controllers, the store, the protocol) and refusals of a call (a button that is hidden).
//   - `Error` says what failed (`message`) and where: the `file`, the `line` of a line-based file
//     (recordings) and the JSON `path`, each left empty (0) when it does not apply. text() reads
//     "FILE:LINE: /json/path: message", leaving out the empty parts, the form every message has.
//   - `Status` is ok or an Error; `Result<T>` a T or an Error. Both are [[nodiscard]]; an ok one holds
//     no string and allocates nothing.
//   - A nested reader fails with the message alone; each caller that knows more adds it: the JSON
//     path step by step (at()), the loader the file (in()).
//   - No exception crosses a frame: number text is read with std::from_chars (parse_number).

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace hv {

struct Error {
  std::string message;
  std::string file;  ///< Shown as given (a path relative to the scenes folder, "build.json").
  std::string path;  ///< JSON pointer, "/objects/3/components/0/fields/speed".
  std::size_t line = 0;  ///< 1-based line of the file; 0 when lines do not apply.

  Error() = default;
  explicit Error(std::string what) : message(std::move(what)) {}
  Error(std::string what, std::string json_path, std::string in_file = {})
      : message(std::move(what)), file(std::move(in_file)), path(std::move(json_path)) {}

  /// Puts `prefix` (a JSON path, "/fields/speed", or an array step "[2]") before the path.
  Error& at(std::string_view prefix) {
    path.insert(0, prefix);
    return *this;
  }
  /// Names the file, unless one nearer the fault was named already.
  Error& in(std::string_view file_name) {
    if (file.empty()) file = std::string(file_name);
    return *this;
  }
  /// "FILE:LINE: PATH: message" without the empty parts.
  std::string text() const {
    std::string out;
    out.reserve(file.size() + path.size() + message.size() + 16);
    if (!file.empty()) out.append(file);
    if (line > 0) out.append(file.empty() ? "line " : ":").append(std::to_string(line));
    if (!file.empty() || line > 0) out.append(": ");
    if (!path.empty()) out.append(path).append(": ");
    out.append(message);
    return out;
  }
  bool operator==(const Error&) const = default;
};

/// Ok, or an Error.
class [[nodiscard]] Status {
public:
  Status() = default;
  Status(Error error) : m_error(std::move(error)) {}  // NOLINT: a failure converts implicitly
  static Status failure(std::string message) { return Status(Error(std::move(message))); }

  bool ok() const { return !m_error.has_value(); }
  explicit operator bool() const { return ok(); }
  /// The error; only when !ok().
  const Error& error() const { return *m_error; }
  Error& error() { return *m_error; }
  /// The error's text, empty when ok.
  std::string text() const { return ok() ? std::string() : m_error->text(); }
  /// Adds a JSON path step before the error's path (nothing when ok).
  Status at(std::string_view prefix) && {
    if (m_error) m_error->at(prefix);
    return std::move(*this);
  }
  /// Names the file, unless one nearer the fault was named already (nothing when ok).
  Status in(std::string_view file_name) && {
    if (m_error) m_error->in(file_name);
    return std::move(*this);
  }

private:
  std::optional<Error> m_error;
};

/// A T, or an Error.
template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, Error>, "a Result of an Error reads as a Status");

public:
  Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}  // NOLINT: values convert implicitly
  Result(Error error) : m_value(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  Result(Status status) : m_value(std::in_place_index<1>, std::move(status.error())) {}  // only a failed one

  bool ok() const { return m_value.index() == 0; }
  explicit operator bool() const { return ok(); }
  /// The value; only when ok().
  T& value() & { return std::get<0>(m_value); }
  const T& value() const& { return std::get<0>(m_value); }
  T&& value() && { return std::get<0>(std::move(m_value)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  /// The error; only when !ok().
  const Error& error() const { return std::get<1>(m_value); }
  Error& error() { return std::get<1>(m_value); }
  std::string text() const { return ok() ? std::string() : error().text(); }
  /// The outcome without the value.
  Status status() const { return ok() ? Status() : Status(error()); }

private:
  std::variant<T, Error> m_value;
};

/// Reads all of `text` as a number of type N (an integer or a float), or nothing: no sign
/// before an unsigned, no space, nothing after the digits. Never throws.
template <class N>
std::optional<N> parse_number(std::string_view text) {
  N value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace hv
