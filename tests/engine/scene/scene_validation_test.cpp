// Bad scene files and build lists: one error line naming the file and the JSON path, and the
// running scene goes on as if nothing had been tried.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "scene_fixture.hpp"

namespace scene_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The scene that is running when a bad one is tried.
constexpr std::string_view k_keep = R"({
  "format": 1,
  "assets": [{"class": "Material", "name": "Fur"}],
  "templates": [{"name": "Spare", "components": [{"class": "Critter"}]}],
  "objects": [{"name": "Keeper", "components": [{"class": "Critter", "fields": {"Skin": "Fur"}}]}]
})";

// "unknown top-level key" -> "UnknownTopLevelKey", for the names of table cases.
std::string camel_case(std::string_view words) {
  // Words are joined by dropping each space or hyphen and raising the letter after it, so "integer
  // given a fraction" becomes "IntegerGivenAFraction". Other characters are copied as they are,
  // and gtest accepts only letters, digits and underscores in a case name, so a description must
  // not contain other punctuation.
  std::string name;
  // Starts true so that the first word gets its capital too, although no separator comes before
  // it.
  bool upper = true;
  for (char c : words) {
    if (c == ' ' || c == '-') {
      upper = true;
    } else {
      // std::toupper is defined only for EOF and values that fit an unsigned char, and a plain
      // char may be negative, hence the inner cast. Letters inside a word keep their case, so
      // "malformed JSON" gives "MalformedJSON".
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return name;
}

// One row of the table below. The views point into string literals, which live as long as the
// program, so gtest can copy rows without the text going away. A row should hold exactly one
// mistake, since the test that reads it accepts only a one-line error.
struct BadScene {
  const char* what;
  std::string_view text;
  std::string_view path;     // JSON path the line must name
  std::string_view message;  // part of the message after the path
};

// gtest finds this by argument-dependent lookup and prints the description for a failing case.
// Without it the report would show the raw bytes of the struct.
void PrintTo(const BadScene& c, std::ostream* os) { *os << c.what; }

// Each bad document that parses also holds a critter that would wake if the scene went live.
const BadScene k_bad_scenes[] = {
    {"unknown class", R"({"format": 1, "objects": [{"name": "A", "components": [{"class": "Critter"}, {"class": "Gremlin"}]}]})",
     "/objects/0/components/1/class", "unknown component class \"Gremlin\""},
    {"class of the wrong type", R"({"format": 1, "objects": [{"components": [{"class": "Critter"}, {"class": 5}]}]})",
     "/objects/0/components/1/class", "expected a string, got a number"},
    {"unknown field", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Colour": 1}}]}]})",
     "/objects/0/components/0/fields/Colour", "unknown field \"Colour\" of class Critter"},
    {"wrong type", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Attack_Power": "high"}}]}]})",
     "/objects/0/components/0/fields/Attack_Power", "expected a number, got a string"},
    {"integer given a fraction", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Level": 2.5}}]}]})",
     "/objects/0/components/0/fields/Level", "expected an integer, got a number"},
    {"above the range", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Level": 120}}]}]})",
     "/objects/0/components/0/fields/Level", "must be at most 99"},
    {"not positive", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Speed": 0}}]}]})",
     "/objects/0/components/0/fields/Speed", "must be greater than 0, got 0"},
    {"vector too short", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Offset": [1, 2]}}]}]})",
     "/objects/0/components/0/fields/Offset", "expected an array of 3 numbers"},
    {"unresolved reference", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Target": "Food/Carrot[2]"}}]},
                                                          {"name": "Food", "children": [{"name": "Carrot"}, {"name": "Carrot"}]}]})",
     "/objects/0/components/0/fields/Target", "no object at path \"Food/Carrot[2]\""},
    {"unresolved reference in a list", R"({"format": 1, "objects": [{"name": "A", "components": [{"class": "Critter", "fields": {"Stops": ["A", "B"]}}]}]})",
     "/objects/0/components/0/fields/Stops", "[1]: no object at path \"B\""},
    {"reference to an object of the running scene", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Target": "Keeper"}}]}]})",
     "/objects/0/components/0/fields/Target", "no object at path \"Keeper\""},
    {"reference to a missing component", R"({"format": 1, "objects": [{"name": "A", "components": [{"class": "Critter", "fields": {"Label": "A"}}]}]})",
     "/objects/0/components/0/fields/Label", "no Text component on A"},
    {"asset of the running scene only", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"Skin": "Fur"}}]}]})",
     "/objects/0/components/0/fields/Skin", "no asset named \"Fur\""},
    {"template of the running scene only", R"({"format": 1, "objects": [{"components": [{"class": "Critter"}]}, {"instance": "Spare"}]})",
     "/objects/1/instance", "no template named \"Spare\""},
    {"unknown template", R"({"format": 1, "objects": [{"components": [{"class": "Critter"}]}, {"instance": "Ghost", "position": [1, 2, 3]}]})",
     "/objects/1/instance", "no template named \"Ghost\""},
    {"non-positive maximum health", R"({"format": 1, "objects": [{"components": [{"class": "Critter", "fields": {"maxhealth": 0}}]}]})",
     "/objects/0/components/0", "maxhealth must be greater than 0, got 0"},
    {"non-positive maximum health set by an override",
     R"({"format": 1, "templates": [{"name": "Fox", "components": [{"class": "Critter"}]}],
         "objects": [{"instance": "Fox", "overrides": [{"component": "Critter", "fields": {"maxhealth": -5}}]}]})",
     "/objects/0/overrides/0", "maxhealth must be greater than 0, got -5"},
    {"override of a missing child", R"({"format": 1, "templates": [{"name": "Fox", "components": [{"class": "Critter"}]}],
                                        "objects": [{"instance": "Fox", "overrides": [{"path": "Tail", "active": false}]}]})",
     "/objects/0/overrides/0/path", "no object \"Tail\" in the instance"},
    {"override of a missing component", R"({"format": 1, "templates": [{"name": "Fox", "components": [{"class": "Critter"}]}],
                                            "objects": [{"instance": "Fox", "overrides": [{"component": "Critter", "index": 1, "fields": {}}]}]})",
     "/objects/0/overrides/0/component", "no Critter component [1] on \"Fox\""},
    {"template reaching out to a scene object",
     R"({"format": 1, "templates": [{"name": "Fox", "components": [{"class": "Critter", "fields": {"Target": "Den"}}]}],
         "objects": [{"name": "Den"}, {"instance": "Fox"}]})",
     "/templates/0/components/0/fields/Target", "no object \"Den\" inside the template"},
    {"bad layer name", R"({"format": 1, "objects": [{"layer": "Lava", "components": [{"class": "Critter"}]}]})",
     "/objects/0/layer", "expected a layer number 0..31 or a layer name"},
    {"layer number out of range", R"({"format": 1, "objects": [{"layer": 32, "components": [{"class": "Critter"}]}]})",
     "/objects/0/layer", "expected a layer number 0..31 or a layer name"},
    {"bad layer declaration", R"({"format": 1, "layers": {"40": "Sky"}, "objects": [{"components": [{"class": "Critter"}]}]})",
     "/layers/40", "expected a layer number 0..31"},
    {"layer number with a sign", R"({"format": 1, "layers": {"+8": "Sky"}})", "/layers/+8", "expected a layer number 0..31"},
    {"layer number padded", R"({"format": 1, "layers": {"08": "Sky"}})", "/layers/08", "expected a layer number 0..31"},
    {"layer number with text after it", R"({"format": 1, "layers": {"8x": "Sky"}})", "/layers/8x", "expected a layer number 0..31"},
    {"layer number past an int", R"({"format": 1, "layers": {"99999999999": "Sky"}})", "/layers/99999999999",
     "expected a layer number 0..31"},
    {"name of the wrong type", R"({"format": 1, "objects": [{"name": 5, "components": [{"class": "Critter"}]}]})",
     "/objects/0/name", "expected a string, got a number"},
    {"unknown object key", R"({"format": 1, "objects": [{"postion": [0, 0, 0], "components": [{"class": "Critter"}]}]})",
     "/objects/0/postion", "unknown key \"postion\""},
    {"rotation of two angles", R"({"format": 1, "objects": [{"rotation": [0, 90], "components": [{"class": "Critter"}]}]})",
     "/objects/0/rotation", "expected an array of 3 numbers"},
    {"overrides on a plain object", R"({"format": 1, "objects": [{"overrides": [], "components": [{"class": "Critter"}]}]})",
     "/objects/0/overrides", "overrides belong to an instance"},
    {"second asset of a name", R"({"format": 1, "assets": [{"class": "Material", "name": "Fur"}, {"class": "Material", "name": "Fur"}],
                                   "objects": [{"components": [{"class": "Critter"}]}]})",
     "/assets/1/name", "a second asset named \"Fur\""},
    {"asset of a component class", R"({"format": 1, "assets": [{"class": "Critter", "name": "C"}], "objects": [{"components": [{"class": "Critter"}]}]})",
     "/assets/0/class", "unknown asset class \"Critter\""},
    {"unknown top-level key", R"({"format": 1, "objets": [], "objects": [{"components": [{"class": "Critter"}]}]})",
     "/objets", "unknown key \"objets\""},
    {"wrong format version", R"({"format": 2, "objects": [{"components": [{"class": "Critter"}]}]})",
     "/format", "expected format 1"},
    {"format written as a string", R"({"format": "1", "objects": [{"components": [{"class": "Critter"}]}]})",
     "/format", "expected format 1"},
    {"not an object", R"([{"format": 1}])", "/", "a scene file holds one JSON object"},
    {"malformed JSON", "{\"format\": 1,\n \"objects\": [{\"name\": \"A\",}]}", "/", "line 2, column"},
    // Found by fuzzing: a number beyond a double's range threw past the parser's error handling.
    {"number beyond a double", "{\"format\": 1,\n \"objects\": [{\"position\": [1e400, 0, 0]}]}", "/",
     "parse error at line 2, column 28: number overflow parsing '1e400'"},
};

