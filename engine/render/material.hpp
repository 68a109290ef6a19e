#pragma once
// A material: a colour and an optional generated texture. Scenes declare materials as assets
// and renderers point at them; swapping a renderer's material is how the rabbit changes skin.

#include <string>

#include "engine/core/asset.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

class Material final : public Asset {
public:
  Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  std::string texture;  ///< Name of a generated texture ("" for plain colour).
  float smoothness = 0.2f;
  bool unlit = false;

  static void describe(Describer<Material>& d) {
    d.field("color", &Material::color);
    d.field("texture", &Material::texture);
    d.field("smoothness", &Material::smoothness).range(0, 1);
    d.field("unlit", &Material::unlit);
  }
};

}  // namespace hv
