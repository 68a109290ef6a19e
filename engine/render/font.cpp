/*
 * Rasterises a fixed set of characters up front in load, then measures and places UTF-8 text from
 * the stored tables without touching the font file again. Metrics are divided by the bake size as
 * they are stored, so later code only multiplies by the wanted size. Both line_width and layout
 * decode with next_code_point, look up with glyph_or_fallback and add kerning in the same way;
 * alignment relies on the two agreeing. The wrapped lines sit in the shared scratch m_lines
 * between layout's breaking step and its placing step.
 */
#include "engine/render/font.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hv {
namespace {

constexpr int k_padding = 6;        // texels of distance field around each glyph
constexpr int k_atlas_width = 1024;
constexpr char32_t k_extras[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2191, 0x2192, 0x2193};
constexpr char32_t k_first_kern = 32, k_last_kern = 126;
// 126 - 32 + 1 = 95 characters a side, so the kerning table holds 95 × 95 entries.
constexpr int k_kern_span = static_cast<int>(k_last_kern - k_first_kern + 1);

// Decodes one UTF-8 sequence at `i` and moves past it; malformed bytes read as U+FFFD one at a time.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Number of continuation bytes the lead byte promises; -1 for a stray continuation byte
  // (0x80..0xBF) or a lead of 0xF8 and above.
  const int extra = b0 >= 0xF8 ? -1 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits. For E2 82 AC, extra is 2 and the mask 0x0F: 2,
  // then 2 × 64 + 2 = 130, then 130 × 64 + 44 = 8364, which is U+20AC.
  char32_t cp = b0 & (0x3Fu >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

}  // namespace

std::filesystem::path Font::default_path() {
#ifdef HOPVALE_DEFAULT_FONT
  return HOPVALE_DEFAULT_FONT;
#else
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

Font::~Font() = default;

Result<std::unique_ptr<Font>> Font::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error("cannot open the font file", "", file.string());
  const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // stb keeps a pointer into ttf instead of copying it, so ttf must outlive every stbtt call
  // below.
  stbtt_fontinfo info;
  if (ttf.empty() || stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)) == 0) {
    return Error("not a TrueType font", "", file.string());
  }

  std::unique_ptr<Font> font(new Font());
  const float scale = stbtt_ScaleForPixelHeight(&info, k_bake_size);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  font->m_ascent = static_cast<float>(ascent) * scale / k_bake_size;
  // Descent is negative below the baseline, hence the subtraction. The scale maps ascent - descent
  // to the bake height, so a font with no line gap gets exactly 1 here.
  font->m_line_height = static_cast<float>(ascent - descent + gap) * scale / k_bake_size;

  struct Bitmap {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0, x = 0, y = 0;
  };
  std::vector<char32_t> code_points;
  for (char32_t c = 32; c <= 126; ++c) code_points.push_back(c);
  for (char32_t c = 160; c <= 255; ++c) code_points.push_back(c);
  code_points.insert(code_points.end(), std::begin(k_extras), std::end(k_extras));

  std::vector<Bitmap> bitmaps;
  int pen_x = 0, pen_y = 0, row_height = 0;
  for (char32_t cp : code_points) {
    const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    // Index 0 is the font's missing-glyph box; skipping it lets has_glyph answer false. Space is
    // kept regardless, so m_glyphs is never empty after a load and its entry 0 is the space.
    if (index == 0 && cp != U' ') continue;
    if (cp < 256 && font->m_latin[cp] != 0) continue;
    Glyph g;
    g.code_point = cp;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, index, &advance, &lsb);
    g.advance = static_cast<float>(advance) * scale / k_bake_size;
    Bitmap bitmap;
    int xoff = 0, yoff = 0;
    // The field changes by 128 / 6, about 21.3, per texel, so it falls to 0 just as the padding
    // ends. A glyph with no outline returns null and keeps a zero-sized bitmap, but its advance
    // still counts.
    if (unsigned char* sdf = stbtt_GetGlyphSDF(&info, scale, index, k_padding, k_edge_value,
                                               static_cast<float>(k_edge_value) / k_padding, &bitmap.width, &bitmap.height, &xoff, &yoff)) {
      bitmap.pixels.assign(sdf, sdf + static_cast<std::ptrdiff_t>(bitmap.width) * bitmap.height);
      stbtt_FreeSDF(sdf, nullptr);
    }
    // Shelf packing with a one-texel gap: at pen_x 1000 a 30-wide bitmap would need 1031 > 1024,
    // so it starts a new row below the tallest bitmap of this one.
    if (pen_x + bitmap.width + 1 > k_atlas_width) {
      pen_x = 0;
      pen_y += row_height + 1;
      row_height = 0;
    }
    bitmap.x = pen_x;
    bitmap.y = pen_y;
    pen_x += bitmap.width + 1;
    row_height = std::max(row_height, bitmap.height);
    // stb measures yoff downwards from the baseline; negating it gives y up, so -36 becomes 0.75.
    g.offset = Vec2(static_cast<float>(xoff), -static_cast<float>(yoff)) / k_bake_size;
    g.extent = Vec2(static_cast<float>(bitmap.width), static_cast<float>(bitmap.height)) / k_bake_size;
    const auto index_in_table = static_cast<std::int16_t>(font->m_glyphs.size() + 1);  // 0 marks "missing" while baking
    if (cp < 256) font->m_latin[cp] = index_in_table;
    font->m_glyphs.push_back(g);
    bitmaps.push_back(std::move(bitmap));
  }
  // The height doubles until the last row fits (300 needed gives 512). Texture coordinates divide
  // by it, so the bitmaps wait in a list parallel to m_glyphs until it is known.
  int height = 64;
  while (height < pen_y + row_height + 1) height *= 2;
  font->m_atlas_width = k_atlas_width;
  font->m_atlas_height = height;
  font->m_atlas.assign(static_cast<std::size_t>(k_atlas_width * height), 0);
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    const Bitmap& b = bitmaps[i];
    for (int row = 0; row < b.height; ++row)
      std::memcpy(&font->m_atlas[static_cast<std::size_t>((b.y + row) * k_atlas_width + b.x)],
                  &b.pixels[static_cast<std::size_t>(row * b.width)], static_cast<std::size_t>(b.width));
    Glyph& g = font->m_glyphs[i];
    g.uv_top_left = Vec2(static_cast<float>(b.x) / k_atlas_width, static_cast<float>(b.y) / static_cast<float>(height));
    g.uv_bottom_right = Vec2(static_cast<float>(b.x + b.width) / k_atlas_width, static_cast<float>(b.y + b.height) / static_cast<float>(height));
  }
  // Turns the one-based baking indices into real ones, with 0 becoming -1. This must come before
  // glyph_index is first called on the next line.
  for (auto& entry : font->m_latin) entry = static_cast<std::int16_t>(entry - 1);
  font->m_fallback = std::max(font->glyph_index(U'?'), 0);

  font->m_kern.assign(static_cast<std::size_t>(k_kern_span * k_kern_span), 0.0f);
  for (char32_t a = k_first_kern; a <= k_last_kern; ++a)
    for (char32_t b = k_first_kern; b <= k_last_kern; ++b)
      font->m_kern[static_cast<std::size_t>((a - k_first_kern) * k_kern_span + (b - k_first_kern))] =
          static_cast<float>(stbtt_GetCodepointKernAdvance(&info, static_cast<int>(a), static_cast<int>(b))) * scale / k_bake_size;
  font->m_lines.reserve(16);
  return font;
}

