// Generated textures, sprites and models: well formed, tileable, shaped as named.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/models.hpp"
#include "engine/render/textures.hpp"

namespace {

int channel(const hv::TextureData& t, int x, int y, int c) { return t.rgba[static_cast<std::size_t>((y * t.width + x) * 4 + c)]; }

int column_step(const hv::TextureData& t, int a, int b) {
  int sum = 0;
  for (int y = 0; y < t.height; ++y)
    for (int c = 0; c < 3; ++c) sum += std::abs(channel(t, a, y, c) - channel(t, b, y, c));
  return sum;
}
int row_step(const hv::TextureData& t, int a, int b) {
  int sum = 0;
  for (int x = 0; x < t.width; ++x)
    for (int c = 0; c < 3; ++c) sum += std::abs(channel(t, x, a, c) - channel(t, x, b, c));
  return sum;
}

// Tiling: across the seam (last column to first) the picture changes no more than between some
// two neighbouring columns inside it; likewise for rows.
TEST(GeneratedTextures, TileWithoutASeam) {
  for (std::string_view name : hv::generated_texture_names()) {
    SCOPED_TRACE(std::string(name));
    const hv::TextureData* t = hv::generated_texture(name);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rgba.size(), static_cast<std::size_t>(t->width * t->height * 4));
    int worst_column = 0, worst_row = 0;
    for (int i = 0; i + 1 < t->width; ++i) worst_column = std::max(worst_column, column_step(*t, i, i + 1));
    for (int i = 0; i + 1 < t->height; ++i) worst_row = std::max(worst_row, row_step(*t, i, i + 1));
    EXPECT_LE(column_step(*t, t->width - 1, 0), worst_column);
    EXPECT_LE(row_step(*t, t->height - 1, 0), worst_row);
  }
}

TEST(GeneratedTextures, UnknownNamesGiveNothingAndNamesGiveTheSameTexture) {
  EXPECT_EQ(hv::generated_texture("marble"), nullptr);
  EXPECT_EQ(hv::generated_texture("grass"), hv::generated_texture("grass"));
}

// Fur is light so that a skin's colour shows: it must not darken a material much.
TEST(GeneratedTextures, FurIsLightEnoughToTint) {
  const hv::TextureData* fur = hv::generated_texture("fur");
  ASSERT_NE(fur, nullptr);
  long sum = 0;
  for (std::size_t i = 0; i < fur->rgba.size(); i += 4) sum += fur->rgba[i];
  EXPECT_GT(sum / static_cast<long>(fur->rgba.size() / 4), 200);
}

struct SpriteCase {
  const char* name;
  float x, y;
  bool opaque;
};

TEST(BuiltInSprites, CoverTheirShapes) {
  const SpriteCase cases[] = {
      {"circle", 0.5f, 0.5f, true},  {"circle", 0.02f, 0.02f, false}, {"circle", 0.98f, 0.5f, true},
      {"ring", 0.5f, 0.5f, false},   {"ring", 0.06f, 0.5f, true},     {"square", 0.01f, 0.99f, true},
      {"rounded", 0.5f, 0.02f, true}, {"rounded", 0.01f, 0.01f, false}, {"triangle", 0.5f, 0.9f, true},
      {"triangle", 0.05f, 0.9f, false}, {"arrow", 0.5f, 0.9f, true},   {"arrow", 0.5f, 0.05f, false},
      {"diamond", 0.5f, 0.5f, true}, {"diamond", 0.05f, 0.05f, false}, {"star", 0.5f, 0.5f, true},
      {"star", 0.05f, 0.05f, false}, {"heart", 0.5f, 0.45f, true},   {"heart", 0.5f, 0.98f, false},
      {"cross", 0.5f, 0.05f, true},  {"cross", 0.1f, 0.1f, false},   {"house", 0.5f, 0.3f, true},
      {"house", 0.03f, 0.3f, false}, {"crown", 0.5f, 0.3f, true},    {"crown", 0.5f, 0.97f, false},
      {"knob", 0.5f, 0.5f, true},
      // The padlock: body, keyhole, shackle, and the hole under the shackle.
      {"lock", 0.25f, 0.2f, true},   {"lock", 0.5f, 0.33f, false},   {"lock", 0.5f, 0.87f, true},
      {"lock", 0.5f, 0.7f, false},
  };
  for (const SpriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
    const hv::TextureData* s = hv::builtin_sprite(c.name);
    ASSERT_NE(s, nullptr);
    const int alpha = channel(*s, static_cast<int>(c.x * static_cast<float>(s->width)), static_cast<int>(c.y * static_cast<float>(s->height)), 3);
    if (c.opaque) EXPECT_GT(alpha, 200);
    else EXPECT_LT(alpha, 50);
  }
  for (std::string_view name : hv::builtin_sprite_names()) EXPECT_NE(hv::builtin_sprite(name), nullptr) << name;
  EXPECT_EQ(hv::builtin_sprite("unicorn"), nullptr);
}

// Every triangle faces the way its vertex normals point (the renderer culls by that winding),
// and the arrays agree in length.
TEST(BuiltInModels, AreWellFormedAndWindOutwards) {
  for (std::string_view name : hv::builtin_model_names()) {
    SCOPED_TRACE(std::string(name));
    const hv::ModelData* m = hv::builtin_model(name);
    ASSERT_NE(m, nullptr);
    const hv::MeshData& mesh = m->mesh;
    ASSERT_GT(mesh.triangle_count(), 0u);
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    ASSERT_EQ(mesh.uvs.size(), mesh.positions.size());
    ASSERT_EQ(m->colors.size(), mesh.positions.size());
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    int inward = 0;
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
      const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
      ASSERT_LT(std::max({a, b, c}), mesh.positions.size());
      const hv::Vec3 n = glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
      if (glm::dot(n, mesh.normals[a] + mesh.normals[b] + mesh.normals[c]) < 0.0f) ++inward;
    }
    EXPECT_EQ(inward, 0);
    for (const hv::Vec3& n : mesh.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f);
    // It stands on the ground: nothing hangs far below y = 0, and something is near it.
    float lowest = 1e9f;
    for (const hv::Vec3& p : mesh.positions) lowest = std::min(lowest, p.y);
    EXPECT_GT(lowest, -0.5f);
    EXPECT_LT(lowest, 0.1f);
  }
  EXPECT_EQ(hv::builtin_model("dragon"), nullptr);
}

// A creature's body is white so its material recolours it; its eyes keep their own colour.
TEST(BuiltInModels, TheRabbitTakesItsSkinFromTheMaterial) {
  const hv::ModelData* rabbit = hv::builtin_model("rabbit");
  ASSERT_NE(rabbit, nullptr);
  std::size_t white = 0, dark = 0;
  for (const hv::Vec4& c : rabbit->colors) {
    if (c == hv::Vec4(1.0f)) ++white;
    if (c.x < 0.1f) ++dark;
  }
  EXPECT_GT(white, rabbit->colors.size() / 2);
  EXPECT_GT(dark, 0u);
}

}  // namespace
