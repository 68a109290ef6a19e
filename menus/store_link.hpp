#pragma once
// Links to the game's pages on the app store. The store's web host and the maker's developer id
// are configuration (fields of menu_ctrl, set in the menu scene), never written into the code.

#include <string>
#include <string_view>

namespace menus {

/// The game's id on the store, the query of its page.
inline constexpr std::string_view k_game_id = "com.brindle.hopvale";

/// Whether `host` can stand as the host of a link: a name of letters, digits, '-' and '.',
/// optionally followed by ":port". [Limits: 1..253 characters]
bool is_valid_host(std::string_view host);
/// `text` with every byte outside the unreserved set (letters, digits, "-._~") written as %XX.
std::string percent_encoded(std::string_view text);
/// https://HOST/store/apps/details?id=com.brindle.hopvale, or "" when the host is not valid.
std::string game_page_link(std::string_view host);
/// https://HOST/store/apps/dev?id=DEVELOPER (percent-encoded), or "" when the host is not valid
/// or the id is empty.
std::string developer_page_link(std::string_view host, std::string_view developer_id);

}  // namespace menus
