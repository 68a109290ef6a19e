#pragma once
// A TrueType font baked once into a signed-distance atlas (stb_truetype), and the text layout the
// UI pass draws with: one atlas serves every size, and edges stay sharp when a canvas scales.
// Covers printable ASCII, Latin-1 and a few typographic marks; other characters draw as '?'.
//
// Layout: `size` is the font size in canvas units (a Text's font_size); lines break at '\n' and
// wrap between words to the box's width (a word longer than the box keeps its own line); the
// block is aligned in the box vertically by its line count and each line horizontally; lines
// that do not fit vertically overflow the box rather than vanish. Layout allocates nothing once
// its output buffer has grown; it uses scratch space of its own, so it belongs to one thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/result.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"

namespace hv {

/// One glyph's rectangle (canvas units, y up) and its part of the atlas (uv, v = 0 at the atlas's first row).
struct GlyphQuad {
  Vec2 min{0.0f};
  Vec2 max{0.0f};
  Vec2 uv_min{0.0f};  ///< At `min` (bottom left).
  Vec2 uv_max{0.0f};  ///< At `max` (top right).
};

class Font {
public:
  /// Pixel height the atlas is baked at.
  static constexpr float k_bake_size = 48.0f;
  /// Distance-field value at a glyph's edge (0..255; inside is higher).
  static constexpr std::uint8_t k_edge_value = 128;

  /// DejaVu Sans, where fonts-dejavu-core installs it.
  static std::filesystem::path default_path();
  /// Reads and bakes a TrueType file; a failure reads "FILE: why".
  static Result<std::unique_ptr<Font>> load(const std::filesystem::path& file);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// The distance field, one byte per texel, `atlas_width()` × `atlas_height()`, first row first.
  std::span<const std::uint8_t> atlas() const { return m_atlas; }
  int atlas_width() const { return m_atlas_width; }
  int atlas_height() const { return m_atlas_height; }

  /// Baseline-to-baseline distance at `size`.
  float line_height(float size) const { return m_line_height * size; }
  /// Height above the baseline of the tallest letters at `size`.
  float ascent(float size) const { return m_ascent * size; }
  /// Width of `text` as one line at `size` (line breaks ignored).
  float line_width(std::string_view text, float size) const;
  /// Appends the quads of `text` laid out in `box` (see above) to `out`; returns the line count.
  int layout(std::string_view text, float size, const Rect& box, TextAnchor alignment, std::vector<GlyphQuad>& out) const;
  /// Whether the font has its own glyph for a code point.
  bool has_glyph(char32_t code_point) const { return glyph_index(code_point) >= 0; }

private:
  struct Glyph {
    char32_t code_point = 0;
    float advance = 0.0f;          // per unit of size
    Vec2 offset{0.0f};             // bitmap's top left from the pen, per unit of size, y up
    Vec2 extent{0.0f};             // bitmap size per unit of size
    Vec2 uv_top_left{0.0f};
    Vec2 uv_bottom_right{0.0f};
  };
  struct Line {
    std::size_t begin, end;  // bytes of the text
    float width;
  };

  Font() = default;
  int glyph_index(char32_t code_point) const;
  const Glyph& glyph_or_fallback(char32_t code_point) const;
  float kerning(const Glyph& a, const Glyph& b) const;

  std::vector<std::uint8_t> m_atlas;
  int m_atlas_width = 0;
  int m_atlas_height = 0;
  float m_ascent = 0.0f;
  float m_line_height = 0.0f;
  std::vector<Glyph> m_glyphs;
  std::array<std::int16_t, 256> m_latin{};  // code point 0..255 -> glyph index, -1 when missing
  std::vector<float> m_kern;                 // printable ASCII pairs, per unit of size
  int m_fallback = 0;
  mutable std::vector<Line> m_lines;
};

}  // namespace hv