int Font::glyph_index(char32_t code_point) const {
  if (code_point < 256) return m_latin[code_point];
  for (std::size_t i = 0; i < m_glyphs.size(); ++i)
    if (m_glyphs[i].code_point == code_point) return static_cast<int>(i);
  return -1;
}

const Font::Glyph& Font::glyph_or_fallback(char32_t code_point) const {
  const int index = glyph_index(code_point);
  return m_glyphs[static_cast<std::size_t>(index >= 0 ? index : m_fallback)];
}

float Font::kerning(const Glyph& a, const Glyph& b) const {
  // Also guards the table index: only pairs with both characters in 32..126 have an entry. 'A'
  // then 'V' reads 33 × 95 + 54 = 3189.
  if (a.code_point < k_first_kern || a.code_point > k_last_kern || b.code_point < k_first_kern || b.code_point > k_last_kern)
    return 0.0f;
  return m_kern[static_cast<std::size_t>((a.code_point - k_first_kern) * k_kern_span + (b.code_point - k_first_kern))];
}

float Font::line_width(std::string_view text, float size) const {
  float width = 0.0f;
  const Glyph* previous = nullptr;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = next_code_point(text, i);
    if (cp == U'\n' || cp == U'\r') continue;
    const Glyph& g = glyph_or_fallback(cp);
    if (previous != nullptr) width += kerning(*previous, g);
    width += g.advance;
    previous = &g;
  }
  return width * size;
}