// WithParamInterface adds GetParam() to the shared fixture, so the table cases run with the same
// world and helpers as the plain TEST_F cases.
class SceneValidation : public SceneTest, public ::testing::WithParamInterface<BadScene> {};

// Loads a good scene, tries the bad one over it, then checks two things: the form of the error,
// and that objects, templates, assets and the wake count are what they were before the attempt.
TEST_P(SceneValidation, GivesOneLineNamingTheFileAndPathAndKeepsTheRunningScene) {
  write("keep.json", k_keep);
  write("bad.json", GetParam().text);
  // The order here sets the build indices used below: keep.json is 0 and bad.json is 1.
  write_build_list({"keep.json", "bad.json"});
  ASSERT_TRUE(attach_scenes());
  // An empty text means that the load succeeded. It is stored in error first so that a failure of
  // this assertion prints the reason.
  ASSERT_TRUE((error = world.load_scene_now(0).text()).empty()) << error;
  world.step();
  hv::Ref<hv::GameObject> keeper = world.find("Keeper");
  ASSERT_FALSE(keeper.is_null());
  // Taken after the good scene has loaded and stepped, so a later rise can come only from the
  // refused scene or from a second waking of the keeper.
  const int awakes = Critter::awakes;

  EXPECT_FALSE((error = world.load_scene_now(1).text()).empty());
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // The ": " after the path makes the match exact. An error at /objects/0/components/0/fields
  // would not pass for a row that names /objects/0/components/0, because a slash would stand where
  // the colon is expected.
  EXPECT_THAT(error, StartsWith("scenes/bad.json: " + std::string(GetParam().path) + ": "));
  EXPECT_THAT(error, HasSubstr(GetParam().message));

  // Catches a scene that is built and woken first and only then found to be bad, even if it was
  // cleared away again afterwards.
  EXPECT_EQ(Critter::awakes, awakes);
  EXPECT_EQ(world.active_scene_index(), 0);
  ASSERT_FALSE(keeper.is_null());
  // Compares identity, not just the name: reloading keep.json after the failure would also yield a
  // "Keeper", but a different object.
  EXPECT_EQ(world.find("Keeper"), keeper.get());
  // The keeper is the only object in keep.json, so a count above one would mean that parts of the
  // refused scene were left in the world.
  EXPECT_EQ(world.objects().size(), 1u);
  // No object uses this template, so only a lookup by name can show that it survived.
  EXPECT_NE(world.find_template("Spare"), nullptr);
  EXPECT_NE(world.find_asset<hv::Material>("Fur"), nullptr);
  // Some rows declare a "Fur" of their own. The critter's field and the lookup must still agree on
  // one asset, which would fail if the refused scene had replaced the entry under that name.
  EXPECT_EQ(keeper->get_component<Critter>()->Skin.get(), world.find_asset<hv::Material>("Fur"));
  // One more frame brings out anything the refused load might have left to happen later. The wake
  // count is compared again after it.
  world.step();
  EXPECT_TRUE(keeper->get_component<Critter>()->started());
  EXPECT_EQ(Critter::awakes, awakes);
}

