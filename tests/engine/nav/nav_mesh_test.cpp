/*
 * Builds meshes from the small ground-with-box world and checks them from three sides: the answers
 * to path, nearest-point and ray queries, the messages that refuse bad input, and the baked byte
 * form. The baked tests take the bytes of a good mesh, damage a copy and hand it back to the
 * loader. Because a checksum guards the tile bytes, damage meant for the deeper tile checks must
 * be followed by fix_checksum, or the load stops at the checksum.
 */
#include "engine/nav/nav_mesh.hpp"

#include <cstring>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "nav_fixture.hpp"

namespace hv {
namespace {

using test::build_or_fail;
using test::ground_with_box;
using test::inside_box;

TEST(NavMeshBuild, PathGoesRoundTheObstacleAndNeverThroughIt) {
  auto mesh = build_or_fail(ground_with_box());
  ASSERT_TRUE(mesh);
  std::vector<Vec3> corners;
  ASSERT_EQ(mesh->find_path({-6, 0, 0}, {6, 0, 0}, corners), NavPathStatus::complete);
  ASSERT_GE(corners.size(), 3u);  // it has to bend
  EXPECT_NEAR(corners.front().x, -6.0f, 0.01f);
  EXPECT_NEAR(corners.back().x, 6.0f, 0.01f);
  // Checking the corners alone would miss a segment that cuts across the box, so each segment is
  // sampled in steps of a fiftieth of its length.
  for (std::size_t i = 0; i + 1 < corners.size(); ++i)
    for (float t = 0.0f; t <= 1.0f; t += 0.02f) {
      const Vec3 p = glm::mix(corners[i], corners[i + 1], t);
      // The margin widens the box to 2.3 on each side, so a path that merely scrapes the wall
      // fails too.
      EXPECT_FALSE(inside_box(p, 0.3f)) << "segment " << i << " enters the box at " << p.x << ", " << p.z;
      EXPECT_NEAR(p.y, 0.0f, 0.3f);
    }
}

TEST(NavMeshBuild, FillsSolidsSoNoFloorIsLeftInsideThem) {
  auto mesh = build_or_fail(ground_with_box());
  ASSERT_TRUE(mesh);
  Vec3 out;
  // Without the fill, the ground under the box would be an island of mesh two units high.
  EXPECT_FALSE(mesh->nearest_point({0, 0.1f, 0}, {0.5f, 0.5f, 0.5f}, out));
  // The query point floats 0.7 above the ground. The result must drop to the surface while x and z
  // stay where they were.
  ASSERT_TRUE(mesh->nearest_point({-8, 0.7f, 3}, out));
  EXPECT_NEAR(out.x, -8.0f, 1e-3f);
  EXPECT_NEAR(out.y, 0.0f, 0.25f);
  EXPECT_NEAR(out.z, 3.0f, 1e-3f);
}

TEST(NavMeshBuild, KeepsTheAgentRadiusFromWallsAndTheWorldEdge) {
  auto mesh = build_or_fail(ground_with_box());
  ASSERT_TRUE(mesh);
  Vec3 out;
  // The point is 0.1 outside the wall at x = -2, too close for the agent's centre, so the nearest
  // mesh must lie at least 0.4 from the wall. The second query does the same 0.1 inside the world
  // edge at x = 20.
  ASSERT_TRUE(mesh->nearest_point({-2.1f, 0, 0}, out));
  EXPECT_LE(out.x, -2.4f);
  ASSERT_TRUE(mesh->nearest_point({19.9f, 0, 5}, out));
  EXPECT_LE(out.x, 19.6f);
}

TEST(NavMeshBuild, RaycastStopsAtTheObstacleAndPassesBesideIt) {
  auto mesh = build_or_fail(ground_with_box());
  ASSERT_TRUE(mesh);
  NavRaycastHit hit;
  ASSERT_TRUE(mesh->raycast({-6, 0, 0}, {6, 0, 0}, hit));
  // The agent radius from the wall, give or take a cell.
  EXPECT_NEAR(hit.position.x, -2.6f, 0.35f);
  // The ray runs along +x from x = -6, so the distance is the hit's x plus 6: a stop at -2.6 gives
  // 3.4.
  EXPECT_NEAR(hit.distance, 6.0f + hit.position.x, 1e-3f);
  // The normal points back against the ray, out of the wall.
  EXPECT_LT(hit.normal.x, -0.9f);
  EXPECT_FALSE(mesh->raycast({-6, 0, 5}, {6, 0, 5}, hit));
  // A ray that hits nothing still fills in the position, with its own end point.
  EXPECT_NEAR(hit.position.x, 6.0f, 1e-3f);
}

TEST(NavMeshBuild, TiledMeshFindsTheSamePathsAsOneTile) {
  NavMeshSettings tiled;
  tiled.tile_size = 32;
  auto one = build_or_fail(ground_with_box());
  auto many = build_or_fail(ground_with_box(), tiled);
  ASSERT_TRUE(one && many);
  EXPECT_EQ(one->tile_count(), 1);
  EXPECT_GT(many->tile_count(), 4);
  const Vec3 ends[][2] = {{{-15, 0, -15}, {15, 0, 15}}, {{-6, 0, 0}, {6, 0, 0}}, {{0, 0, -10}, {0, 0, 10}}};
  for (const auto& e : ends) {
    std::vector<Vec3> a, b;
    ASSERT_EQ(one->find_path(e[0], e[1], a), NavPathStatus::complete);
    ASSERT_EQ(many->find_path(e[0], e[1], b), NavPathStatus::complete);
    auto length = [](const std::vector<Vec3>& c) {
      float sum = 0;
      for (std::size_t i = 1; i < c.size(); ++i) sum += glm::length(c[i] - c[i - 1]);
      return sum;
    };
    // Only the lengths have to agree, within 0.3, so the two meshes may place their corners
    // differently.
    EXPECT_NEAR(length(a), length(b), 0.3f);
  }
}

TEST(NavMeshBuild, UnreachableTargetGivesAPartialPathToTheNearestPoint) {
  NavGeometry g = ground_with_box();
  // The island covers x from 25 to 35 and the ground ends at x = 20, so a gap of 5 separates them.
  g.add_box({30, -0.5f, 0}, {5, 0.5f, 5});  // an island beyond a gap
  auto mesh = build_or_fail(g);
  ASSERT_TRUE(mesh);
  std::vector<Vec3> corners;
  // The target has mesh under it but no connection to the start, so the path ends at the ground's
  // edge, pulled in by the agent radius. The later target at z = 100 is 80 past the edge with no
  // mesh near it, which gives no path at all.
  EXPECT_EQ(mesh->find_path({0, 0, 10}, {30, 0, 0}, corners), NavPathStatus::partial);
  ASSERT_FALSE(corners.empty());
  EXPECT_NEAR(corners.back().x, 19.5f, 0.35f);
  EXPECT_EQ(mesh->find_path({0, 0, 10}, {0, 0, 100}, corners), NavPathStatus::none);
}

TEST(NavMeshBuild, RefusesBadSettingsAndGeometryWithAMessage) {
  struct Case {
    const char* what;
    NavMeshSettings settings;
    const char* message;
  };
  // Changes one field of otherwise default settings, so a refusal can only come from that field.
  auto with = [](auto change) {
    NavMeshSettings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"zero radius", with([](NavMeshSettings& s) { s.agent_radius = 0; }), "agent_radius"},
      {"tiny cells", with([](NavMeshSettings& s) { s.cell_size = 0.001f; }), "cell_size"},
      {"short agent", with([](NavMeshSettings& s) { s.agent_height = 0.3f; }), "agent_height"},
      {"vertical slope", with([](NavMeshSettings& s) { s.max_slope = 90; }), "max_slope"},
      {"odd tiles", with([](NavMeshSettings& s) { s.tile_size = 5; }), "tile_size"},
      {"NaN", with([](NavMeshSettings& s) { s.max_climb = std::nanf(""); }), "finite"},
  };
  for (const Case& c : cases) {
    NavMeshResult r = NavMesh::build(ground_with_box(), c.settings);
    EXPECT_FALSE(r) << c.what;
    EXPECT_NE(r.text().find(c.message), std::string::npos) << c.what << ": " << r.text();
  }

