#pragma once
// A material: a colour and an optional generated texture. Scenes declare materials as assets
// and renderers point at them; swapping a renderer's material is how the rabbit changes skin.
// An alpha below 1 draws the material see-through.

#include <string>

#include "engine/core/asset.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

class Material final : public Asset {
public:
  Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  std::string texture;  ///< Name of a generated texture ("" for plain colour); see textures.hpp.
  Vec2 tiling{1.0f, 1.0f};  ///< Texture repeats across the mesh's uv range (a big ground plane wants many).
  float smoothness = 0.2f;
  bool unlit = false;  ///< Drawn in its colour (and texture) alone, without light or shadow.

  static void describe(Describer<Material>& d) {
    d.field("color", &Material::color);
    d.field("texture", &Material::texture);
    d.field("tiling", &Material::tiling);
    d.field("smoothness", &Material::smoothness).range(0, 1);
    d.field("unlit", &Material::unlit);
  }
};

}  // namespace hv