// Makes one test per row, with a name ending such as /LayerNumberWithASign. gtest requires these
// endings to be unique within the suite, so two rows must not have descriptions that shorten to
// the same name.
INSTANTIATE_TEST_SUITE_P(BadDocuments, SceneValidation, ::testing::ValuesIn(k_bad_scenes),
                         [](const auto& test) { return camel_case(test.param.what); });

// Files that ask for more than any scene needs: refused with one line, never a crash or a hang.
std::string nested(int depth) {
  // Builds the text with two flat loops, so a depth of 100000 needs no recursion here. With depth
  // 2 the objects array holds {"children": [{"children": []}]}: one object per level, the
  // innermost with an empty list.
  std::string text = R"({"format": 1, "objects": [)";
  for (int i = 0; i < depth; ++i) text += R"({"children": [)";
  for (int i = 0; i < depth; ++i) text += "]}";
  return text + "]}";
}

// Each template holds two instances of the one before, so the last stands for 2^40 critters, each
// with a list of a hundred stops.
std::string doubling_templates(int generations) {
  // The long list gives each critter many values, so the copies grow in data as well as in number
  // of objects.
  hv::Json stops = hv::Json::array();
  for (int i = 0; i < 100; ++i) stops.push_back(".");
  hv::Json critter{{"class", "Critter"}, {"fields", {{"Stops", stops}}}};
  hv::Json templates = hv::Json::array({{{"name", "T0"}, {"components", {critter}}}});
  // Each pass adds one short entry but doubles what the last template stands for: T1 holds 2
  // critters, T2 holds 4 and T8 holds 256. The file therefore stays small while its expansion
  // explodes.
  for (int i = 1; i <= generations; ++i) {
    std::string previous = "T" + std::to_string(i - 1);
    templates.push_back({{"name", "T" + std::to_string(i)},
                         {"children", {{{"instance", previous}}, {{"instance", previous}}}}});
  }
  // Only the last template is placed, once, so the number of critters in the scene is exactly 2 to
  // the power of generations.
  hv::Json scene{{"format", 1}, {"templates", templates},
                 {"objects", {{{"instance", "T" + std::to_string(generations)}}}}};
  return scene.dump();
}

