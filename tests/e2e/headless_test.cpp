// Plays the hopvale binary headless through its control protocol, as automation and bug replays do.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.hpp"

namespace {

using nlohmann::json;
using test_support::run_process;
using test_support::TempDir;

// Turns requests into the runner's input: dump() without an indent puts a whole request on one
// line and escapes newlines inside strings, so each newline added here ends exactly one request.
std::string lines(std::initializer_list<json> requests) {
  std::string text;
  for (const auto& r : requests) text += r.dump() + "\n";
  return text;
}

// Parses stdout line by line, so element i answers request i and the tests can index replies by
// the position of their request. A line that isn't JSON throws and fails the test, which also
// catches stray output on stdout.
std::vector<json> answers(const test_support::ProcessResult& r) {
  std::vector<json> out;
  for (const auto& line : r.out_lines()) out.push_back(json::parse(line));
  return out;
}

// Two processes share one data directory, so the second can know level 4 only from what the first
// left on disk. TempDir has to outlive both runs.
TEST(HeadlessRunner, StoredLevelSurvivesARestartAndPicksTheLevelGroup) {
  TempDir data;
  auto first = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scene", "1"},
                           lines({{{"op", "store_set"}, {"key", "level"}, {"type", "int"}, {"value", 4}},
                                  {{"op", "step"}, {"frames", 2}},
                                  {{"op", "find"}, {"class", "Play_code"}},
                                  {{"op", "quit"}}}));
  ASSERT_EQ(first.status, 0) << first.err;
  auto a = answers(first);
  // The size is checked before indexing, because reading past the end of the vector would be
  // undefined. Element 1 is the answer to the two-frame step.
  ASSERT_EQ(a.size(), 4u);
  EXPECT_TRUE(a[1]["ok"].get<bool>());

  // Nothing is stored in this run. The step comes before the inspections so that the scene has run
  // a frame and picked its level group by the time it is looked at.
  auto second = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scene", "1"},
                            lines({{{"op", "store_get"}, {"key", "level"}},
                                   {{"op", "step"}, {"frames", 1}},
                                   {{"op", "inspect"}, {"path", "Levels/Level3"}},
                                   {{"op", "inspect"}, {"path", "Levels/Level4"}},
                                   {{"op", "get"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "number"}},
                                   {{"op", "quit"}}}));
  ASSERT_EQ(second.status, 0) << second.err;
  auto b = answers(second);
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[0]["value"], 4);
  // Replies 2 and 3 are the two inspections: with level 4 stored, Level3 must be off and Level4
  // on, which would show a choice that is off by one.
  EXPECT_FALSE(b[2]["active_self"].get<bool>());
  EXPECT_TRUE(b[3]["active_self"].get<bool>());
  // The script's number runs one ahead of the stored level: 4 in the store reads as 5 here.
  EXPECT_EQ(b[4]["value"], 5);
}

TEST(HeadlessRunner, OnlyTheStoredLevelsGroupIsActiveAfterOneStep) {
  TempDir data;
  auto r = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scene", "1"},
                       [] {
                         std::string text = lines({{{"op", "store_set"}, {"key", "level"}, {"type", "int"}, {"value", 4}},
                                                   {{"op", "step"}, {"frames", 1}}});
                         // The ten paths are built in a loop and appended to the text, as lines()
                         // takes a fixed list. No quit request follows, so the exit status of 0
                         // below also covers a run that ends when its input does.
                         for (int i = 0; i < 10; ++i)
                           text += json{{"op", "inspect"}, {"path", "Levels/Level" + std::to_string(i)}}.dump() + "\n";
                         return text;
                       }());
  ASSERT_EQ(r.status, 0) << r.err;
  auto a = answers(r);
  ASSERT_EQ(a.size(), 12u);
  // The store_set and step replies come first, so Level i is answered at i + 2 and the twelve
  // replies are 2 + 10. Only a[6], for Level4, may be active.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a[static_cast<std::size_t>(i + 2)]["active_self"].get<bool>(), i == 4) << i;
}

