/*
 * Checks how a surface gets its mesh when it awakes: from its baked file if that matches the
 * scene, otherwise by building. Bake writes the file from one world, then a second world over the
 * same folder awakes a surface and reads it. The resulting bytes are compared with a fresh build,
 * and since a loaded and a rebuilt mesh can be identical, the captured log tells which way was
 * taken. The last test carries an agent through scene loads that swap the mesh.
 */
#include "engine/nav/nav_mesh_surface.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "nav_fixture.hpp"

namespace hv {
namespace {

using test::ground_with_box;

// A world whose scene geometry is a triangle list the test controls, with baked files in a
// temporary scene folder.
struct SceneWorld {
  World world;
  NavSystem nav{world};
  // Refers into the TempDir, which must outlive this world.
  const std::filesystem::path& directory;
  NavGeometry geometry = ground_with_box();

  explicit SceneWorld(const test::TempDir& dir) : directory(dir.path()) {
    nav.set_scene_directory(directory);
    // The lambda keeps this pointer, so the object must stay where it was created. It reads the
    // geometry on each call, so a test may replace it up to the moment a surface awakes.
    nav.set_geometry_source([this](const World&, NavGeometry& out) { out = geometry; });
  }

  // The surface's fields are set before it awakes, as a scene file sets them.
  NavMeshSurface& add_surface(std::string baked_file = "level.navmesh", float agent_radius = 0.5f) {
    GameObject& go = world.create_object("Navigation");
    // On an active object the component would awake inside add_component, before its fields are
    // set.
    go.set_active(false);
    NavMeshSurface& surface = go.add_component<NavMeshSurface>();
    surface.baked_file = std::move(baked_file);
    surface.agent_radius = agent_radius;
    // The surface awakes in this call, so its mesh is loaded or built before the function returns.
    go.set_active(true);
    return surface;
  }
};

// Sets only the radius and leaves the rest at defaults. Comparing bytes with a surface's mesh
// therefore relies on both having the same defaults and on equal input building equal bytes. A
// failed build is reported and gives an empty vector.
std::vector<std::uint8_t> fresh_build(const NavGeometry& geometry, float agent_radius = 0.5f) {
  NavMeshSettings settings;
  settings.agent_radius = agent_radius;
  NavMeshResult built = NavMesh::build(geometry, settings);
  EXPECT_TRUE(built) << built.text();
  return built ? built.value()->to_bytes() : std::vector<std::uint8_t>{};
}

void bake(const test::TempDir& dir, const NavGeometry& geometry, float agent_radius = 0.5f) {
  SceneWorld baker(dir);
  // Must come before add_surface, which already collects the geometry.
  baker.geometry = geometry;
  baker.add_surface("level.navmesh", agent_radius);
  std::string error;
  // A failed ASSERT leaves only this helper, so the calling test carries on and fails at its own
  // checks.
  ASSERT_TRUE((error = bake_navmesh(baker.world, dir.path()).text()).empty()) << error;
}

TEST(NavSurfaceLoad, WithoutABakedFileBuildsAndSaysSo) {
  test::TempDir dir;
  SceneWorld s(dir);
  LogCapture log;
  s.add_surface();
  ASSERT_NE(s.nav.mesh(), nullptr);
  EXPECT_TRUE(log.contains(LogLevel::info, "nav: no baked mesh at "));
  // A file that was never baked is a normal state and earns no warning, unlike a stale or damaged
  // one.
  EXPECT_EQ(log.count(LogLevel::warning), 0u);
  EXPECT_EQ(s.nav.mesh()->to_bytes(), fresh_build(s.geometry));
}

TEST(NavSurfaceLoad, MatchingBakedFileIsLoadedNotRebuilt) {
  test::TempDir dir;
  bake(dir, ground_with_box());
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "level.navmesh"));

  SceneWorld s(dir);
  LogCapture log;
  s.add_surface();
  ASSERT_NE(s.nav.mesh(), nullptr);
  // Silence is the proof of loading, since building logs a line in the other tests. The equal
  // bytes below would hold for a rebuild as well.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(s.nav.mesh()->to_bytes(), fresh_build(s.geometry));
}

