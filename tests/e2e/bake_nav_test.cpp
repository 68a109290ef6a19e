// `hopvale --bake-nav` writes each scene's navigation mesh beside it; the next load reads the file.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process.hpp"

namespace {

using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;

// The ground box is 1 high and centred at y = -0.5, which puts its top at 0, and the rock, 2 high
// and centred at y = 1, stands on it. `baked_file` is a bare name, and the bake is expected to put
// it in the scene's folder.
constexpr const char* k_scene = R"({"format":1,"objects":[
  {"name":"Ground","position":[0,-0.5,0],"components":[
    {"class":"BoxCollider","fields":{"size":[40,1,40],"navigation_static":true}}]},
  {"name":"Rock","position":[5,1,0],"components":[
    {"class":"BoxCollider","fields":{"size":[2,2,2],"navigation_static":true}}]},
  {"name":"Navigation","components":[{"class":"NavMeshSurface","fields":{"baked_file":"field.nav"}}]}]})";

// Three runs share one scenes folder: a bake, a play that accepts the baked file, and a play after
// the scene changed. Their order matters, since each relies on the files left by the one before.
TEST(BakeNavigation, WritesTheMeshBesideTheSceneAndTheNextLoadReadsIt) {
  TempDir scenes;
  write_file(scenes / "build.json", R"({"format":1,"scenes":["field.json"]})");
  write_file(scenes / "field.json", k_scene);
  TempDir data;
  auto bake = run_process(HOPVALE_BINARY, {"--bake-nav", "--scenes", scenes.path().string()}, "");
  ASSERT_EQ(bake.status, 0) << bake.err;
  EXPECT_NE(bake.out.find("scene 0: navigation baked"), std::string::npos) << bake.out;
  ASSERT_TRUE(std::filesystem::exists(scenes / "field.nav"));

  // The commands go in on standard input, one JSON object per line, and the quit ends the process.
  auto play = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scenes", scenes.path().string()},
                          "{\"op\":\"step\",\"frames\":2}\n{\"op\":\"quit\"}\n");
  ASSERT_EQ(play.status, 0) << play.err;
  // A silent load is the sign that the baked file was used, because a rebuild reports itself on
  // the error stream.
  EXPECT_EQ(play.err.find("rebuilt"), std::string::npos) << play.err;

  // The rock moved since the bake: the stale file is noticed and the mesh rebuilt with a warning.
  write_file(scenes / "field.json", std::string(k_scene).replace(std::string(k_scene).find("[5,1,0]"), 7, "[9,1,0]"));
  auto stale = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scenes", scenes.path().string()},
                           "{\"op\":\"step\",\"frames\":2}\n{\"op\":\"quit\"}\n");
  // A stale mesh is only a warning, so the run still has to end with status 0.
  ASSERT_EQ(stale.status, 0) << stale.err;
  EXPECT_NE(stale.err.find("rebuilt"), std::string::npos) << stale.err;
}

// The scene is valid JSON but names a component class that does not exist. The bake must end with
// status 2 and give the loader's reason on the error stream.
TEST(BakeNavigation, ABadSceneStopsTheBakeWithItsError) {
  TempDir scenes;
  write_file(scenes / "build.json", R"({"format":1,"scenes":["field.json"]})");
  write_file(scenes / "field.json", R"({"format":1,"objects":[{"name":"X","components":[{"class":"Nope"}]}]})");
  auto bake = run_process(HOPVALE_BINARY, {"--bake-nav", "--scenes", scenes.path().string()}, "");
  EXPECT_EQ(bake.status, 2);
  EXPECT_NE(bake.err.find("unknown component class"), std::string::npos) << bake.err;
}

}  // namespace
