// The one error type: how its lines read, what an ok result costs, and number text read without
// exceptions.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/reflect.hpp"
#include "engine/core/result.hpp"

namespace {

TEST(ErrorText, LeavesOutTheEmptyPartsOfFileAndPath) {
  struct Case {
    hv::Error error;
    const char* text;
  };
  // The constructor takes message, path and file, while the text prints them in the reverse order,
  // joined by ": ". An empty part goes together with its separator.
  const Case cases[] = {
      {hv::Error("expected a number, got a string", "/objects/12/components/0/fields/Attack_Power", "scenes/gameplay.json"),
       "scenes/gameplay.json: /objects/12/components/0/fields/Attack_Power: expected a number, got a string"},
      {hv::Error("cannot read the build list", "", "scenes/build.json"), "scenes/build.json: cannot read the build list"},
      {hv::Error("integer out of range", "/index"), "/index: integer out of range"},
      {hv::Error("button Canvas/Play is inactive"), "button Canvas/Play is inactive"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.text(), c.text);
  hv::Error at_line("malformed request", "", "session.jsonl");
  at_line.line = 12;
  EXPECT_EQ(at_line.text(), "session.jsonl:12: malformed request") << "a line-based file reads FILE:LINE";
}

TEST(ErrorText, PathStepsAreAddedOutsideInAndTheNearestFileWins) {
  hv::Status status = hv::Status::failure("expected a bool, got a number");
  // Each at() puts its step in front of the path so far, so "/enabled" becomes
  // "/components/3/enabled" as the error travels outwards. The first in() sets the file and the
  // second leaves it alone, so the file closest to the fault is the one reported.
  status = std::move(status).at("/enabled").at("/components/3").in("scenes/shared/rabbit.json").in("scenes/gameplay.json");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.text(), "scenes/shared/rabbit.json: /components/3/enabled: expected a bool, got a number");
  hv::Status fine;
  EXPECT_TRUE(std::move(fine).at("/x").in("a.json").ok()) << "an ok status takes no place";
  EXPECT_EQ(fine.text(), "");
}

TEST(ResultValue, HoldsTheValueOrTheErrorAndItsStatus) {
  // A unique_ptr cannot be copied, so this also requires Result to take its value by move.
  hv::Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
  ASSERT_TRUE(made.ok());
  // The first star reaches the unique_ptr in the result, the second the int it owns.
  EXPECT_EQ(**made, 7);
  EXPECT_TRUE(made.status().ok());
  hv::Result<std::unique_ptr<int>> refused = hv::Error("too large for a navigation mesh", "", "level.navmesh");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.text(), "level.navmesh: too large for a navigation mesh");
  EXPECT_EQ(refused.status().text(), refused.text());
}

TEST(ReflectedValues, ReadFailuresKeepTheirWordsAndArrayIndex) {
  struct Case {
    hv::Json json;
    const char* text;
  };
  // The array reader puts the index of the failing element in front of that element's message.
  // 1e300 is a valid double but lies beyond the largest float, about 3.4e38, and has to be
  // refused, not turned into infinity.
  const Case cases[] = {
      {hv::Json("x"), "expected a number, got a string"},
      {hv::Json::array({1, "two", 3}), "[1]: expected a number, got a string"},
      {hv::Json(1e300), "number out of range"},
  };
  for (const Case& c : cases) {
    if (c.json.is_array()) {
      std::vector<float> out;
      EXPECT_EQ(hv::ValueTraits<std::vector<float>>::from_json(c.json, out, hv::detail::null_resolver()).text(), c.text);
    } else {
      float out = 0;
      EXPECT_EQ(hv::ValueTraits<float>::from_json(c.json, out, hv::detail::null_resolver()).text(), c.text);
    }
  }
}

TEST(ParseNumber, ReadsTheWholeTextOrNothing) {
  EXPECT_EQ(hv::parse_number<int>("42"), 42);
  EXPECT_EQ(hv::parse_number<int>("-7"), -7);
  EXPECT_EQ(hv::parse_number<float>("0.25"), 0.25f);
  // Spaces and trailing letters are refused, not skipped, a sign needs digits after it, and the
  // long row of nines does not fit an int.
  for (const char* bad : {"", " 4", "4 ", "4x", "x", "99999999999999999999", "+"})
    EXPECT_FALSE(hv::parse_number<int>(bad).has_value()) << '"' << bad << '"';
  // The minus sign must not wrap round to 4294967295.
  EXPECT_FALSE(hv::parse_number<std::uint32_t>("-1").has_value());
  // Too large for float, and refused where infinity would be the other possible answer.
  EXPECT_FALSE(hv::parse_number<float>("1e400").has_value());
}

}  // namespace