TEST(NavSurfaceLoad, StaleOrDamagedBakedFileIsRebuiltWithAWarning) {
  struct Case {
    const char* what;
    NavGeometry baked_from;  // empty: write `damage` instead of baking
    float baked_radius;
    std::string damage;
    const char* message;
  };
  // The first case differs in geometry and the second only in agent radius, 0.3 against the 0.5
  // the surface asks for. The last writes a file of zero length, which exists and so must warn
  // instead of counting as missing.
  const Case cases[] = {
      {"box moved", ground_with_box({3, 1, 0}), 0.5f, "", "level.navmesh does not match the scene"},
      {"other agent", ground_with_box(), 0.3f, "", "level.navmesh does not match the scene"},
      {"garbage", {}, 0.5f, "not a mesh at all", "not a baked navigation mesh"},
      {"empty", {}, 0.5f, "", "not a baked navigation mesh"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    if (c.baked_from.triangle_count() > 0) {
      bake(dir, c.baked_from, c.baked_radius);
    } else {
      // The temporary stream closes at the end of the statement, so the file is complete before
      // the surface reads it.
      std::ofstream(dir.path() / "level.navmesh", std::ios::binary) << c.damage;
    }
    SceneWorld s(dir);
    LogCapture log;
    s.add_surface();
    ASSERT_NE(s.nav.mesh(), nullptr) << c.what;
    EXPECT_EQ(log.count(LogLevel::warning), 1u) << c.what;
    EXPECT_TRUE(log.contains(LogLevel::warning, "nav: baked mesh ")) << c.what;
    EXPECT_TRUE(log.contains(LogLevel::warning, c.message)) << c.what;
    EXPECT_TRUE(log.contains(LogLevel::warning, "; rebuilt in ")) << c.what;
    EXPECT_EQ(s.nav.mesh()->to_bytes(), fresh_build(s.geometry)) << c.what;
  }
}

TEST(NavSurfaceLoad, TruncatedBakedFileIsRebuilt) {
  test::TempDir dir;
  bake(dir, ground_with_box());
  const auto file = dir.path() / "level.navmesh";
  // Only the tail goes, so the file still opens with a valid start and the loss shows up further
  // in.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 100);
  SceneWorld s(dir);
  LogCapture log;
  s.add_surface();
  ASSERT_NE(s.nav.mesh(), nullptr);
  EXPECT_TRUE(log.contains(LogLevel::warning, "truncated; rebuilt in "));
}

TEST(NavSurfaceLoad, AgentsEnabledBeforeTheSurfaceArePlacedWhenItAwakes) {
  test::TempDir dir;
  SceneWorld s(dir);
  GameObject& go = s.world.create_object("Early");
  go.transform().set_position({-10, 0.5f, 8});
  NavMeshAgent& agent = go.add_component<NavMeshAgent>();
  // There is no mesh yet, so the agent has to remember this destination until the surface awakes.
  agent.set_destination({10, 0, 8});
  EXPECT_FALSE(agent.is_on_navmesh());
  s.add_surface();
  EXPECT_TRUE(agent.is_on_navmesh());
  // No step has run since, so the path must have been found while the surface awoke.
  EXPECT_TRUE(agent.has_path());
  EXPECT_NEAR(go.transform().position().y, 0.0f, 0.25f);
}

TEST(NavSurfaceBake, NeedsAFileNameAndSkipsScenesWithoutASurface) {
  test::TempDir dir;
  std::string error;
  {
    SceneWorld s(dir);
    // A scene without a surface has nothing to bake, which is a success that writes no file.
    EXPECT_TRUE((error = bake_navmesh(s.world, dir.path()).text()).empty()) << error;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  SceneWorld s(dir);
  s.add_surface("");
  // With no name there is nowhere to write, and that is an error although the surface itself
  // awoke.
  EXPECT_FALSE((error = bake_navmesh(s.world, dir.path()).text()).empty());
  EXPECT_NE(error.find("names no baked_file"), std::string::npos) << error;
}

// Scenes built in code, with the geometry each one has.
class CodeScenes final : public SceneSource {
public:
  // Points at geometry owned by the SceneWorld, and does not own it.
  explicit CodeScenes(NavGeometry* current) : m_current(current) {}
  int scene_count() const override { return 2; }
  hv::Status build(int index, World& world) override {
    *m_current = index == 0 ? ground_with_box() : ground_with_box({6, 1, 6});
    // The name is set after the component is added, so it takes effect only if the surface awakes
    // later in the load. The test looks for scene1.navmesh in the log to confirm it.
    world.create_object("Navigation").add_component<NavMeshSurface>().baked_file = "scene" + std::to_string(index) + ".navmesh";
    return {};
  }

private:
  NavGeometry* m_current;
};

TEST(NavSurfaceScenes, EachSceneBringsItsMeshAndPersistentAgentsMoveOntoIt) {
  test::TempDir dir;
  SceneWorld s(dir);
  s.world.set_scene_source(std::make_unique<CodeScenes>(&s.geometry));
  std::string error;
  ASSERT_TRUE((error = s.world.load_scene_now(0).text()).empty()) << error;
  // Copies the bytes, since the mesh itself is replaced by the next load.
  const std::vector<std::uint8_t> first = s.nav.mesh()->to_bytes();

  GameObject& go = s.world.create_object("Companion");
  go.transform().set_position({-10, 0, 8});
  NavMeshAgent& agent = go.add_component<NavMeshAgent>();
  s.world.dont_destroy_on_load(go);
  agent.set_destination({10, 0, 8});
  // Half a second leaves the agent mid-walk, with a path that belongs to the old mesh.
  s.world.step_frames(30);
  const Vec3 before = go.transform().position();

  LogCapture log;
  ASSERT_TRUE((error = s.world.load_scene_now(1).text()).empty()) << error;
  ASSERT_NE(s.nav.mesh(), nullptr);
  EXPECT_NE(s.nav.mesh()->to_bytes(), first);
  EXPECT_TRUE(log.contains(LogLevel::info, "scene1.navmesh"));
  EXPECT_TRUE(agent.is_on_navmesh());
  EXPECT_TRUE(agent.has_path());
  // Moving to the new mesh must not shift the agent sideways.
  EXPECT_LT(test::flat_distance(go.transform().position(), before), 1e-3f);
  // Scene 1's box covers x and z from 4 to 8, so with the agent's margin it blocks the straight
  // line at z = 8. Arriving shows that the path was found anew on the new mesh.
  s.world.step_frames(60 * 8);
  EXPECT_LT(test::flat_distance(go.transform().position(), {10, 0, 8}), 0.06f);

  log.clear();
  // No baked file was written, so a rebuild would have logged a line as the load before it did.
  ASSERT_TRUE((error = s.world.load_scene_now(1).text()).empty()) << error;
  EXPECT_TRUE(log.lines().empty());  // the same scene again: its mesh is reused
}

}  // namespace
}  // namespace hv
