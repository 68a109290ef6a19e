/*
 * Computes textures and sprites in code instead of loading pictures. A texture is a Shader that
 * gives a colour at (u, v), mostly from noise that wraps at the edges; a sprite is a Shape that
 * answers inside or outside, sampled several times per pixel to get a soft alpha edge.
 * generated_texture and builtin_sprite find a name in a static table and bake that entry on its
 * first request, guarded by its once_flag. The pointers they return lead into the tables, so
 * callers do not own them.
 */
#include "engine/render/textures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "engine/core/math.hpp"

namespace hv {
namespace {

// ---- Tileable noise ----

std::uint32_t hash(int x, int y, std::uint32_t seed) {
  // Unsigned arithmetic wraps on overflow, so large products are well defined. The result depends
  // on x, y and seed alone, which makes each bake repeatable.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  // The shifts bring high bits down into the low 16, the part that lattice keeps.
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The random value at a cell corner, with the corner wrapped into 0..period - 1. The second modulo
// is for negative input, since % keeps the sign: with period 4, x = -1 gives -1, then 3. Corner 4
// becomes 0, so the right edge meets the left. Periods must be above 0.
float lattice(int x, int y, int period_x, int period_y, std::uint32_t seed) {
  x = ((x % period_x) + period_x) % period_x;
  y = ((y % period_y) + period_y) % period_y;
  return static_cast<float>(hash(x, y, seed) & 0xffffu) / 65535.0f;
}

float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in 0..1 over the unit square, with whole numbers of cells across each axis so it
// wraps at the edges; unequal periods stretch it (grain, streaks).
float noise(float u, float v, int period_x, int period_y, std::uint32_t seed) {
  // With period_x 4, u = 0.3 gives x = 1.2: cell 1 with fraction 0.2, which smooth turns into
  // 0.104.
  const float x = u * static_cast<float>(period_x), y = v * static_cast<float>(period_y);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = smooth(x - static_cast<float>(x0)), fy = smooth(y - static_cast<float>(y0));
  const float a = lattice(x0, y0, period_x, period_y, seed), b = lattice(x0 + 1, y0, period_x, period_y, seed);
  const float c = lattice(x0, y0 + 1, period_x, period_y, seed), d = lattice(x0 + 1, y0 + 1, period_x, period_y, seed);
  // Blends a to b and c to d along x, then between those two results along y.
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Here the fourth argument is the seed, while in the five-argument form it is period_y: noise(u,
// v, 128, 13) has period 128 and seed 13.
float noise(float u, float v, int period, std::uint32_t seed) { return noise(u, v, period, period, seed); }

// Adds octaves of noise, each with half the weight, twice the periods and its own seed. Doubling
// whole periods keeps each octave tileable. Dividing by the total weight brings the sum back to
// 0..1: three octaves weigh 0.5 + 0.25 + 0.125 = 0.875. octaves must be at least 1, or this
// divides zero by zero.
float fbm(float u, float v, int period_x, int period_y, int octaves, std::uint32_t seed) {
  float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += noise(u, v, period_x, period_y, seed + static_cast<std::uint32_t>(i) * 17u) * amplitude;
    total += amplitude;
    amplitude *= 0.5f;
    period_x *= 2;
    period_y *= 2;
  }
  return sum / total;
}

// With five arguments the third and fourth are period and octaves: fbm(u, v, 8, 4, 31) has period
// 8 on both axes and 4 octaves.
float fbm(float u, float v, int period, int octaves, std::uint32_t seed) { return fbm(u, v, period, period, octaves, seed); }

Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

using Shader = Vec3 (*)(float u, float v);

// Samples at pixel centres, so u and v stay strictly between 0 and 1; the shaders' casts and fmod
// calls count on values that are not negative. The clamp must come before the conversion to bytes:
// snow's blue can reach 1.01, which would round to 258 and wrap to 2.
TextureData bake(int size, Shader shader) {
  TextureData t;
  t.width = t.height = size;
  t.rgba.resize(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Vec3 c = glm::clamp(shader((static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                                       (static_cast<float>(y) + 0.5f) / static_cast<float>(size)),
                                Vec3(0.0f), Vec3(1.0f));
      std::uint8_t* p = &t.rgba[static_cast<std::size_t>((y * size + x) * 4)];
      p[0] = static_cast<std::uint8_t>(std::lround(c.x * 255.0f));
      p[1] = static_cast<std::uint8_t>(std::lround(c.y * 255.0f));
      p[2] = static_cast<std::uint8_t>(std::lround(c.z * 255.0f));
      p[3] = 255;
    }
  }
  return t;
}

// ---- Textures ----

Vec3 checker(float u, float v) {
  // Eight squares a side, coloured by the parity of column plus row: u = 0.3, v = 0.1 gives 2 + 0,
  // even, so light. The even count keeps the pattern alternating across the tiled edge.
  const bool odd = ((static_cast<int>(u * 8.0f) + static_cast<int>(v * 8.0f)) & 1) != 0;
  return odd ? Vec3(0.55f) : Vec3(0.9f);
}

Vec3 grass(float u, float v) {
  const float base = fbm(u, v, 4, 4, 11);
  // Periods of 64 and 16 make cells four times as long along v as along u. The mix stays in 0..1,
  // so the factor below runs from 0.82 to 1.12.
  const float blades = noise(u, v, 64, 16, 12) * 0.6f + noise(u, v, 128, 13) * 0.4f;
  Vec3 c = mix(Vec3(0.32f, 0.55f, 0.20f), Vec3(0.50f, 0.72f, 0.28f), base);
  return c * (0.82f + 0.3f * blades);
}

Vec3 dirt(float u, float v) {
  const float n = fbm(u, v, 4, 5, 21);
  // A hard threshold turns the noise into separate patches lightened by 0.12.
  const float pebbles = noise(u, v, 48, 22) > 0.82f ? 0.12f : 0.0f;
  return mix(Vec3(0.42f, 0.31f, 0.21f), Vec3(0.60f, 0.47f, 0.33f), n) + Vec3(pebbles);
}

Vec3 sand(float u, float v) {
  const float n = fbm(u, v, 8, 4, 31);
  const float grain = noise(u, v, 128, 32);
  return mix(Vec3(0.86f, 0.78f, 0.58f), Vec3(0.95f, 0.89f, 0.70f), n) * (0.93f + 0.1f * grain);
}

Vec3 rock(float u, float v) {
  const float n = fbm(u, v, 4, 5, 41);
  // Noise between 0.47 and 0.53 forms thin bands along its middle contour, and these are darkened
  // to 0.7.
  const float cracks = std::abs(noise(u, v, 8, 42) - 0.5f) < 0.03f ? 0.7f : 1.0f;
  return mix(Vec3(0.45f, 0.45f, 0.46f), Vec3(0.72f, 0.71f, 0.69f), n) * cracks;
}

Vec3 bark(float u, float v) {
  // Long grain up the trunk: noise stretched along v.
  const float grain = fbm(u, v, 16, 2, 3, 51);
  // Twelve whole waves across u, pushed sideways by noise that wraps, so the ridges still meet at
  // the edges. A fractional count would leave a seam.
  const float ridges = 0.5f + 0.5f * std::sin((u + 0.15f * noise(u, v, 4, 52)) * 6.2831853f * 12.0f);
  return mix(Vec3(0.28f, 0.19f, 0.12f), Vec3(0.50f, 0.37f, 0.25f), grain * 0.6f + ridges * 0.4f);
}

Vec3 wood(float u, float v) {
  const float plank = std::floor(u * 4.0f);
  // Each of the four planks gets its own seed, 61 to 64, so the grain breaks at the joints, where
  // the first 4% of a plank is darkened.
  const float grain = noise(u, v, 64, 4, 61 + static_cast<std::uint32_t>(plank));
  const float edge = std::fmod(u * 4.0f, 1.0f) < 0.04f ? 0.6f : 1.0f;
  return mix(Vec3(0.55f, 0.38f, 0.22f), Vec3(0.74f, 0.55f, 0.34f), grain) * edge;
}

Vec3 leaves(float u, float v) {
  const float n = fbm(u, v, 8, 4, 71);
  const float blotch = noise(u, v, 16, 72);
  return mix(Vec3(0.16f, 0.38f, 0.14f), Vec3(0.35f, 0.60f, 0.22f), n) * (blotch > 0.7f ? 1.15f : 1.0f);
}

// Fur is near white so a skin's colour shows through; fine streaks give it a direction.
Vec3 fur(float u, float v) {
  const float streak = noise(u, v, 64, 16, 81);
  const float soft = fbm(u, v, 8, 3, 82);
  // One grey for all three channels, between 0.81 and 0.99.
  return Vec3(0.84f + 0.12f * streak + 0.06f * (soft - 0.5f));
}

Vec3 fur_spotted(float u, float v) {
  const float spots = fbm(u, v, 4, 3, 91);
  const float dark = spots > 0.58f ? 0.55f : 1.0f;
  // Darkens the finished fur, so its streaks run on through the spots.
  return fur(u, v) * dark;
}

Vec3 water(float u, float v) {
  // Eight whole waves along v, bent by noise that wraps, so the result tiles on both axes.
  const float waves = 0.5f + 0.5f * std::sin((v + 0.2f * fbm(u, v, 4, 3, 101)) * 6.2831853f * 8.0f);
  return mix(Vec3(0.18f, 0.42f, 0.62f), Vec3(0.35f, 0.62f, 0.80f), waves * 0.5f + fbm(u, v, 8, 3, 102) * 0.5f);
}

Vec3 snow(float u, float v) { return Vec3(0.90f, 0.93f, 0.97f) + Vec3(0.08f * (fbm(u, v, 8, 3, 111) - 0.5f)); }

Vec3 brick(float u, float v) {
  const float rows = 8.0f;
  const float row = std::floor(v * rows);
  // Four bricks a row, with odd rows moved by half a brick. There u = 0.9 gives 3.6 + 0.5 = 4.1,
  // and fmod keeps 0.1; the brick cut off at the right edge carries on at the left.
  const float shifted = u * 4.0f + (static_cast<int>(row) % 2 == 0 ? 0.0f : 0.5f);
  const bool mortar = std::fmod(v * rows, 1.0f) < 0.1f || std::fmod(shifted, 1.0f) < 0.05f;
  if (mortar) return Vec3(0.78f, 0.76f, 0.72f);
  // The row number changes the seed, so the tint breaks from one course to the next.
  const float n = noise(u, v, 32, 121 + static_cast<std::uint32_t>(row));
  return mix(Vec3(0.55f, 0.22f, 0.16f), Vec3(0.70f, 0.32f, 0.22f), n);
}

// ---- Sprites: coverage of a shape in the unit square (x right, y up, both 0..1) ----

using Shape = bool (*)(float x, float y);

// Counts the edges that a ray from the point towards +x crosses; an odd count means inside. j
// trails i and starts at the last point, so the closing edge is included. Concave outlines such as
// arrow work, in either winding, and an empty list gives false.
bool in_polygon(float x, float y, std::span<const Vec2> points) {
  bool inside = false;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const Vec2 a = points[i], b = points[j];
    // Comparing the two ends this way counts a shared corner once and skips level edges, so b.y -
    // a.y is not zero in the division.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

float radial(float x, float y) { return std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f)); }

bool circle(float x, float y) { return radial(x, y) <= 0.5f; }
bool ring(float x, float y) { return radial(x, y) <= 0.5f && radial(x, y) >= 0.38f; }
bool square(float, float) { return true; }
bool rounded(float x, float y) {
  const float r = 0.2f;
  // Distance beyond an inner square of half side 0.3, zero inside it, which leaves straight sides
  // and corners of radius 0.2. At (0.95, 0.95) both are 0.15, and 0.045 > 0.04 puts the point
  // outside.
  const float dx = std::max(std::abs(x - 0.5f) - (0.5f - r), 0.0f), dy = std::max(std::abs(y - 0.5f) - (0.5f - r), 0.0f);
  return dx * dx + dy * dy <= r * r;
}
bool triangle(float x, float y) {
  static constexpr std::array<Vec2, 3> points{Vec2(0.0f, 0.0f), Vec2(0.5f, 1.0f), Vec2(1.0f, 0.0f)};
  return in_polygon(x, y, points);
}
bool arrow(float x, float y) {
  // Points up (the heading of a map's player arrow).
  static constexpr std::array<Vec2, 4> points{Vec2(0.5f, 1.0f), Vec2(0.9f, 0.0f), Vec2(0.5f, 0.25f), Vec2(0.1f, 0.0f)};
  return in_polygon(x, y, points);
}
bool diamond(float x, float y) { return std::abs(x - 0.5f) + std::abs(y - 0.5f) <= 0.5f; }
bool star(float x, float y) {
  static const std::array<Vec2, 10> points = [] {
    std::array<Vec2, 10> p{};
    // Tips at radius 0.5 and notches at 0.2 alternate every 36 degrees, starting straight up: i =
    // 0 lands at (0.5, 0.97).
    for (int i = 0; i < 10; ++i) {
      const float a = 1.5707963f + static_cast<float>(i) * 0.62831853f;
      const float r = (i % 2 == 0) ? 0.5f : 0.2f;
      p[static_cast<std::size_t>(i)] = Vec2(0.5f + r * std::cos(a), 0.47f + r * std::sin(a));
    }
    return p;
  }();
  return in_polygon(x, y, points);
}
bool heart(float x, float y) {
  // The classic implicit heart, (X² + Y² − 1)³ − X²Y³ <= 0, fitted into the square.
  const float X = (x - 0.5f) * 2.6f, Y = (y - 0.45f) * 2.6f;
  const float a = X * X + Y * Y - 1.0f;
  return a * a * a - X * X * Y * Y * Y <= 0.0f;
}
bool cross(float x, float y) { return std::abs(x - 0.5f) <= 0.14f || std::abs(y - 0.5f) <= 0.14f; }
bool house(float x, float y) {
  static constexpr std::array<Vec2, 7> points{Vec2(0.5f, 1.0f), Vec2(1.0f, 0.55f), Vec2(0.85f, 0.55f), Vec2(0.85f, 0.0f),
                                              Vec2(0.15f, 0.0f), Vec2(0.15f, 0.55f), Vec2(0.0f, 0.55f)};
  return in_polygon(x, y, points);
}
bool crown(float x, float y) {
  static constexpr std::array<Vec2, 7> points{Vec2(0.05f, 0.15f), Vec2(0.95f, 0.15f), Vec2(1.0f, 0.85f), Vec2(0.72f, 0.5f),
                                              Vec2(0.5f, 0.9f),   Vec2(0.28f, 0.5f),  Vec2(0.0f, 0.85f)};
  return in_polygon(x, y, points);
}
// The same outline as circle; the table entry differs by asking for shading.
bool knob(float x, float y) { return radial(x, y) <= 0.5f; }
bool lock(float x, float y) {
  // A padlock: a rounded body with a keyhole, and a shackle arching over it.
  const float dx = std::max(std::abs(x - 0.5f) - 0.30f, 0.0f), dy = std::max(std::abs(y - 0.29f) - 0.21f, 0.0f);
  const bool body = dx * dx + dy * dy <= 0.08f * 0.08f;
  const float kx = x - 0.5f, ky = y - 0.33f;
  const bool keyhole = kx * kx + ky * ky <= 0.07f * 0.07f || (std::abs(kx) <= 0.03f && ky <= 0.0f && ky >= -0.16f);
  // The body is settled before the shackle, so the keyhole stays open. The legs start at y = 0.5,
  // below the body's top at 0.58, so no gap shows between them.
  if (body) return !keyhole;
  const float sr = std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.62f) * (y - 0.62f));
  const bool arch = y >= 0.62f && sr <= 0.30f && sr >= 0.19f;
  const bool legs = y >= 0.5f && y < 0.62f && std::abs(x - 0.5f) >= 0.19f && std::abs(x - 0.5f) <= 0.30f;
  return arch || legs;
}

// Row 0 holds y = 0, the bottom of the shape, unlike the rows of Pixels, which start at the top.
TextureData bake_sprite(Shape shape, bool shaded) {
  // 4 × 4 samples per pixel give smooth edges when the sprite is drawn large.
  constexpr int size = 128, ss = 4;
  TextureData t;
  t.width = t.height = size;
  t.rgba.resize(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int hits = 0;
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx)
          if (shape((static_cast<float>(x * ss + sx) + 0.5f) / (size * ss), (static_cast<float>(y * ss + sy) + 0.5f) / (size * ss)))
            ++hits;
      std::uint8_t* p = &t.rgba[static_cast<std::size_t>((y * size + x) * 4)];
      float shade = 1.0f;
      // The brightest point is at (0.38, 0.62), up and left of the centre; brightness falls with
      // distance from it, to 0.75 at the lowest.
      if (shaded) shade = 1.0f - 0.25f * clamp01(radial((x + 0.5f) / size + 0.12f, (y + 0.5f) / size - 0.12f) * 1.6f);
      const auto lum = static_cast<std::uint8_t>(std::lround(255.0f * shade));
      // Colour does not depend on coverage, so filtering at the shape's edge mixes in no black
      // from the empty pixels.
      p[0] = p[1] = p[2] = lum;
      // Coverage as alpha, rounded down: 8 hits of 16 give 127, and 16 give exactly 255.
      p[3] = static_cast<std::uint8_t>(hits * 255 / (ss * ss));
    }
  }
  return t;
}

