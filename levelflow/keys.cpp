#include "levelflow/keys.hpp"

#include <algorithm>
#include <charconv>

namespace keys {

CompositeKey::CompositeKey(IntFamily family, int index) {
  // Prefixes are short constants; 48 bytes hold any of them with any int.
  std::size_t n = std::min(family.prefix.size(), sizeof m_buffer - 12);
  std::copy_n(family.prefix.data(), n, m_buffer);
  auto [end, ec] = std::to_chars(m_buffer + n, m_buffer + sizeof m_buffer, index);
  m_size = ec == std::errc() ? static_cast<std::size_t>(end - m_buffer) : n;
}

}  // namespace keys
