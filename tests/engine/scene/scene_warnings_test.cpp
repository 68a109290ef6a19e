// Scene mistakes a class copes with: the scene loads, and each is logged once as a warning naming
// the file, the JSON path and the object. And every line, warning or error, names the file the
// JSON lives in: a template's own file, not the scene that uses it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene_fixture.hpp"

namespace scene_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SceneWarnings : public SceneTest {
protected:
  struct Line {
    std::string message;
    std::string context;
    bool operator==(const Line&) const = default;
  };
  friend void PrintTo(const Line& l, std::ostream* os) { *os << l.message << " [" << l.context << "]"; }

  std::vector<Line> warnings() const {
    std::vector<Line> out;
    for (const auto& l : log.lines())
      if (l.level == hv::LogLevel::warning) out.push_back({l.message, l.context});
    return out;
  }

  hv::LogCapture log;
};

TEST_F(SceneWarnings, ASceneWithToleratedMistakesLoadsAndLogsEachOnceWithItsObject) {
  ASSERT_TRUE(load(R"({"format": 1, "objects": [
    {"name": "Den", "children": [
      {"name": "Fox", "components": [{"class": "Critter", "fields": {"Attack_Power": -2, "Flying": true}}]},
      {"name": "Fox", "components": [{"class": "Critter", "fields": {"Attack_Power": 3}}]},
      {"name": "Fox", "components": [{"class": "Critter", "fields": {"Attack_Power": -1}}]}]}]})"))
      << error;
  EXPECT_THAT(warnings(),
              ElementsAre(Line{"scenes/scene.json: /objects/0/children/0/components/0: Attack_Power is negative: its bites heal", "Den/Fox"},
                          Line{"scenes/scene.json: /objects/0/children/0/components/0: a flying critter below level 5 never lands", "Den/Fox"},
                          Line{"scenes/scene.json: /objects/0/children/2/components/0: Attack_Power is negative: its bites heal", "Den/Fox[2]"}));
  // The values stand as written: the class does with them what its rules say.
  EXPECT_FLOAT_EQ(component<Critter>("Den/Fox").Attack_Power, -2.0f);
  world.step_frames(30);
  EXPECT_EQ(warnings().size(), 3u) << "logged at load, not every frame";
  EXPECT_EQ(Critter::awakes, 3);
}

TEST_F(SceneWarnings, ATemplatesMistakeIsLoggedOnceForTheTemplateAndAnOverridesForItsInstance) {
  ASSERT_TRUE(load(R"({"format": 1,
    "templates": [{"name": "Fox", "components": [{"class": "Critter", "fields": {"Attack_Power": -2}}]}],
    "objects": [{"instance": "Fox"}, {"instance": "Fox"},
                {"instance": "Fox", "name": "Bat", "overrides": [{"component": "Critter", "fields": {"Flying": true}}]}]})"))
      << error;
  EXPECT_THAT(warnings(),
              ElementsAre(Line{"scenes/scene.json: /templates/0/components/0: Attack_Power is negative: its bites heal", "@Fox"},
                          Line{"scenes/scene.json: /objects/2/overrides/0: Attack_Power is negative: its bites heal", "Bat"},
                          Line{"scenes/scene.json: /objects/2/overrides/0: a flying critter below level 5 never lands", "Bat"}));
}

TEST_F(SceneWarnings, ARefusedSceneLogsNoneOfItsWarnings) {
  EXPECT_FALSE(load(R"({"format": 1, "objects": [
    {"components": [{"class": "Critter", "fields": {"Attack_Power": -2}}]},
    {"components": [{"class": "Critter", "fields": {"maxhealth": 0}}]}]})"));
  EXPECT_THAT(error, HasSubstr("maxhealth must be greater than 0"));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(SceneWarnings, ATemplatesLinesNameTheFileItLivesIn) {
  write("shared/den.json", R"({"format": 1, "templates": [
    {"name": "Fox", "components": [{"class": "Critter", "fields": {"Attack_Power": -2}}]},
    {"name": "Wolf", "components": [{"class": "Critter", "fields": {"maxhealth": 0}}]}]})");
  // Refused for the wolf: the error is the include's, at the template's path there.
  EXPECT_FALSE(load(R"({"format": 1, "includes": ["shared/den.json"], "objects": [{"instance": "Fox"}, {"instance": "Wolf"}]})"));
  EXPECT_EQ(error, "scenes/shared/den.json: /templates/1/components/0: maxhealth must be greater than 0, got 0");

  // Without the wolf it loads, and the fox's warning names the include too.
  write("shared/den.json", R"({"format": 1, "templates": [
    {"name": "Fox", "components": [{"class": "Critter", "fields": {"Attack_Power": -2}}]}]})");
  ASSERT_TRUE(load(R"({"format": 1, "includes": ["shared/den.json"], "objects": [{"instance": "Fox"}]})")) << error;
  EXPECT_THAT(warnings(), ElementsAre(Line{"scenes/shared/den.json: /templates/0/components/0: Attack_Power is negative: its bites heal", "@Fox"}));
  // An override in the scene is the scene's own line.
  EXPECT_FALSE(load(R"({"format": 1, "includes": ["shared/den.json"],
    "objects": [{"instance": "Fox", "overrides": [{"component": "Critter", "fields": {"maxhealth": -1}}]}]})"));
  EXPECT_THAT(error, StartsWith("scenes/scene.json: /objects/0/overrides/0: maxhealth must be greater than 0"));
}

}  // namespace
}  // namespace scene_test
