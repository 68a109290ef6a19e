// `hopvale --record` and `--replay` as a bug report uses them: a headless session recorded with
// changing frame times, replayed twice and under two other --dt values (the recording fixes its
// own frame times, so --dt must not matter) to the same answers; and a recording damaged on one
// line, or written by another build, refused with that line's number and the reason.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace {

using json = nlohmann::json;
using test_support::read_file;
using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;

std::string lines(const std::vector<json>& requests) {
  std::string out;
  for (const auto& r : requests) out += r.dump() + "\n";
  return out;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) out.push_back(text.substr(start, end - start));
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p + "\n";
  return out;
}

// The end state a report compares, asked after the session (live) or after the replay (from stdin).
const std::vector<json> k_questions = {
    {{"op", "inspect"}, {"path", "Rabbit"}},
    {{"op", "inspect"}, {"path", "clan_member"}},
    {{"op", "store_list"}},
    {{"op", "quit"}},
};

// A level played with the frame times a loaded machine gives, through device feeds and clicks.
std::vector<json> session() {
  std::vector<json> s = {{{"op", "store_set"}, {"key", "coins"}, {"type", "int"}, {"value", 25}}};
  auto frame = [&](int n) { s.push_back({{"op", "frame"}, {"dt", 1.0 / 60.0 + (n % 5) * 0.0047}}); };
  int n = 0;
  for (; n < 10; ++n) frame(n);
  s.push_back({{"op", "click"}, {"path", "Canvas/Screen5_Message/CloseButton"}});
  frame(n++);
  s.push_back({{"op", "device"}, {"key", "W"}, {"down", true}});
  s.push_back({{"op", "device"}, {"motion", {4, 0}}});
  for (; n < 60; ++n) frame(n);
  s.push_back({{"op", "device"}, {"key", "A"}, {"down", true}});
  s.push_back({{"op", "step"}, {"frames", 20}});
  s.push_back({{"op", "device"}, {"touch", 3}, {"at", {150, 150}}, {"down", true}});
  s.push_back({{"op", "set"}, {"path", "Rabbit"}, {"component", "Transform"}, {"field", "rotation"}, {"value", {0, 45, 0}}});
  for (; n < 90; ++n) frame(n);
  s.push_back({{"op", "device"}, {"release", "devices"}});
  for (; n < 100; ++n) frame(n);
  return s;
}

class Replay : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<json> live = session();
    live.insert(live.end(), k_questions.begin(), k_questions.end());
    auto r = run_process(HOPVALE_BINARY, {"--headless", "--scene", "1", "--data-dir", (dir / "data").string(), "--record", file.string()},
                         lines(live));
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = split(r.out);
    ASSERT_GE(out.size(), k_questions.size());
    // The session's own answers to the questions: the last lines before the quit's.
    expected.assign(out.end() - static_cast<std::ptrdiff_t>(k_questions.size()), out.end());
    for (const auto& a : expected) ASSERT_TRUE(json::parse(a)["ok"].get<bool>()) << a;
  }

  test_support::ProcessResult replay(const std::filesystem::path& f, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--replay", f.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_process(HOPVALE_BINARY, args, lines(k_questions));
  }

  TempDir dir;
  std::filesystem::path file = dir / "session.jsonl";
  std::vector<std::string> expected;
};

TEST_F(Replay, ARecordingReplaysToTheSameAnswersEveryTimeAndUnderAnyDt) {
  const std::string recording = read_file(file);
  EXPECT_NE(recording.find(R"("key":"W")"), std::string::npos);
  EXPECT_NE(recording.find(R"({"op":"frame","dt":0.0166666675,"frames":20})"), std::string::npos) << "a step is its frames";
  EXPECT_EQ(recording.find("inspect"), std::string::npos) << "questions change nothing and are left out";

  const std::vector<std::vector<std::string>> runs = {{}, {}, {"--dt", "0.01"}, {"--dt", "0.05"}};
  for (const auto& extra : runs) {
    auto r = replay(file, extra);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(split(r.out), expected) << (extra.empty() ? "" : extra[1]);
  }
}

