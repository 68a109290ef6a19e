// UI components read from scene files: bindings checked at load, values that fire nothing while
// loading, and a loaded menu driven by protocol clicks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/scene/scene_loader.hpp"
#include "support/process.hpp"
#include "ui_fixture.hpp"

namespace ui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A canvas with a panel holding a button, a slider and a shortcut, and the recorder they call.
std::string menu_scene(const std::string& play_click) {
  // The binding text is spliced in unparsed as the only entry of on_click, so a test can pass a
  // malformed one. The order of objects and components matters: the rejection test expects the
  // button at /objects/1/children/0/components/2.
  return R"({"format": 1, "name": "menu", "objects": [
    {"name": "Recorder", "components": [{"class": "Recorder"}]},
    {"name": "Canvas", "components": [{"class": "Canvas", "fields": {"reference_resolution": [1280, 720]}}],
     "children": [
       {"name": "Play", "components": [
          {"class": "RectTransform", "fields": {"size_delta": [200, 80]}},
          {"class": "Image"},
          {"class": "Button", "fields": {"shortcut": "space", "on_click": [)" +
         play_click + R"(]}}]},
       {"name": "Music", "components": [
          {"class": "RectTransform", "fields": {"anchored_position": [0, -200], "size_delta": [400, 40]}},
          {"class": "Image"},
          {"class": "Slider", "fields": {"min_value": 0, "max_value": 10, "whole_numbers": true, "value": 4,
             "on_value_changed": [{"target": "Recorder", "component": "Recorder", "method": "level"}]}}]}
     ]}
  ]})";
}

constexpr const char* k_good_click = R"({"target": "Recorder", "component": "Recorder", "method": "record", "arg": 3})";

class UiSceneTest : public ::testing::Test {
protected:
  // Types are registered before any scene is read, because scenes name their classes as text. The
  // stderr switch is not part of the fixture, so TearDown has to turn it back on for later tests.
  void SetUp() override {
    register_types();
    hv::set_log_to_stderr(false);
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  // Writes the scene and a build list that makes it index 0, then gives the world a new loader, so
  // one test can load several scenes in turn. Returns true when the status text is empty;
  // otherwise the message stays in `error` for the caller to check.
  bool load(const std::string& scene) {
    test_support::write_file(m_dir / "scenes/menu.json", scene);
    test_support::write_file(m_dir / "scenes/build.json", R"({"format": 1, "scenes": ["menu.json"]})");
    world.set_scene_source(std::make_unique<hv::SceneLoader>(m_dir / "scenes"));
    return (error = world.load_scene_now(0).text()).empty();
  }
  // Looks the object up afresh on each call and checks neither result, so it needs a successfully
  // loaded scene.
  Recorder& recorder() { return *world.resolve_path("Recorder")->get_component<Recorder>(); }

  test_support::TempDir m_dir;
  hv::World world;
  // Both systems are built on `world`, so they are declared after it and destroyed before it.
  hv::Input input{world};
  hv::UiSystem ui{world};
  std::string error;
};

TEST_F(UiSceneTest, ALoadedMenuAnswersProtocolClicksShortcutsAndSliderSets) {
  ASSERT_TRUE(load(menu_scene(k_good_click))) << error;
  auto& slider = *world.resolve_path("Canvas/Music")->get_component<hv::Slider>();
  EXPECT_EQ(slider.value(), 4.0f);
  world.step();
  EXPECT_THAT(recorder().calls, IsEmpty()) << "the scene's value fires nothing while loading";

  std::string why;
  ASSERT_TRUE((why = ui.click(*world.resolve_path("Canvas/Play")->get_component<hv::Button>()).text()).empty()) << why;
  world.step();
  EXPECT_THAT(recorder().calls, ElementsAre("record 3"));

  // The shortcut runs the same on_click list as the click above, so a second "record 3" is
  // expected.
  input.set_script_key(hv::Key::space, true);
  world.step();
  EXPECT_THAT(recorder().calls, ElementsAre("record 3", "record 3"));

  // Whole numbers round 6.6 to 7. The event fires inside set_value, with no step needed, and the
  // binding has no argument of its own, so the method receives the slider's value.
  slider.set_value(6.6f);
  EXPECT_THAT(recorder().calls, ElementsAre("record 3", "record 3", "level 7"));
}

TEST_F(UiSceneTest, ABadBindingIsRejectedAtLoadWithItsPath) {
  struct Case {
    const char* binding;
    const char* message;
  };
  // Each case spoils one part of an otherwise usable binding: a misspelt name, an object lacking
  // the component, a missing path, an argument of the wrong type or an unknown key.
  const Case cases[] = {
      {R"({"target": "Recorder", "component": "Recorder", "method": "recrod", "arg": 3})",
       "method: no method \"recrod\" in class Recorder"},
      {R"({"target": "Recorder", "component": "Recordr", "method": "record"})", "component: unknown component class \"Recordr\""},
      {R"({"target": "Canvas", "component": "Recorder", "method": "record"})", "component: no Recorder component on \"Canvas\""},
      {R"({"target": "Nowhere", "component": "Recorder", "method": "record"})", "target: no object at path \"Nowhere\""},
      {R"({"target": "Recorder", "component": "Recorder", "method": "record", "arg": "three"})",
       "arg: Recorder.record takes an integer, got a string"},
      {R"({"target": "Recorder", "component": "Recorder", "method": "ping", "arg": 1})",
       "arg: Recorder.ping takes no argument, got a number"},
      {R"({"target": "Recorder", "component": "Recorder", "method": "record", "args": 3})", "unknown key \"args\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binding);
    error.clear();
    EXPECT_FALSE(load(menu_scene(c.binding)));
    // The path leads to the Canvas, its first child Play, and Play's third component, the Button;
    // [0] is the binding's place in the list.
    EXPECT_THAT(error, HasSubstr("menu.json: /objects/1/children/0/components/2/fields/on_click: [0]: "));
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

TEST_F(UiSceneTest, AnUnknownShortcutKeyIsRejectedAtLoad) {
  std::string scene = menu_scene(k_good_click);
  // The 7 covers the five letters and both quotes, so the replacement brings its own quotes and
  // the scene remains valid JSON with only the key name wrong.
  scene.replace(scene.find("\"space\""), 7, "\"Spacebar\"");
  EXPECT_FALSE(load(scene));
  EXPECT_THAT(error, HasSubstr("fields/shortcut: unknown key name \"Spacebar\""));
}

}  // namespace
}  // namespace ui_test
