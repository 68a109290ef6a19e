#pragma once
// Low-poly models made in code from simple shapes: the creatures and props that scenes name in a
// MeshRenderer's mesh ("rabbit", "tree"...). Each stands on y = 0 facing +z, about one unit
// high for small animals (scale it in the scene). Parts carry a colour that multiplies the
// material's: body parts are white, so a material recolours the creature (the rabbit's skins),
// while eyes, noses and leaves keep their own hue.
// Built on first use and kept for the program's life; safe to call from any thread.

#include <span>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/mesh.hpp"

namespace hv {

struct ModelData {
  MeshData mesh;
  std::vector<Vec4> colors;  ///< One per position; multiplies the material colour.
};

/// A built-in model by name, or null: creatures "rabbit", "kitten", "snake", "scorpion", "ant",
/// "spider", "turtle", "animal" (a four-legged wanderer), "bird"; props "tree", "pine", "bush",
/// "rock", "carrot", "banana", "apple", "mushroom", "flower", "grass_tuft", "log", "stump",
/// "fence", "house", "burrow"; and "cone". The player's rabbit comes in parts for its rig:
/// "hero_rabbit_body" (origin at the feet), "hero_rabbit_head" (at the neck), "hero_rabbit_foreleg"
/// (at the shoulder) and "hero_rabbit_hindleg" (at the hip).
const ModelData* builtin_model(std::string_view name);
std::span<const std::string_view> builtin_model_names();

}  // namespace hv
