/*
 * Formats integers in a stack buffer; its 24 characters suffice, as the longest 64-bit value takes
 * 20.
 */
#include "engine/ui/text.hpp"

#include <charconv>

namespace hv {

void Text::set_number(long long value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  set_text(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace hv
