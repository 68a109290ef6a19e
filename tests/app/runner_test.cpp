// The control protocol answered in-process against the real gameplay scene.

#include <cmath>

#include <gtest/gtest.h>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "support/host_settings.hpp"

namespace {

using hv::Json;

// Sends requests to a host started at scene 1 that has not run a frame yet, so the first single
// step reports frame 1. The host is declared before the runner, which is built on it and has to be
// destroyed first. Log output stays off stderr while a test runs.
class Protocol : public ::testing::Test {
protected:
  static hopvale::HostSettings settings() { return test_support::in_memory_host(); }

  void SetUp() override {
    hv::set_log_to_stderr(false);
    std::string error;
    ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  // Goes through text both ways, so writing and parsing the JSON are exercised along with the
  // operation itself.
  Json ask(const Json& request) { return Json::parse(runner.handle(request.dump())); }

  hopvale::GameHost host{settings()};
  hopvale::Runner runner{host};
};

TEST_F(Protocol, FindsByNameTagAndClassInSceneOrder) {
  EXPECT_EQ(ask({{"op", "find"}, {"tag", "Player"}})["paths"], Json::array({"Rabbit"}));
  EXPECT_EQ(ask({{"op", "find"}, {"class", "Play_code"}})["paths"], Json::array({"GameController"}));
  Json texts = ask({{"op", "find"}, {"class", "Text"}})["paths"];
  ASSERT_FALSE(texts.empty());
  // Reading the last entry needs a non-empty array, hence the ASSERT before it. CoinsLabel coming
  // last is what checks the scene order.
  EXPECT_EQ(texts.back(), "Canvas/CoinsLabel");
  EXPECT_EQ(ask({{"op", "find"}, {"name", "Level7"}})["paths"], Json::array({"Levels/Level7"}));
  // A find with no name, tag or class is refused rather than answered with the whole scene.
  EXPECT_FALSE(ask({{"op", "find"}})["ok"].get<bool>());
}

// Transform is listed first and the behaviour second. An object reference travels as "ref" with a
// path, a reference to a component adds "component", and an asset travels as "asset" with its
// name.
TEST_F(Protocol, InspectShowsFlagsPoseAndEveryDescribedField) {
  Json a = ask({{"op", "inspect"}, {"path", "GameController"}});
  ASSERT_TRUE(a["ok"].get<bool>()) << a;
  ASSERT_EQ(a["components"].size(), 2u);
  EXPECT_EQ(a["components"][0]["class"], "Transform");
  const Json& fields = a["components"][1]["fields"];
  EXPECT_EQ(a["components"][1]["class"], "Play_code");
  EXPECT_EQ(fields["Player"], (Json{{"ref", "Rabbit"}}));
  EXPECT_EQ(fields["screen"].size(), 7u);
  EXPECT_EQ(fields["levels"].size(), 10u);
  EXPECT_EQ(fields["Coins_"]["component"], "Text");
  EXPECT_EQ(fields["Selected"][2], (Json{{"asset", "Skin2"}}));
  EXPECT_FALSE(ask({{"op", "inspect"}, {"path", "Nowhere"}})["ok"].get<bool>());
}

TEST_F(Protocol, SetGetAndCallActAsABindingWould) {
  // Clears the minimap reference; the get that follows must then answer null, not an empty path.
  Json rabbit_move = {{"op", "set"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "minimap"},
                      {"value", nullptr}};
  EXPECT_TRUE(ask(rabbit_move)["ok"].get<bool>());
  EXPECT_TRUE(ask({{"op", "get"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "minimap"}})["value"].is_null());
  EXPECT_TRUE(ask({{"op", "set"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "Player"},
                   {"value", {{"ref", "Canvas/Panel"}}}})["ok"].get<bool>());
  // A reference to a missing object and text for a number are both refused, rather than stored as
  // null or 0.
  EXPECT_FALSE(ask({{"op", "set"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "Player"},
                    {"value", {{"ref", "No/Such"}}}})["ok"].get<bool>());
  EXPECT_FALSE(ask({{"op", "set"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "number"},
                    {"value", "three"}})["ok"].get<bool>());

  ask({{"op", "step"}, {"frames", 1}});
  // Screen 3 must be up after one more frame. The step before this call has already brought up the
  // opening message screen, so the choice is made after it.
  EXPECT_TRUE(ask({{"op", "call"}, {"path", "GameController"}, {"component", "Play_code"}, {"method", "new_screen"},
                   {"arg", 3}})["ok"].get<bool>());
  ask({{"op", "step"}, {"frames", 1}});
  EXPECT_TRUE(ask({{"op", "inspect"}, {"path", "Canvas/Screen3_Fail"}})["active_self"].get<bool>());
  // reload_scene is refused because of the argument it is given, and the call after it because
  // there is no such method.
  EXPECT_FALSE(ask({{"op", "call"}, {"path", "GameController"}, {"component", "Play_code"}, {"method", "reload_scene"},
                    {"arg", 1}})["ok"].get<bool>());
  EXPECT_FALSE(ask({{"op", "call"}, {"path", "GameController"}, {"component", "Play_code"}, {"method", "fly"}})["ok"].get<bool>());
}

TEST_F(Protocol, StoreKeysTravelAsTheirOwnType) {
  EXPECT_TRUE(ask({{"op", "store_set"}, {"key", "sound_"}, {"type", "float"}, {"value", 0.5}})["ok"].get<bool>());
  // 0.5 is exact both as a float and as a double, so plain equality works.
  EXPECT_EQ(ask({{"op", "store_get"}, {"key", "sound_"}, {"type", "float"}})["value"], 0.5);
  EXPECT_EQ(ask({{"op", "store_get"}, {"key", "current_level"}})["present"], false);
  // With no type given the key is treated as an int, so 1.5 is refused instead of being cut to 1.
  EXPECT_FALSE(ask({{"op", "store_set"}, {"key", "coins"}, {"value", 1.5}})["ok"].get<bool>());
  EXPECT_FALSE(ask({{"op", "store_set"}, {"key", "coins"}, {"type", "double"}, {"value", 1}})["ok"].get<bool>());
}

TEST_F(Protocol, SceneLoadsAndLogLinesAreReported) {
  ask({{"op", "log"}});  // drop what the start wrote
  ask({{"op", "step"}, {"frames", 1}});
  ask({{"op", "call"}, {"path", "GameController"}, {"component", "Play_code"}, {"method", "exit_screen"}});
  ask({{"op", "step"}, {"frames", 1}});
  Json services = ask({{"op", "services"}});
  // The fixture's start accounts for the 1 and exit_screen for the 0: leaving goes to the menu
  // scene and asks for no quit.
  EXPECT_EQ(services["scene_loads"], Json::array({1, 0}));
  EXPECT_EQ(services["quits"], 0);
  EXPECT_FALSE(ask({{"op", "load_scene"}, {"index", 9}})["ok"].get<bool>());
  Json log = ask({{"op", "log"}});
  EXPECT_TRUE(log["lines"].is_array());
  EXPECT_TRUE(ask({{"op", "load_scene"}, {"index", 1}})["ok"].get<bool>());
}

TEST_F(Protocol, DebugLinesComeOnlyWhenAskedForAndInTheOrderWritten) {
  auto messages = [](const Json& answer, const char* level) {
    std::vector<std::string> out;
    for (const Json& line : answer["lines"])
      if (line["level"] == level) out.push_back(line["message"].get<std::string>());
    return out;
  };
  // The level is stored before the scene is loaded again, so the new scene starts at level 4.
  ask({{"op", "store_set"}, {"key", "level"}, {"type", "int"}, {"value", 4}});
  ASSERT_TRUE(ask({{"op", "load_scene"}, {"index", 1}})["ok"].get<bool>());
  ask({{"op", "log"}});
  ask({{"op", "step"}, {"frames", 3}});
  // Level 4's every-frame check writes a debug line per frame; a plain "log" leaves them out.
  EXPECT_TRUE(messages(ask({{"op", "log"}}), "debug").empty());
  // The plain "log" above must have discarded the first three frames' debug lines; the ratio
  // checked below would fail if they were still held.
  ask({{"op", "step"}, {"frames", 3}});
  hv::log_warning("a warning between the frames");
  ask({{"op", "step"}, {"frames", 2}});
  Json debug = ask({{"op", "log"}, {"level", "debug"}});
  ASSERT_TRUE(debug["ok"].get<bool>()) << debug;
  const std::vector<std::string> traced = messages(debug, "debug");
  EXPECT_GE(traced.size(), 5u);
  // The warning stands between the third and the fourth frame's lines, as written.
  std::size_t warning_at = 0, debug_before = 0;
  for (std::size_t i = 0; i < debug["lines"].size(); ++i)
    if (debug["lines"][i]["level"] == "warning") warning_at = i;
  for (std::size_t i = 0; i < warning_at; ++i)
    if (debug["lines"][i]["level"] == "debug") ++debug_before;
  // Three frames lie before the warning and two after it. With n lines a frame that is 3n out of
  // 5n, and 3n * 5 equals 5n * 3 whatever n is. Three older frames still held would give 6n out of
  // 8n, so 30n against 24n.
  EXPECT_EQ(debug_before * 5, traced.size() * 3) << debug;
  EXPECT_TRUE(ask({{"op", "log"}, {"level", "debug"}})["lines"].empty()) << "taken lines are gone";
  EXPECT_FALSE(ask({{"op", "log"}, {"level", "chatty"}})["ok"].get<bool>());
}

TEST_F(Protocol, InputOperationsActThroughTheInputAndUiLayers) {
  EXPECT_TRUE(ask({{"op", "axis"}, {"name", "Horizontal"}, {"value", 0.5}})["ok"].get<bool>());
  EXPECT_TRUE(ask({{"op", "button"}, {"name", "Jump"}, {"down", true}})["ok"].get<bool>());
  EXPECT_TRUE(ask({{"op", "key"}, {"key", "Space"}, {"down", false}})["ok"].get<bool>());
  // Canvas/Panel exists but carries no Button, while Nowhere is no object at all, and the messages
  // must tell these two apart. A missing value, a missing "down" and a release that names nothing
  // are refused as well.
  struct Refused {
    Json request;
    const char* why;
  } refused[] = {
      {{{"op", "axis"}, {"name", "Sideways"}, {"value", 1}}, "no axis named"},
      {{{"op", "axis"}, {"name", "Horizontal"}}, "must be a number"},
      {{{"op", "button"}, {"name", "Jump"}}, "\"down\""},
      {{{"op", "key"}, {"key", "NoSuchKey"}, {"down", true}}, "no key named"},
      {{{"op", "click"}, {"path", "Canvas/Panel"}}, "no Button"},
      {{{"op", "press"}, {"path", "Nowhere"}}, "no object"},
      {{{"op", "release"}}, "missing"},
  };
  for (const auto& r : refused) {
    Json a = ask(r.request);
    EXPECT_FALSE(a["ok"].get<bool>()) << r.request;
    EXPECT_NE(a["error"].get<std::string>().find(r.why), std::string::npos) << a;
  }
}

TEST_F(Protocol, ClickRunsTheBindingNextFrameAndAnInactiveButtonRefuses) {
  const Json close = {{"op", "click"}, {"path", "Canvas/Screen5_Message/CloseButton"}};
  const Json number = {{"op", "get"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "number"}};
  ask({{"op", "step"}, {"frames", 1}});  // the message screen is up
  EXPECT_TRUE(ask(close)["ok"].get<bool>());
  EXPECT_EQ(ask(number)["value"], 5);  // queued: it runs in the next frame's input step
  ask({{"op", "step"}, {"frames", 1}});
  // The button's binding has run and number has gone from 5 to 0; the hidden screen is checked one
  // frame later.
  EXPECT_EQ(ask(number)["value"], 0);
  ask({{"op", "step"}, {"frames", 1}});  // the message screen is hidden now
  Json refused = ask(close);
  EXPECT_FALSE(refused["ok"].get<bool>());
  EXPECT_NE(refused["error"].get<std::string>().find("inactive"), std::string::npos) << refused;
}

TEST_F(Protocol, TransformsAreReadAndWrittenAsFieldsAndMovedBodiesAndAgentsFollow) {
  auto transform = [](const char* path, const char* field) {
    return Json{{"op", "get"}, {"path", path}, {"component", "Transform"}, {"field", field}};
  };
  auto place = [](const char* path, const char* field, Json value) {
    return Json{{"op", "set"}, {"path", path}, {"component", "Transform"}, {"field", field}, {"value", std::move(value)}};
  };
  // Compares three numbers one axis at a time. A difference has to exceed the tolerance to fail,
  // so 0.0 asks for exact equality.
  auto near = [](const Json& a, const Json& b, double tolerance) {
    for (std::size_t i = 0; i < 3; ++i)
      if (std::abs(a[i].get<double>() - b[i].get<double>()) > tolerance) return false;
    return true;
  };
  ask({{"op", "step"}, {"frames", 2}});

  // Inspect and get agree; rotations travel as Euler degrees.
  Json inspected = ask({{"op", "inspect"}, {"path", "Rabbit"}})["components"][0];
  ASSERT_EQ(inspected["class"], "Transform");
  for (const char* f : {"position", "rotation", "local_position", "local_rotation", "local_scale"})
    EXPECT_EQ(ask(transform("Rabbit", f))["value"], inspected["fields"][f]) << f;
  EXPECT_TRUE(ask(place("Rabbit", "rotation", {0, 90, 0}))["ok"].get<bool>());
  // The angles are turned into a rotation and back, so a small rounding error is allowed.
  EXPECT_TRUE(near(ask(transform("Rabbit", "rotation"))["value"], Json{0, 90, 0}, 1e-3));

  // The rabbit's dynamic body is teleported, not pulled back to where physics had it.
  EXPECT_TRUE(ask(place("Rabbit", "position", {3, 0.5, 4}))["ok"].get<bool>());
  ask({{"op", "step"}, {"frames", 10}});
  Json rabbit = ask(transform("Rabbit", "position"))["value"];
  // Height is left out, since a dynamic body may fall or settle during the ten frames.
  EXPECT_NEAR(rabbit[0].get<double>(), 3.0, 0.05) << rabbit;
  EXPECT_NEAR(rabbit[2].get<double>(), 4.0, 0.05) << rabbit;

  // An agent is warped to the mesh: lifted above it, it comes back down onto the ground at once.
  Json member = ask(transform("partner", "position"))["value"];
  Json lifted = {member[0].get<double>() + 0.5, member[1].get<double>() + 1.5, member[2].get<double>()};
  EXPECT_TRUE(ask(place("partner", "position", lifted))["ok"].get<bool>());
  ask({{"op", "step"}, {"frames", 1}});
  Json warped = ask(transform("partner", "position"))["value"];
  // x must stay near the new place while y returns to the old one. A write that did nothing would
  // miss x by 0.5, and one that kept the lifted height would miss y by 1.5, both beyond the 0.3
  // allowed.
  EXPECT_NEAR(warped[0].get<double>(), lifted[0].get<double>(), 0.3) << warped;
  EXPECT_NEAR(warped[1].get<double>(), member[1].get<double>(), 0.3) << warped;

  struct Refused {
    Json request;
    const char* why;
  } refused[] = {
      {place("Rabbit", "size", {1, 1, 1}), "no field \"size\""},
      {place("Rabbit", "position", "here"), "position: expected an array of 3 numbers"},
      {place("Rabbit", "local_scale", {1, 1}), "expected an array of 3 numbers"},
      {transform("Rabbit", "velocity"), "Transform has no field"},
      {{{"op", "get"}, {"path", "Rabbit"}, {"component", "Transform"}}, "missing \"field\""},
      {{{"op", "set"}, {"path", "Rabbit"}, {"component", "Transform"}, {"field", "position"}}, "missing \"value\""},
  };
  for (const auto& r : refused) {
    Json a = ask(r.request);
    EXPECT_FALSE(a["ok"].get<bool>()) << r.request;
    EXPECT_NE(a.value("error", std::string()).find(r.why), std::string::npos) << a;
  }
  // The refused two-number local_scale wrote no part of itself: the scale is still exactly 1 on
  // the three axes.
  EXPECT_TRUE(near(ask(transform("Rabbit", "local_scale"))["value"], Json{1, 1, 1}, 0.0));
}

TEST_F(Protocol, RefusesNumbersOutOfRangeBeforeNarrowingThem) {
  ask({{"op", "step"}, {"frames", 1}});
  const Json huge_unsigned = Json(std::uint64_t{18446744073709551615u});
  // Several of these would look valid if narrowed to 32 bits first: 4294967297 is 2^32 + 1 and
  // would become scene 1 or 1 coin, and 4294967296 would become component index 0. 1e39 fits a
  // double but not a float, which ends near 3.4e38. A count of 1000001 is one past the limit.
  struct Refused {
    Json request;
    const char* why;
  } refused[] = {
      {{{"op", "step"}, {"frames", 1000001}}, "0..1000000"},
      {{{"op", "step"}, {"frames", -1}}, "0..1000000"},
      {{{"op", "step"}, {"frames", 2.5}}, "0..1000000"},
      {{{"op", "step"}, {"frames", huge_unsigned}}, "0..1000000"},
      {{{"op", "load_scene"}, {"index", 4294967297ll}}, "\"index\""},
      {{{"op", "load_scene"}, {"index", -1}}, "\"index\""},
      {{{"op", "load_scene"}, {"index", huge_unsigned}}, "\"index\""},
      {{{"op", "get"}, {"path", "GameController"}, {"component", "Play_code"}, {"index", 4294967296ll}, {"field", "number"}}, "\"index\""},
      {{{"op", "store_set"}, {"key", "coins"}, {"value", 4294967297ll}}, "out of range"},
      {{{"op", "store_set"}, {"key", "coins"}, {"value", huge_unsigned}}, "out of range"},
      {{{"op", "store_set"}, {"key", "sound"}, {"type", "float"}, {"value", 1e39}}, "out of range"},
      {{{"op", "axis"}, {"name", "Horizontal"}, {"value", 1e39}}, "finite"},
      {{{"op", "set"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "number"}, {"value", huge_unsigned}},
       "out of range"},
      {{{"op", "call"}, {"path", "GameController"}, {"component", "Play_code"}, {"method", "new_screen"}, {"arg", huge_unsigned}},
       "out of range"},
  };
  for (const auto& r : refused) {
    Json a = ask(r.request);
    EXPECT_FALSE(a["ok"].get<bool>()) << r.request;
    EXPECT_NE(a.value("error", std::string()).find(r.why), std::string::npos) << a;
  }
  EXPECT_EQ(ask({{"op", "store_get"}, {"key", "coins"}})["present"], false) << "no refused write got through";
  // number still holds the 5 it had after the first frame, so the refused set left it alone.
  EXPECT_EQ(ask({{"op", "get"}, {"path", "GameController"}, {"component", "Play_code"}, {"field", "number"}})["value"], 5);
  // A step of 0 frames is allowed and runs nothing, which makes it a way to read the frame
  // counter.
  Json frame = ask({{"op", "step"}, {"frames", 0}});
  EXPECT_EQ(frame["frame"], 1) << "no refused step ran a frame";
}


// The refused line must leave no trace: the next one is answered and reports frame 1, so no frame
// ran for the first.
TEST_F(Protocol, ALineWithAByteOrderMarkIsMalformedAndTheNextLineIsAnswered) {
  // Sent as raw text, since ask() cannot put bytes before the object. The last hex escape ends at
  // the brace, which is not a hex digit, so the mark stays three bytes long.
  Json refused = Json::parse(runner.handle("\xEF\xBB\xBF{\"op\":\"step\",\"frames\":1}"));
  EXPECT_FALSE(refused["ok"].get<bool>());
  EXPECT_NE(refused["error"].get<std::string>().find("malformed"), std::string::npos) << refused;
  Json next = Json::parse(runner.handle("{\"op\":\"step\",\"frames\":1}"));
  EXPECT_TRUE(next["ok"].get<bool>());
  EXPECT_EQ(next["frame"], 1);
}


}  // namespace
