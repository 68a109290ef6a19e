/*
 * Builds the two store links by plain concatenation, which works because is_valid_host() has first
 * refused a host holding a slash, space or other character that would change the link's structure.
 * The developer id is not refused but encoded, and an empty result means there is no link to open.
 */
#include "menus/store_link.hpp"

namespace menus {

namespace {
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

bool is_valid_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::string_view name = host;
  // Splits at the first colon; in "a:80:1" the port becomes "80:1", and its second colon fails the
  // digit check.
  if (auto colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
      if (c < '0' || c > '9') return false;
  }
  if (name.empty() || name.front() == '.' || name.front() == '-' || name.back() == '.') return false;
  for (char c : name)
    if (!is_alnum(c) && c != '-' && c != '.') return false;
  return true;
}

std::string percent_encoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      // char may be signed, and a byte above 0x7F would then give a negative table index. A space,
      // 0x20, becomes "%20".
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
  return out;
}

std::string game_page_link(std::string_view host) {
  if (!is_valid_host(host)) return {};
  std::string link = "https://";
  link.append(host);
  link.append("/store/apps/details?id=");
  link.append(k_game_id);
  return link;
}

std::string developer_page_link(std::string_view host, std::string_view developer_id) {
  if (!is_valid_host(host) || developer_id.empty()) return {};
  std::string link = "https://";
  link.append(host);
  link.append("/store/apps/dev?id=");
  link.append(percent_encoded(developer_id));
  return link;
}

}  // namespace menus