TEST_F(SceneTest, RefusesHierarchiesNestedPastTheLimit) {
  // Exactly at the limit, which must still be accepted. The second depth is far beyond it, so that
  // code recursing once per level without a check would be likely to run out of stack.
  EXPECT_TRUE(load(nested(100))) << error;
  EXPECT_FALSE(load(nested(100000)));
  EXPECT_EQ(error.find('\n'), std::string::npos);
  // The path runs down through the nested children to the level that was refused, so the test pins
  // only its beginning and its end.
  EXPECT_THAT(error, StartsWith("scenes/scene.json: /objects/0/children/0/"));
  EXPECT_THAT(error, HasSubstr("/children: objects nest deeper than 100 levels"));
  EXPECT_EQ(world.objects().size(), 100u);  // the good one is still running
}

// Neither part is too deep alone: the template has 60 levels and its holders 50. Only together do
// they reach 110, so the check has to count the depth at which an instance is placed, and the
// error names the instance key.
TEST_F(SceneTest, RefusesAnInstanceThatWouldNestPastTheLimit) {
  std::string deep_template = nested(60);
  // The same 60 levels as a template, placed 50 levels down.
  hv::Json scene = hv::Json::parse(deep_template);
  // Reuses the one root object as the one template. It has no name yet, and the instance below
  // needs one to refer to.
  scene["templates"] = scene["objects"];
  scene["templates"][0]["name"] = "Tower";
  hv::Json holder = {{"instance", "Tower"}};
  // Each pass wraps the holder in one more parent, so after 50 passes the instance sits at level
  // 51 and its deepest object would be at level 110.
  for (int i = 0; i < 50; ++i) holder = {{"children", {holder}}};
  // Replaces the original 60-level hierarchy, which now remains only as the template.
  scene["objects"] = {holder};
  EXPECT_FALSE(load(scene.dump()));
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_THAT(error, HasSubstr("/instance: objects nest deeper than 100 levels"));
}

