// Text layout over the baked DejaVu Sans atlas: line breaks, wrapping, alignment, unknown characters.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/font.hpp"

namespace {

// Lays out short strings with one real font and judges the result by line count, quad count and
// the area the quads cover. Suite set-up loads the font once into a static pointer that the
// FontLayout tests share and only read, and suite tear-down deletes it. Each layout test hands a
// text, a size, a box and an anchor to the font and inspects the quads it gets back, in
// coordinates where y grows upwards. The last test needs no loaded font, so it stands outside the
// fixture and checks a failed load instead.
class FontLayout : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    hv::Result<std::unique_ptr<hv::Font>> loaded = hv::Font::load(hv::Font::default_path());
    ASSERT_TRUE(loaded.ok()) << loaded.text();
    // Ownership leaves the unique_ptr here, so the static pointer must be deleted by
    // TearDownTestSuite.
    font = loaded.value().release();
    ASSERT_NE(font, nullptr);
  }
  static void TearDownTestSuite() {
    delete font;
    font = nullptr;
  }

  struct Bounds {
    // The corners start inverted so that the first quad replaces both; with no quads they stay
    // inverted, min above max.
    hv::Vec2 min{1e9f}, max{-1e9f};
  };
  static Bounds bounds(const std::vector<hv::GlyphQuad>& quads) {
    Bounds b;
    for (const auto& q : quads) {
      b.min = glm::min(b.min, q.min);
      b.max = glm::max(b.max, q.max);
    }
    return b;
  }

  static hv::Font* font;
};

hv::Font* FontLayout::font = nullptr;

TEST_F(FontLayout, BakesEveryPrintableLatinCharacter) {
  for (char32_t c = 33; c < 127; ++c) EXPECT_TRUE(font->has_glyph(c)) << static_cast<int>(c);
  for (char32_t c : {U'é', U'ü', U'ß', U'Ñ', U'…', U'€'}) EXPECT_TRUE(font->has_glyph(c)) << static_cast<int>(c);
  EXPECT_GE(font->atlas_width(), 256);
  EXPECT_EQ(font->atlas().size(), static_cast<std::size_t>(font->atlas_width() * font->atlas_height()));
}

TEST_F(FontLayout, WidthGrowsWithSizeAndText) {
  EXPECT_NEAR(font->line_width("Hopvale", 48.0f), 2.0f * font->line_width("Hopvale", 24.0f), 0.01f);
  EXPECT_GT(font->line_width("Hopvale!", 24.0f), font->line_width("Hopvale", 24.0f));
  EXPECT_EQ(font->line_width("", 24.0f), 0.0f);
}

TEST_F(FontLayout, SpacesMakeNoQuadsAndLettersOneEach) {
  std::vector<hv::GlyphQuad> quads;
  // Six characters, three of them spaces, must leave three quads on one line.
  const int lines = font->layout("a b  c", 24.0f, hv::Rect{{0.0f, 0.0f}, {1000.0f, 100.0f}}, hv::TextAnchor::upper_left, quads);
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(quads.size(), 3u);
  EXPECT_TRUE(std::is_sorted(quads.begin(), quads.end(), [](const auto& a, const auto& b) { return a.min.x < b.min.x; }));
}

TEST_F(FontLayout, WrapsBetweenWordsToTheBoxWidth) {
  std::vector<hv::GlyphQuad> quads;
  const hv::Rect box{{0.0f, 0.0f}, {150.0f, 400.0f}};
  const int lines = font->layout("Fill Health_Bar By Eating Food", 30.0f, box, hv::TextAnchor::upper_left, quads);
  EXPECT_GE(lines, 3);
  const Bounds b = bounds(quads);
  // Two units of slack on either side let ink overhang the 150-wide box slightly, so x may run
  // from -2 to 152.
  EXPECT_GE(b.min.x, -2.0f);
  EXPECT_LE(b.max.x, 152.0f);
  // The tolerance is 30 × 0.4 = 12, so the highest ink must lie between 388 and 412.
  EXPECT_NEAR(b.max.y, 400.0f, 30.0f * 0.4f) << "the first line hangs from the top";
}

