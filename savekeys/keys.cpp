#include "savekeys/keys.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace keys {

std::int32_t saturating_add(std::int32_t value, std::int32_t delta) {
  // Widened first, so the sum itself cannot overflow.
  const std::int64_t sum = static_cast<std::int64_t>(value) + delta;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

CompositeKey::CompositeKey(IntFamily family, int index) {
  // Prefixes are short constants; 48 bytes hold any of them with any int.
  std::size_t n = std::min(family.prefix.size(), sizeof m_buffer - 12);
  std::copy_n(family.prefix.data(), n, m_buffer);
  auto [end, ec] = std::to_chars(m_buffer + n, m_buffer + sizeof m_buffer, index);
  m_size = ec == std::errc() ? static_cast<std::size_t>(end - m_buffer) : n;
}

}  // namespace keys