TEST_F(SceneTest, RefusesTemplatesThatMultiplyPastTheCopyLimit) {
  EXPECT_TRUE(load(doubling_templates(8))) << error;
  // 2 to the power of 8. The critters written inside the templates do not wake themselves, or the
  // count would be higher.
  EXPECT_EQ(Critter::awakes, 256);
  EXPECT_FALSE(load(doubling_templates(40)));
  EXPECT_EQ(error.find('\n'), std::string::npos);
  // The refusal is reported at a template, not at the object that places the last one.
  EXPECT_THAT(error, StartsWith("scenes/scene.json: /templates/"));
  EXPECT_THAT(error, HasSubstr("instances would copy more than 100000 values of templates in all"));
  EXPECT_EQ(Critter::awakes, 256);
}

// The layers of the bad file are valid in themselves and its fault lies in the objects. Names
// applied while the file is still being read would therefore show up here, as layer 8 renamed to
// "Lava" and layer 9 added as "Sky".
TEST_F(SceneTest, ABadSceneLeavesTheLayerNamesAsTheyWere) {
  write("keep.json", R"({"format": 1, "layers": {"8": "Ground"}})");
  write("bad.json", R"({"format": 1, "layers": {"8": "Lava", "9": "Sky"}, "objects": [{"components": [{"class": "Gremlin"}]}]})");
  write_build_list({"keep.json", "bad.json"});
  ASSERT_TRUE(attach_scenes());
  ASSERT_TRUE((error = world.load_scene_now(0).text()).empty()) << error;
  EXPECT_FALSE((error = world.load_scene_now(1).text()).empty());
  EXPECT_EQ(world.layer_from_name("Ground"), 8);
  EXPECT_EQ(world.layer_from_name("Lava"), -1);
  EXPECT_EQ(world.layer_from_name("Sky"), -1);
}

// Three mistakes in one file: two fields of the same component and an instance in another object.
// Checking must go on after the first, both within a component and from one object to the next.
TEST_F(SceneTest, ReportsEveryProblemOfAFileOnItsOwnLine) {
  EXPECT_FALSE(load(R"({"format": 1, "objects": [
    {"components": [{"class": "Critter", "fields": {"Attack_Power": "high", "Level": 0}}]},
    {"instance": "Ghost"}]})"));
  std::vector<std::string> lines;
  // Splits at newlines. For the last line find returns npos, which min turns into the size, and
  // start then moves past the end and stops the loop. Because start may equal the size, a trailing
  // newline would add an empty line and fail the match below.
  for (std::size_t start = 0; start <= error.size();) {
    std::size_t end = std::min(error.find('\n', start), error.size());
    lines.push_back(error.substr(start, end - start));
    start = end + 1;
  }
  // The order of the lines is left open, but their number and full text are not.
  EXPECT_THAT(lines, UnorderedElementsAre(
                         "scenes/scene.json: /objects/0/components/0/fields/Level: must be at least 1.0, got 0",
                         "scenes/scene.json: /objects/0/components/0/fields/Attack_Power: expected a number, got a string",
                         "scenes/scene.json: /objects/1/instance: no template named \"Ghost\""));
}