TEST_F(Replay, AWindowedReplayPlaysTheRecordingInAWindowAndEnds) {
  auto r = run_process(HOPVALE_BINARY, {"--replay", file.string(), "--window", "320x180"}, "", {"SDL_VIDEODRIVER=offscreen"});
  if (r.status == 1) GTEST_SKIP() << "no window here: " << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST_F(Replay, ADamagedLineOrAnotherBuildsRecordingStopsWithTheLineAndTheReason) {
  const std::vector<std::string> good = split(read_file(file));
  ASSERT_GT(good.size(), 20u);
  auto find = [&](const std::string& what) {
    for (std::size_t i = 0; i < good.size(); ++i)
      if (good[i].find(what) != std::string::npos) return i;
    ADD_FAILURE() << "no line with " << what;
    return std::size_t{0};
  };
  struct Damage {
    std::size_t line;  // 0-based
    std::string text;
    std::string why;
    std::size_t reported = 0;  // the line named, when not the damaged one (0: the damaged one)
  } cases[] = {
      {0, R"({"op":"recording","format":1,"build":"hopvale 0.0.1","scene":1,"seed":1,"dt":0.0166666675})", "recorded by \"hopvale 0.0.1\""},
      {0, R"({"op":"recording","format":7})", "line format 7"},
      {0, R"({"op":"step","frames":1})", "not a Hopvale recording"},
      {0, R"({"op":1})", "not a Hopvale recording"},
      {find("\"key\":\"W\""), R"({"op":"device","key":"Wobble","down":true})", "\"key\" must name a key"},
      {find("\"frame\""), R"({"op":"frame","dt":-1})", "\"dt\" must be seconds"},
      {find("\"frame\""), R"({"op":"frame","dt":0.0166)", "malformed request"},
      {find("CloseButton"), R"({"op":"click","path":"Canvas/NoSuchButton"})", "no object at"},
      {find("\"touch\""), R"({"op":"device","touch":3,"at":[150],"down":true})", "\"at\" must be [x, y]"},
      {find("store_set"), R"({"op":"recording","format":1})", "header belongs on its first line"},
      {find("\"key\":\"A\""), "\x01\x02 garbage \xff", "malformed request"},
      // A pointer that lands elsewhere than it did: the replay says where the two went apart.
      {find("\"touch\""), R"({"op":"device","touch":3,"at":[1000,700],"down":true})", "the replay went another way",
       find("\"op\":\"ui\"")},
      {find("\"op\":\"ui\""), R"({"op":"ui","event":"press","path":"Canvas/Elsewhere","pointer":1})",
       "the recorded pointer did press Canvas/Elsewhere (pointer 1) in the frame before, the replay's did press "
       "Canvas/Screen0_PlayView/MoveStick (pointer 1)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> damaged = good;
    damaged[c.line] = c.text;
    const auto bad = dir / "damaged.jsonl";
    write_file(bad, join(damaged));
    auto r = replay(bad);
    EXPECT_EQ(r.status, 65) << c.text << "\n" << r.err;
    const std::string where = bad.string() + ":" + std::to_string((c.reported != 0 ? c.reported : c.line) + 1) + ": ";
    EXPECT_NE(r.err.find(where), std::string::npos) << "expected " << where << " in: " << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << "expected \"" << c.why << "\" in: " << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }

  // Cut short in the middle of a line, as a crash during a write leaves it.
  std::string cut = join(good);
  cut.resize(cut.size() - good.back().size() / 2 - 1);
  write_file(dir / "cut.jsonl", cut);
  auto r = replay(dir / "cut.jsonl");
  EXPECT_EQ(r.status, 65);
  EXPECT_NE(r.err.find(":" + std::to_string(good.size()) + ": malformed request"), std::string::npos) << r.err;

  auto missing = replay(dir / "nowhere.jsonl");
  EXPECT_EQ(missing.status, 66);
  EXPECT_NE(missing.err.find("cannot read the recording"), std::string::npos) << missing.err;
}

}  // namespace
