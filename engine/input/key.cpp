/*
 * Turns keys into their written names and names back into keys. Both directions share k_names,
 * where a key's enum value is its index, so writing is one array access and reading is a search
 * over the same table. parse_key tries the full names first, then digits, then the aliases;
 * from_json builds on it and reports text that names no key.
 */
#include "engine/input/key.hpp"

#include <array>
#include <utility>

namespace hv {
namespace {

// Indexed by Key; the order must follow the enum.
constexpr std::array<std::string_view, k_key_count> k_names = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9",
    "KeypadPeriod", "KeypadDivide", "KeypadMultiply", "KeypadMinus", "KeypadPlus", "KeypadEnter", "KeypadEquals",
    "UpArrow", "DownArrow", "RightArrow", "LeftArrow",
    "Insert", "Home", "End", "PageUp", "PageDown",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Space", "Return", "Escape", "Tab", "Backspace", "Delete",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt", "CapsLock",
    "Comma", "Period", "Slash", "Backslash", "Semicolon", "Quote", "LeftBracket", "RightBracket", "Minus", "Equals",
    "BackQuote",
};
// A name missing from the list leaves an empty entry at the end, which stops the build here. Two
// names swapped in the middle would still pass, so their order has to be kept by hand.
static_assert(k_names[static_cast<int>(Key::back_quote)] == "BackQuote", "key names out of step with the enum");

// The older string names of the common engines, for hand-written protocol lines.
constexpr std::pair<std::string_view, Key> k_aliases[] = {
    {"up", Key::up_arrow},          {"down", Key::down_arrow},         {"left", Key::left_arrow},
    {"right", Key::right_arrow},    {"left shift", Key::left_shift},   {"right shift", Key::right_shift},
    {"left ctrl", Key::left_control}, {"right ctrl", Key::right_control}, {"left alt", Key::left_alt},
    {"right alt", Key::right_alt},  {"enter", Key::return_key},        {"esc", Key::escape},
    {"[.]", Key::keypad_period},    {"[/]", Key::keypad_divide},       {"[*]", Key::keypad_multiply},
    {"[-]", Key::keypad_minus},     {"[+]", Key::keypad_plus},         {"page up", Key::page_up},
    {"page down", Key::page_down},  {"caps lock", Key::caps_lock},     {"`", Key::back_quote},
    {",", Key::comma},              {".", Key::period},                {"/", Key::slash},
    {"\\", Key::backslash},         {";", Key::semicolon},             {"'", Key::quote},
    {"[", Key::left_bracket},       {"]", Key::right_bracket},         {"-", Key::minus},
    {"=", Key::equals},
};

// ASCII letters only, whatever the locale; other bytes, those of UTF-8 text included, pass
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

// A value past the table, such as Key::count, gives "None" instead of reading out of bounds.
std::string_view key_name(Key key) {
  const auto index = static_cast<std::size_t>(key);
  return index < k_names.size() ? k_names[index] : k_names[0];
}

Key parse_key(std::string_view name) {
  for (std::size_t i = 0; i < k_names.size(); ++i)
    if (equal_ignoring_case(name, k_names[i])) return static_cast<Key>(i);
  // Relies on alpha0 to alpha9 standing in a row in the enum: "7" gives alpha0 + 7, which is
  // alpha7.
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return static_cast<Key>(static_cast<int>(Key::alpha0) + (name[0] - '0'));
  // "[4]" gives keypad0 + 4. Brackets round a sign, such as "[+]", fail the digit test and are
  // left to the alias table.
  if (name.size() == 3 && name[0] == '[' && name[2] == ']' && name[1] >= '0' && name[1] <= '9')
    return static_cast<Key>(static_cast<int>(Key::keypad0) + (name[1] - '0'));
  for (const auto& [alias, key] : k_aliases)
    if (equal_ignoring_case(name, alias)) return key;
  return Key::none;
}

Status ValueTraits<Key>::from_json(const Json& j, Key& out, const RefResolver&) {
  if (!j.is_string()) return Status::failure(std::string("expected a key name, got ") + std::string(detail::json_type_name(j)));
  const std::string& text = j.get_ref<const std::string&>();
  Key key = parse_key(text);
  // Key::none has two meanings here: the text asked for it ("none" in any case, or an empty
  // string), or parse_key knew no such name. Only the second is an error, and out then keeps its
  // old value.
  if (key == Key::none && !equal_ignoring_case(text, "None") && !text.empty())
    return Status::failure("unknown key name \"" + text + "\" (use names such as \"Space\", \"A\", \"Alpha1\", \"LeftShift\")");
  out = key;
  return {};
}

}  // namespace hv