  NavGeometry empty;
  EXPECT_NE(NavMesh::build(empty, {}).text().find("no geometry"), std::string::npos);
  NavGeometry bad = ground_with_box();
  // Three indices go in together, so the list still consists of whole triangles and the range of
  // 999 is what gets refused.
  bad.indices.push_back(999);
  bad.indices.push_back(0);
  bad.indices.push_back(1);
  EXPECT_NE(NavMesh::build(bad, {}).text().find("out of range"), std::string::npos);
  NavMeshSettings one_tile;
  // A ground 200 wide at this cell size needs 4000 cells a side, too many for one tile, and the
  // message has to point to the setting that splits it.
  one_tile.cell_size = 0.05f;
  NavGeometry huge;
  huge.add_box({0, -0.5f, 0}, {100, 0.5f, 100});
  EXPECT_NE(NavMesh::build(huge, one_tile).text().find("tile_size"), std::string::npos);
}

TEST(NavGeometryHash, IgnoresFloatNoiseAndVertexSharingButNotMovesOrSolidity) {
  const NavGeometry base = ground_with_box();
  NavGeometry noisy = base;
  for (Vec3& v : noisy.vertices) v += Vec3{1e-4f, -1e-4f, 1e-4f};
  NavGeometry unshared;
  // Gives every triangle its own three vertices at the same positions, so the indices and vertex
  // count change but the shape does not.
  for (std::size_t i = 0; i < base.indices.size(); i += 3)
    unshared.add_triangle(base.vertices[static_cast<std::size_t>(base.indices[i])],
                          base.vertices[static_cast<std::size_t>(base.indices[i + 1])],
                          base.vertices[static_cast<std::size_t>(base.indices[i + 2])]);
  // The triangles are added one by one, so the solids are copied separately. Otherwise this would
  // differ from the base in solidity as well.
  unshared.solids = base.solids;
  const NavGeometry moved = ground_with_box({0.5f, 1.0f, 0.0f});
  NavGeometry hollow = base;
  // Drops the last solid but keeps its triangles, so the hash can tell the two apart only by
  // looking at the solids.
  hollow.solids.pop_back();

  EXPECT_EQ(geometry_hash(noisy), geometry_hash(base));
  EXPECT_EQ(geometry_hash(unshared), geometry_hash(base));
  EXPECT_NE(geometry_hash(moved), geometry_hash(base));
  EXPECT_NE(geometry_hash(hollow), geometry_hash(base));
}

// ---------------------------------------------------------------- baked form

// Where the tile bytes start: the fixed header described in nav_mesh.hpp.
constexpr std::size_t k_header_bytes = 8 + 4 + 32 + 8 + 12 + 8 + 12 + 4 + 8 + 8;

// FNV-1a over n bytes: xor first, then multiply, with the unsigned product wrapping at 64 bits. It
// must give the same sum as the loader, or every edit repaired by fix_checksum would be refused
// for its checksum instead.
std::uint64_t fnv(const std::uint8_t* p, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Recomputes the sum over everything after the 104-byte header and stores it in the header's last
// 8 bytes, at offsets 96 to 103. The buffer must hold at least the whole header, since the
// subtraction is unsigned. Header fields are outside the sum and can be edited without this call.
void fix_checksum(std::vector<std::uint8_t>& bytes) {
  const std::uint64_t sum = fnv(bytes.data() + k_header_bytes, bytes.size() - k_header_bytes);
  std::memcpy(bytes.data() + k_header_bytes - 8, &sum, 8);
}

TEST(NavMeshFile, LoadGivesTheMeshTheBuildGave) {
  NavMeshSettings settings;
  settings.tile_size = 48;
  settings.agent_radius = 0.4f;
  auto built = build_or_fail(ground_with_box(), settings);
  ASSERT_TRUE(built);
  test::TempDir dir;
  const auto file = dir.path() / "level.navmesh";
  std::string error;
  ASSERT_TRUE((error = built->save(file).text()).empty()) << error;

  NavMeshResult loaded = NavMesh::load(file);
  ASSERT_TRUE(loaded) << loaded.text();
  EXPECT_EQ(loaded.value()->to_bytes(), built->to_bytes());
  EXPECT_EQ(loaded.value()->settings(), settings);
  // The file carries the hash of its source geometry, which lets a loaded mesh be compared with a
  // scene without building anything.
  EXPECT_EQ(loaded.value()->geometry_hash(), geometry_hash(ground_with_box()));
  EXPECT_EQ(loaded.value()->polygon_count(), built->polygon_count());
  std::vector<Vec3> a, b;
  built->find_path({-10, 0, -3}, {12, 0, 4}, a);
  loaded.value()->find_path({-10, 0, -3}, {12, 0, 4}, b);
  ASSERT_EQ(a.size(), b.size());
  // Exact equality is fair here because both meshes have identical bytes.
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(NavMeshFile, RefusesDamagedBytesWithAMessageNamingTheSource) {
  auto built = build_or_fail(ground_with_box());
  ASSERT_TRUE(built);
  const std::vector<std::uint8_t> good = built->to_bytes();
  // The cases below use fixed offsets. With over 100 tile bytes, the cut at 50 falls in the header
  // and the flip 40 from the end falls in the tiles.
  ASSERT_GT(good.size(), k_header_bytes + 100);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  auto edited = [&](auto change) {
    std::vector<std::uint8_t> b = good;
    change(b);
    return b;
  };
  // Each case is caught by a different check, so the order of the loader's checks matters. The
  // edits at bytes 0, 8 and 12 lie in the header, outside the checksum, and need no repair.
  const Case cases[] = {
      {"empty", {}, "not a baked navigation mesh"},
      {"magic only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), "truncated"},
      {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 50), "truncated"},
      {"tiles cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "truncated"},
      {"half", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "truncated"},
      {"trailing", edited([](auto& b) { b.push_back(0); }), "trailing"},
      {"magic", edited([](auto& b) { b[0] = 'X'; }), "not a baked navigation mesh"},
      {"version", edited([](auto& b) { b[8] = 9; }), "format version 9"},
      {"settings", edited([](auto& b) { std::memset(b.data() + 12, 0xff, 4); }), "bad settings"},
      {"flipped tile byte", edited([](auto& b) { b[b.size() - 40] ^= 0x5a; }), "checksum"},
      {"bad vertex index", edited([](auto& b) {
         // First polygon's first vertex index, past the tile size field, the header and the vertices.
         const std::size_t tile = k_header_bytes + 4;
         int verts = 0;
         // The vertex count is the eighth int of the tile header, hence offset 28. A vertex is
         // three floats, so with 10 vertices the polygons start 100 + 120 = 220 bytes into the
         // tile.
         std::memcpy(&verts, b.data() + tile + 28, 4);
         // Detour's tile header is 15 ints and 10 floats; then the vertices, then the polygons.
         const std::size_t poly = tile + 100 + static_cast<std::size_t>(verts) * 12;
         // A Detour polygon opens with a 4-byte link, then its 16-bit vertex indices. Both bytes
         // become 0xff, so the first index is 65535.
         b[poly + 4] = 0xff;
         b[poly + 5] = 0xff;
         fix_checksum(b);
       }),
       "vertex index out of range"},
  };
  for (const Case& c : cases) {
    NavMeshResult r = NavMesh::from_bytes(c.bytes, "level.navmesh");
    EXPECT_FALSE(r) << c.what;
    // Finding the prefix from position 0 backwards succeeds only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(r.text().rfind("level.navmesh: ", 0), 0u) << c.what << ": " << r.text();
    EXPECT_NE(r.text().find(c.message), std::string::npos) << c.what << ": " << r.text();
  }

  test::TempDir dir;
  EXPECT_NE(NavMesh::load(dir.path() / "missing.navmesh").text().find("missing.navmesh"), std::string::npos);
}

// Random damage behind a valid checksum reaches the tile checks: each load is refused or gives a
// mesh that answers queries, and none reads out of bounds (run under the sanitizers).
TEST(NavMeshFile, SurvivesRandomDamageInsideTiles) {
  NavMeshSettings settings;
  settings.tile_size = 64;
  auto built = build_or_fail(ground_with_box(), settings);
  ASSERT_TRUE(built);
  const std::vector<std::uint8_t> good = built->to_bytes();
  // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> where(k_header_bytes, good.size() - 1);
  std::uniform_int_distribution<int> value(0, 255);
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> bytes = good;
    // One to three bytes are overwritten, so round 5 changes up to three. A draw may repeat a
    // place or hit the value already there, which is why no single round is required to fail.
    for (int k = 0; k < 1 + round % 3; ++k) bytes[where(rng)] = static_cast<std::uint8_t>(value(rng));
    fix_checksum(bytes);
    NavMeshResult r = NavMesh::from_bytes(bytes, "fuzz");
    if (!r) {
      ++refused;
      continue;
    }
    std::vector<Vec3> corners;
    Vec3 p;
    NavRaycastHit hit;
    // The answers are ignored, since a damaged mesh may give any result. What matters is that the
    // queries return.
    r.value()->find_path({-10, 0, -10}, {10, 0, 10}, corners);
    r.value()->nearest_point({3, 0, 3}, p);
    r.value()->raycast({-6, 0, 0}, {6, 0, 0}, hit);
  }
  // Guards against a test that passes because no damage ever reached a check.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace hv