struct TextureEntry {
  std::string_view name;
  Shader shader;
  int size;
  std::once_flag once;
  TextureData data;
};

struct SpriteEntry {
  std::string_view name;
  Shape shape;
  bool shaded;
  std::once_flag once;
  TextureData data;
};

// std::once_flag can be neither copied nor moved, so the entries are built in place and handed out
// by reference. Keep the array length in step with the list: too few entries still compile and
// leave one with an empty name and a null shader.
std::array<TextureEntry, 13>& textures() {
  static std::array<TextureEntry, 13> table{{
      {"checker", checker, 128, {}, {}},
      {"grass", grass, 256, {}, {}},
      {"dirt", dirt, 256, {}, {}},
      {"sand", sand, 256, {}, {}},
      {"rock", rock, 256, {}, {}},
      {"bark", bark, 256, {}, {}},
      {"wood", wood, 256, {}, {}},
      {"leaves", leaves, 256, {}, {}},
      {"fur", fur, 256, {}, {}},
      {"fur_spotted", fur_spotted, 256, {}, {}},
      {"water", water, 256, {}, {}},
      {"snow", snow, 128, {}, {}},
      {"brick", brick, 256, {}, {}},
  }};
  return table;
}

std::array<SpriteEntry, 14>& sprites() {
  static std::array<SpriteEntry, 14> table{{
      {"circle", circle, false, {}, {}},
      {"ring", ring, false, {}, {}},
      {"rounded", rounded, false, {}, {}},
      {"square", square, false, {}, {}},
      {"triangle", triangle, false, {}, {}},
      {"arrow", arrow, false, {}, {}},
      {"diamond", diamond, false, {}, {}},
      {"star", star, false, {}, {}},
      {"heart", heart, false, {}, {}},
      {"cross", cross, false, {}, {}},
      {"house", house, false, {}, {}},
      {"crown", crown, false, {}, {}},
      {"knob", knob, true, {}, {}},
      {"lock", lock, false, {}, {}},
  }};
  return table;
}

