#pragma once
// Keyboard keys by the names scene files and the control protocol use ("Space", "A", "Alpha1",
// "Keypad0", "LeftShift", "UpArrow"). Keys are physical positions (scan codes), so W/A/S/D stay
// where they are on any keyboard layout.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/reflect.hpp"

namespace hv {

enum class Key : std::uint8_t {
  none,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  alpha0, alpha1, alpha2, alpha3, alpha4, alpha5, alpha6, alpha7, alpha8, alpha9,
  keypad0, keypad1, keypad2, keypad3, keypad4, keypad5, keypad6, keypad7, keypad8, keypad9,
  keypad_period, keypad_divide, keypad_multiply, keypad_minus, keypad_plus, keypad_enter, keypad_equals,
  up_arrow, down_arrow, right_arrow, left_arrow,
  insert, home, end, page_up, page_down,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  space, return_key, escape, tab, backspace, delete_key,
  left_shift, right_shift, left_control, right_control, left_alt, right_alt, caps_lock,
  comma, period, slash, backslash, semicolon, quote, left_bracket, right_bracket, minus, equals, back_quote,
  count
};

inline constexpr int k_key_count = static_cast<int>(Key::count);

/// Name of a key as written in scene files ("Space", "Alpha1"); "None" for Key::none.
std::string_view key_name(Key key);
/// Key of a name in any case ("space", "LEFTSHIFT"), also the short names "1" (Alpha1),
/// "[1]" (Keypad1), "up", "left shift", "enter"... Key::none when the name is unknown. Allocates nothing.
Key parse_key(std::string_view name);

/// Keys travel as their names; reading accepts whatever parse_key accepts.
template <>
struct ValueTraits<Key> {
  static constexpr std::string_view type_name = "a key name";
  static Json to_json(Key key) { return std::string(key_name(key)); }
  static Status from_json(const Json& j, Key& out, const RefResolver&);
};

}  // namespace hv
