#pragma once
// A UI image. As a filled image its fill amount 0..1 is drawn as a bar or circle; every write
// rounds to float and clamps to 0..1, NaN becoming 0, so game code may write any value.

#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/graphic.hpp"

namespace hv {

enum class ImageType { simple, filled };
enum class FillMethod { horizontal, vertical, radial360 };

template <>
struct EnumNames<ImageType> {
  static constexpr std::pair<std::string_view, ImageType> entries[] = {{"Simple", ImageType::simple},
                                                                       {"Filled", ImageType::filled}};
};
template <>
struct EnumNames<FillMethod> {
  static constexpr std::pair<std::string_view, FillMethod> entries[] = {
      {"Horizontal", FillMethod::horizontal}, {"Vertical", FillMethod::vertical}, {"Radial360", FillMethod::radial360}};
};

class Image : public Graphic {
public:
  /// [Limits: 0 <= amount <= 1]
  float fill_amount() const { return m_fill_amount; }
  void set_fill_amount(float amount) { m_fill_amount = clamp01(amount); }
  void set_fill_amount(double amount) { set_fill_amount(static_cast<float>(amount)); }

  std::string sprite;  ///< Name of a built-in sprite ("" draws a plain rectangle).
  ImageType type = ImageType::simple;
  FillMethod fill_method = FillMethod::horizontal;
  int fill_origin = 0;  ///< 0 = left/bottom/top for the method, as the renderer documents.

  static void describe(Describer<Image>& d) {
    d.field("sprite", &Image::sprite);
    d.field("color", &Image::color);
    d.field("type", &Image::type);
    d.field("fill_method", &Image::fill_method);
    d.field("fill_origin", &Image::fill_origin).range(0, 3);
    d.property("fill_amount", &Image::fill_amount, &Image::set_fill_from_field);
    d.field("raycast_target", &Image::raycast_target);
  }

private:
  void set_fill_from_field(float amount) { set_fill_amount(amount); }
  float m_fill_amount = 1.0f;
};

}  // namespace hv