TEST_F(FontLayout, AWordWiderThanTheBoxKeepsItsOwnLine) {
  std::vector<hv::GlyphQuad> quads;
  const int lines = font->layout("Unbreakable word", 30.0f, hv::Rect{{0.0f, 0.0f}, {60.0f, 400.0f}}, hv::TextAnchor::upper_left, quads);
  EXPECT_EQ(lines, 2);
  // All 11 + 4 letters are still there: the long word overflows its line instead of being cut.
  EXPECT_EQ(quads.size(), 15u);
}

TEST_F(FontLayout, LineBreaksStartNewLines) {
  std::vector<hv::GlyphQuad> quads;
  // Three breaks make four lines; the empty one between "two" and "four" counts too.
  EXPECT_EQ(font->layout("one\ntwo\n\nfour", 20.0f, hv::Rect{{0, 0}, {500, 500}}, hv::TextAnchor::upper_left, quads), 4);
  const Bounds b = bounds(quads);
  // From the top of the first line to the last baseline is three line heights plus one ascent; the
  // slack of 10 covers letters that stop short of the full ascent.
  EXPECT_NEAR(b.max.y - b.min.y, 3.0f * font->line_height(20.0f) + font->ascent(20.0f), 20.0f * 0.5f);
}

TEST_F(FontLayout, AlignmentPlacesTheBlockInTheBox) {
  struct Case {
    hv::TextAnchor anchor;
    float x, y;  // where the ink's centre should be, as fractions of the box
  };
  const hv::Rect box{{100.0f, 50.0f}, {800.0f, 400.0f}};
  for (const Case& c : {Case{hv::TextAnchor::upper_left, 0.0f, 1.0f}, Case{hv::TextAnchor::middle_center, 0.5f, 0.5f},
                        Case{hv::TextAnchor::lower_right, 1.0f, 0.0f}, Case{hv::TextAnchor::middle_right, 1.0f, 0.5f},
                        Case{hv::TextAnchor::upper_center, 0.5f, 1.0f}}) {
    SCOPED_TRACE(static_cast<int>(c.anchor));
    std::vector<hv::GlyphQuad> quads;
    font->layout("Level Clear", 40.0f, box, c.anchor, quads);
    const Bounds b = bounds(quads);
    const hv::Vec2 ink_center = (b.min + b.max) * 0.5f, ink_size = b.max - b.min;
    // The ink touches the edge it is anchored to, so its centre lies half its own size inside. For
    // x = 1 that is 100 + 800 less half the ink's width; for x = 0.5 the ink term vanishes and the
    // centre is 500.
    const hv::Vec2 expected = box.min + box.size * hv::Vec2(c.x, c.y) + ink_size * hv::Vec2(0.5f - c.x, 0.5f - c.y);
    EXPECT_NEAR(ink_center.x, expected.x, 6.0f);
    EXPECT_NEAR(ink_center.y, expected.y, 14.0f);
  }
}

TEST_F(FontLayout, UnknownCharactersAndBrokenBytesDrawAsQuestionMarks) {
  std::vector<hv::GlyphQuad> unknown, question;
  const hv::Rect box{{0, 0}, {500, 100}};
  // The three bytes after "a" form one UTF-8 character and 0xFF can never occur in UTF-8, so each
  // yields a single question mark and both strings give four quads.
  font->layout("a\xE4\xB8\xADz\xFF", 24.0f, box, hv::TextAnchor::upper_left, unknown);  // a, a CJK letter, z, a stray byte
  font->layout("a?z?", 24.0f, box, hv::TextAnchor::upper_left, question);
  ASSERT_EQ(unknown.size(), question.size());
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    // Equal atlas corners show that the same glyph was picked, not merely one of the same width.
    EXPECT_EQ(unknown[i].uv_min, question[i].uv_min);
    EXPECT_NEAR(unknown[i].min.x, question[i].min.x, 1e-3f);
  }
}

TEST(FontLoad, AMissingFileNamesItself) {
  hv::Result<std::unique_ptr<hv::Font>> loaded = hv::Font::load("/nonexistent/font.ttf");
  EXPECT_FALSE(loaded.ok());
  EXPECT_NE(loaded.text().find("/nonexistent/font.ttf"), std::string::npos) << loaded.text();
}

}  // namespace