template <class Table>
std::span<const std::string_view> names_of(Table& table) {
  // This static exists once per Table type, not per table. The two tables have different types and
  // so get separate lists; a second table of the same type would be given the first one's names.
  static const auto names = [&table] {
    std::array<std::string_view, std::tuple_size_v<std::remove_reference_t<Table>>> out{};
    for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i].name;
    return out;
  }();
  return names;
}

}  // namespace

const TextureData* generated_texture(std::string_view name) {
  for (TextureEntry& e : textures()) {
    if (e.name != name) continue;
    // Threads asking for the same entry at once wait here until the single bake is done. data is
    // not written again afterwards, so readers need no lock.
    std::call_once(e.once, [&e] { e.data = bake(e.size, e.shader); });
    return &e.data;
  }
  return nullptr;
}

std::span<const std::string_view> generated_texture_names() { return names_of(textures()); }

const TextureData* builtin_sprite(std::string_view name) {
  // Works as generated_texture does: an unknown name gives null and bakes nothing.
  for (SpriteEntry& e : sprites()) {
    if (e.name != name) continue;
    std::call_once(e.once, [&e] { e.data = bake_sprite(e.shape, e.shaded); });
    return &e.data;
  }
  return nullptr;
}

std::span<const std::string_view> builtin_sprite_names() { return names_of(sprites()); }

}  // namespace hv
