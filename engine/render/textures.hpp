#pragma once
// Textures and sprites made in code, the stand-ins for artwork that materials and UI images name.
// Pixel data only (no GPU objects): the renderer uploads what it uses. Each is built on first use
// and kept for the program's life; safe to call from any thread.
//
// Textures tile seamlessly and are mostly light, so a material's colour tints them (a rabbit skin
// is "fur" times the skin's colour). Sprites are white shapes in the alpha channel, tinted by the
// image's colour; they fill their rectangle (stretched with it).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hv {

struct TextureData {
  int width = 0;
  int height = 0;
  /// RGBA, 8 bits each; rows from the bottom (v = 0) up.
  std::vector<std::uint8_t> rgba;
};

/// A generated texture by name, or null: "checker", "grass", "dirt", "sand", "rock", "bark",
/// "wood", "leaves", "fur", "fur_spotted", "water", "snow", "brick".
const TextureData* generated_texture(std::string_view name);
std::span<const std::string_view> generated_texture_names();

/// A built-in sprite by name, or null: "circle", "ring", "rounded", "square", "triangle", "arrow",
/// "diamond", "star", "heart", "cross", "house", "crown", "knob", "lock". "" is no sprite (a plain rectangle).
const TextureData* builtin_sprite(std::string_view name);
std::span<const std::string_view> builtin_sprite_names();

}  // namespace hv