// Unlike a BadScene row, the message here carries the file name and, where there is one, the JSON
// path, so it is compared from the start of the error.
struct BadBuildList {
  const char* what;
  const char* text;  // null: no build.json at all
  std::string_view message;
};

void PrintTo(const BadBuildList& c, std::ostream* os) { *os << c.what; }

const BadBuildList k_bad_build_lists[] = {
    {"missing", nullptr, "scenes/build.json: cannot read the build list"},
    {"malformed", "{\"format\": 1,\n \"scenes\": [\"a.json\"", "scenes/build.json: parse error at line 2"},
    {"empty list", R"({"format": 1, "scenes": []})", "scenes/build.json: /scenes: expected a non-empty array of scene file names"},
    {"no list", R"({"format": 1})", "scenes/build.json: /scenes: expected a non-empty array of scene file names"},
    {"wrong format", R"({"format": 3, "scenes": ["a.json"]})", "scenes/build.json: /format: expected format 1"},
    {"entry not a name", R"({"format": 1, "scenes": ["a.json", 7]})", "scenes/build.json: /scenes/1: expected a file name"},
};

class BuildListValidation : public SceneTest, public ::testing::WithParamInterface<BadBuildList> {};

// The scene file written here is valid, so whatever is refused is down to the list. The list is
// tried twice, first by a loader alone and then through the world.
TEST_P(BuildListValidation, RefusesTheListWithOneLineAndLoadsNothing) {
  write("a.json", R"({"format": 1, "objects": [{"components": [{"class": "Critter"}]}]})");
  // Leaving the file unwritten is the "missing" case, in which the loader finds no list to read.
  if (GetParam().text != nullptr) write("build.json", GetParam().text);
  hv::SceneLoader loader(scenes());
  EXPECT_FALSE(loader.ok());
  EXPECT_THAT(loader.error(), StartsWith(std::string(GetParam().message)));
  EXPECT_EQ(loader.error().find('\n'), std::string::npos);
  // Holds even for the row whose first entry is a good name: one bad entry refuses the whole list
  // instead of shortening it.
  EXPECT_EQ(loader.scene_count(), 0);

  EXPECT_FALSE(attach_scenes());
  // Asking for a scene after a failed attach must give an error text and leave the world empty.
  EXPECT_FALSE((error = world.load_scene_now(0).text()).empty());
  EXPECT_TRUE(world.objects().empty());
  EXPECT_EQ(Critter::awakes, 0);
}

INSTANTIATE_TEST_SUITE_P(BadLists, BuildListValidation, ::testing::ValuesIn(k_bad_build_lists),
                         [](const auto& test) { return camel_case(test.param.what); });

// A build list is accepted without its files being there. A missing one shows only when it is
// loaded, with "/" as the path because the fault concerns the whole file.
TEST_F(SceneTest, AListedFileThatIsMissingFailsWithItsName) {
  write_build_list({"gone.json"});
  ASSERT_TRUE(attach_scenes());
  EXPECT_FALSE((error = world.load_scene_now(0).text()).empty());
  EXPECT_EQ(error, "scenes/gone.json: /: cannot read the file");
  // The list has one entry, so index 0 is the only valid one. This error names the index, as there
  // is no file to name.
  EXPECT_FALSE((error = world.load_scene_now(1).text()).empty());
  EXPECT_EQ(error, "no scene with build index 1");
}

}  // namespace
}  // namespace scene_test