int Font::layout(std::string_view text, float size, const Rect& box, TextAnchor alignment, std::vector<GlyphQuad>& out) const {
  // Written as a negated comparison so that a NaN size is rejected too.
  if (text.empty() || !(size > 0.0f) || m_glyphs.empty()) return 0;

  // Line breaks: explicit ones, then word wrap to the box's width.
  m_lines.clear();
  const float max_width = box.size.x;
  std::size_t line_begin = 0;
  // The <= gives text ending in a newline its final empty line: "a\n" makes two lines, "a" one.
  while (line_begin <= text.size()) {
    std::size_t newline = text.find('\n', line_begin);
    if (newline == std::string_view::npos) newline = text.size();
    std::size_t begin = line_begin;
    while (true) {
      std::string_view rest = text.substr(begin, newline - begin);
      float width = line_width(rest, size);
      // A box of zero or negative width turns wrapping off.
      if (width <= max_width || max_width <= 0.0f) {
        m_lines.push_back({begin, newline, width});
        break;
      }
      // The longest run of whole words that fits; at least one word.
      std::size_t cut = std::string_view::npos;
      for (std::size_t space = rest.find(' '); space != std::string_view::npos; space = rest.find(' ', space + 1)) {
        if (line_width(rest.substr(0, space), size) > max_width) break;
        cut = space;
      }
      // Even the first word is too wide, so it is cut at its own end and overflows alone. With no
      // space left at all, the remainder stays whole.
      if (cut == std::string_view::npos) cut = rest.find(' ');
      if (cut == std::string_view::npos || cut == 0) {
        m_lines.push_back({begin, newline, width});
        break;
      }
      m_lines.push_back({begin, begin + cut, line_width(rest.substr(0, cut), size)});
      // Spaces at the break belong to neither line, so they don't shift alignment, and trailing
      // ones don't create an extra empty line.
      begin += cut;
      while (begin < newline && text[begin] == ' ') ++begin;
      if (begin >= newline) break;
    }
    line_begin = newline + 1;
  }

  const float line = line_height(size);
  const float block = line * static_cast<float>(m_lines.size());
  // Relies on TextAnchor's values running row by row: 5 gives column 2, row 1, the middle right.
  const int column = static_cast<int>(alignment) % 3;  // left, centre, right
  const int row = static_cast<int>(alignment) / 3;     // upper, middle, lower
  // y points up. In a box from 0 to 100, two lines of height 20 start at 100, 70 or 40 for upper,
  // middle or lower.
  float top = box.max().y;
  if (row == 1) top = box.center().y + block * 0.5f;
  if (row == 2) top = box.min.y + block;
  float baseline = top - ascent(size);
  for (const Line& l : m_lines) {
    float x = box.min.x;
    if (column == 1) x = box.center().x - l.width * 0.5f;
    if (column == 2) x = box.max().x - l.width;
    const Glyph* previous = nullptr;
    for (std::size_t i = l.begin; i < l.end;) {
      const char32_t cp = next_code_point(text, i);
      if (cp == U'\r') continue;
      const Glyph& g = glyph_or_fallback(cp);
      if (previous != nullptr) x += kerning(*previous, g) * size;
      if (g.extent.x > 0.0f && cp != U' ') {
        GlyphQuad q;
        q.min = Vec2(x + g.offset.x * size, baseline + (g.offset.y - g.extent.y) * size);
        q.max = Vec2(q.min.x + g.extent.x * size, baseline + g.offset.y * size);
        // Atlas rows run downwards while the quad's y runs up, so the quad's bottom takes the
        // glyph's larger v.
        q.uv_min = Vec2(g.uv_top_left.x, g.uv_bottom_right.y);
        q.uv_max = Vec2(g.uv_bottom_right.x, g.uv_top_left.y);
        out.push_back(q);
      }
      x += g.advance * size;
      previous = &g;
    }
    baseline -= line;
  }
  return static_cast<int>(m_lines.size());
}

}  // namespace hv
