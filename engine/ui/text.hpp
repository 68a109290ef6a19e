#pragma once
// A text label. Setting the text it already shows changes nothing and allocates nothing.
// Unlike an image, a label lets pointer events through unless raycast_target is set, so a label
// laid over a button never swallows its clicks.

#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/graphic.hpp"

namespace hv {

enum class TextAnchor { upper_left, upper_center, upper_right, middle_left, middle_center, middle_right, lower_left, lower_center, lower_right };

template <>
struct EnumNames<TextAnchor> {
  static constexpr std::pair<std::string_view, TextAnchor> entries[] = {
      {"UpperLeft", TextAnchor::upper_left},     {"UpperCenter", TextAnchor::upper_center},
      {"UpperRight", TextAnchor::upper_right},   {"MiddleLeft", TextAnchor::middle_left},
      {"MiddleCenter", TextAnchor::middle_center}, {"MiddleRight", TextAnchor::middle_right},
      {"LowerLeft", TextAnchor::lower_left},     {"LowerCenter", TextAnchor::lower_center},
      {"LowerRight", TextAnchor::lower_right},
  };
};

class Text : public Graphic {
public:
  Text() { raycast_target = false; }

  const std::string& text() const { return m_text; }
  void set_text(std::string_view text) {
    if (m_text != text) m_text.assign(text);
  }
  /// Writes a decimal integer without building a string.
  void set_number(long long value);

  float font_size = 24.0f;  ///< Pixels at the canvas's reference resolution.
  TextAnchor alignment = TextAnchor::middle_center;

  static void describe(Describer<Text>& d) {
    d.property("text", &Text::text_value, &Text::set_text_value);
    d.field("color", &Text::color);
    d.field("font_size", &Text::font_size).positive();
    d.field("alignment", &Text::alignment);
    d.field("raycast_target", &Text::raycast_target);
  }

private:
  std::string text_value() const { return m_text; }
  void set_text_value(std::string text) { m_text = std::move(text); }
  std::string m_text;
};

}  // namespace hv