// A scene with an unknown field must stop the program before it serves requests. The field sits on
// the first component of the first object, which gives the path
// /objects/0/components/0/fields/colour.
TEST(HeadlessRunner, BadSceneAtStartExitsTwoWithOneLineNamingFileAndPath) {
  TempDir scenes;
  test_support::write_file(scenes / "build.json", R"({"format":1,"scenes":["broken.json"]})");
  test_support::write_file(scenes / "broken.json", R"({"format":1,"objects":[
    {"name":"Label","components":[{"class":"Text","fields":{"text":"hi","colour":[1,0,0,1]}}]}]})");
  TempDir data;
  auto r = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scenes", scenes.path().string()},
                       lines({{{"op", "quit"}}}));
  EXPECT_EQ(r.status, 2);
  // A quit request is waiting on stdin, yet no answer may appear: the load fails before any
  // request is handled.
  EXPECT_TRUE(r.out.empty()) << r.out;
  // The search starts at the scenes directory's own name, so whatever precedes it in the message
  // doesn't matter.
  std::string expected = scenes.path().filename().string() + "/broken.json: /objects/0/components/0/fields/colour: unknown field";
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  // Finding the text would also succeed amid extra output; counting newlines holds the report to a
  // single line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Both runs use the same scenes directory. The second replaces only the included file, so
// main.json stays valid and the error has to point at the include.
TEST(HeadlessRunner, IncludedTemplatesAreSharedAndTheirErrorsNameTheirFile) {
  TempDir scenes;
  test_support::write_file(scenes / "build.json", R"({"format":1,"scenes":["main.json"]})");
  test_support::write_file(scenes / "lib/food.json", R"({"format":1,
    "assets":[{"class":"Material","name":"Orange","fields":{"color":[1,0.5,0,1]}}],
    "templates":[{"name":"Carrot","tag":"carrot","components":[{"class":"MeshRenderer","fields":{"materials":["Orange"]}}]}]})");
  test_support::write_file(scenes / "main.json", R"({"format":1,"includes":["lib/food.json"],
    "objects":[{"name":"Food","children":[{"instance":"Carrot"},{"instance":"Carrot","position":[2,0,0]}]}]})");
  TempDir data;
  auto good = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scenes", scenes.path().string()},
                          lines({{{"op", "find"}, {"tag", "carrot"}},
                                 {{"op", "get"}, {"path", "Food/Carrot[1]"}, {"component", "MeshRenderer"}, {"field", "materials"}},
                                 {{"op", "quit"}}}));
  ASSERT_EQ(good.status, 0) << good.err;
  auto a = answers(good);
  // Siblings with the same name are told apart by an index in the path: the first has none, the
  // second is Carrot[1].
  EXPECT_EQ(a[0]["paths"], json::array({"Food/Carrot", "Food/Carrot[1]"}));
  // The material comes back as a reference by asset name, which shows that the instance resolved
  // an asset declared in the included file.
  EXPECT_EQ(a[1]["value"], json::array({json{{"asset", "Orange"}}}));

  // Here the bad entry is a key of the template itself, not a component field, hence "unknown key"
  // where the broken scene above gives "unknown field".
  test_support::write_file(scenes / "lib/food.json", R"({"format":1,"templates":[{"name":"Carrot","colour":1}]})");
  auto bad = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scenes", scenes.path().string()},
                         lines({{{"op", "quit"}}}));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("lib/food.json: /templates/0/colour: unknown key"), std::string::npos) << bad.err;
}

// The input is raw text because lines() can't produce broken JSON. The first four lines fail in
// different ways: not JSON, an array instead of an object, an unknown op and a negative frame
// count. Each still gets its own reply, so the indices stay aligned.
TEST(HeadlessRunner, MalformedLinesGetAnErrorAndTheRunnerGoesOn) {
  TempDir data;
  auto r = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", data.path().string(), "--scene", "1"},
                       "{not json\n[1,2]\n{\"op\":\"fly\"}\n{\"op\":\"step\",\"frames\":-3}\n{\"op\":\"step\"}\n{\"op\":\"quit\"}\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto a = answers(r);
  ASSERT_EQ(a.size(), 6u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(a[static_cast<std::size_t>(i)]["ok"].get<bool>()) << i;
    EXPECT_TRUE(a[static_cast<std::size_t>(i)].contains("error")) << i;
  }
  EXPECT_TRUE(a[4]["ok"].get<bool>());
  // A step without "frames" runs one frame. Frame 1 also shows that the rejected step of -3 left
  // the counter alone.
  EXPECT_EQ(a[4]["frame"], 1);
}

// The exact status is left open; the test asks only for a failure and a message that mentions the
// flag.
TEST(HeadlessRunner, WithoutHeadlessItSaysSoAndFails) {
  auto r = run_process(HOPVALE_BINARY, {}, "");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

}  // namespace
