// The hopvale binary with a window: screenshots from the command line and from the control
// protocol, the message without a display, and --help / --version. Windows open on SDL's
// offscreen driver, so no X server is needed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/render/pixels.hpp"
#include "support/process.hpp"

namespace {

using nlohmann::json;
using test_support::run_process;
using test_support::TempDir;

// Passed as the child's environment in the offscreen runs. The X server test and the no-display
// test leave it out and unset the variable instead, since a forced driver would bypass the display
// they are about.
const std::vector<std::string> k_offscreen{"SDL_VIDEODRIVER=offscreen"};

// Builds the child's standard input: one request per line, the last one ended by a newline too.
// dump() without an indent keeps a request on one line, because line breaks inside strings are
// escaped.
std::string lines(std::initializer_list<json> requests) {
  std::string text;
  for (const auto& r : requests) text += r.dump() + "\n";
  return text;
}

// Answers keep the order of the output lines, so a test finds an answer by its request's position.
// parse() throws on a line that is not JSON, so a stray print on standard output fails the test.
std::vector<json> answers(const test_support::ProcessResult& r) {
  std::vector<json> out;
  for (const auto& line : r.out_lines()) out.push_back(json::parse(line));
  return out;
}

// A picture with some content: many colours, none covering almost all of it.
void expect_picture(const std::filesystem::path& file, int width, int height) {
  hv::Pixels p;
  std::string error;
  // A failed ASSERT leaves only this helper; the calling test runs on after it.
  ASSERT_TRUE((error = hv::read_image(file, p).text()).empty()) << error;
  EXPECT_EQ(p.width, width);
  EXPECT_EQ(p.height, height);
  std::map<std::uint32_t, int> colours;
  // Keeps the top four bits of red, green and blue and ignores alpha, so near shades count as one
  // colour: (250, 128, 16) gives 15, 8 and 1, packed as 0xF81. Slight noise on a blank frame
  // therefore does not pass for content.
  for (std::size_t i = 0; i < p.rgba.size(); i += 4)
    ++colours[static_cast<std::uint32_t>(p.rgba[i] >> 4) << 8 | static_cast<std::uint32_t>(p.rgba[i + 1] >> 4) << 4 | (p.rgba[i + 2] >> 4)];
  int most = 0;
  for (const auto& [colour, n] : colours) most = std::max(most, n);
  EXPECT_GE(colours.size(), 12u);
  // The multiplication comes first because 97 / 100 is 0 in integers. At 640 x 360 the commonest
  // colour must cover fewer than 223488 of 230400 pixels.
  EXPECT_LT(most, width * height * 97 / 100);
}

TEST(WindowBinary, ScreenshotDrawsTheSceneAndWritesAPictureOfTheWindowsSize) {
  TempDir dir;
  const auto file = dir / "menu.png";
  auto r = run_process(HOPVALE_BINARY,
                       {"--window", "640x360", "--scene", "0", "--frames", "5", "--screenshot", file.string(), "--data-dir",
                        (dir / "data").string()},
                       "", k_offscreen);
  ASSERT_EQ(r.status, 0) << r.err;
  expect_picture(file, 640, 360);
}

// The same through a real X server: Xvfb, as the project's set-up installs it.
TEST(WindowBinary, ScreenshotWorksUnderAnXServer) {
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) {
    // With the variable set to exactly 1 a missing xvfb-run fails the test; otherwise it is
    // skipped.
    const char* required = std::getenv("HOPVALE_REQUIRE_GPU");
    if (required != nullptr && std::string(required) == "1") FAIL() << "xvfb-run is missing: run scripts/install-deps.sh";
    GTEST_SKIP() << "xvfb-run is missing (scripts/install-deps.sh installs it)";
  }
  TempDir dir;
  const auto file = dir / "menu.png";
  // An inherited SDL_VIDEODRIVER or WAYLAND_DISPLAY could steer SDL away from the X server, so
  // both are removed. The -a option picks a free display number, which lets several runs go on at
  // once.
  auto r = run_process("/usr/bin/env",
                       {"-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", "/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", HOPVALE_BINARY,
                        "--window", "480x270", "--frames", "3", "--screenshot", file.string(), "--data-dir", (dir / "data").string()},
                       "");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_picture(file, 480, 270);
}

// A save folder that cannot be used (here a regular file) puts "Progress cannot be saved" up in a
// red box at the top centre; with a working folder the same pixels show the scene.
TEST(WindowBinary, TheSaveNoticeShowsWhileSavingFails) {
  TempDir dir;
  test_support::write_file(dir / "not_a_folder", "x");
  // Checks with EXPECT throughout, because ASSERT cannot be used in a function that returns a
  // value.
  auto red_pixels_under_the_notice = [&](const std::string& data_dir, const std::string& name) {
    const auto file = dir / name;
    auto r = run_process(HOPVALE_BINARY, {"--window", "640x360", "--scene", "1", "--frames", "5", "--screenshot", file.string(), "--data-dir", data_dir},
                         "", k_offscreen);
    EXPECT_EQ(r.status, 0) << r.err;
    hv::Pixels p;
    std::string error;
    EXPECT_TRUE((error = hv::read_image(file, p).text()).empty()) << error;
    int red = 0;
    // The notice is 198 x 29 pixels at the top centre of a 640 x 360 frame; this row runs under its text.
    const int y = 37;
    // Samples 160 pixels, x from 240 to 399, inside a centred box that spans about 221 to 419. The
    // width check keeps the fixed 640-pixel row stride below from being applied to a picture of
    // another width.
    for (int x = 240; x < 400 && p.width == 640; ++x) {
      const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4];
      if (px[0] > 110 && px[1] < 60 && px[2] < 60) ++red;
    }
    return red;
  };
  EXPECT_GT(red_pixels_under_the_notice((dir / "not_a_folder").string(), "failing.png"), 140);
  EXPECT_LT(red_pixels_under_the_notice((dir / "data").string(), "saving.png"), 20);
}

TEST(WindowBinary, ScreenshotIntoAMissingFolderFailsNamingTheFile) {
  TempDir dir;
  const auto file = dir / "no" / "such" / "folder" / "menu.png";
  auto r = run_process(HOPVALE_BINARY, {"--window", "320x180", "--frames", "1", "--screenshot", file.string(), "--data-dir", (dir / "data").string()},
                       "", k_offscreen);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
}

TEST(WindowBinary, WithoutADisplayItSaysInOneLineToRunHeadless) {
  TempDir dir;
  // Without WAYLAND_DISPLAY a Wayland client still tries the default socket in XDG_RUNTIME_DIR, so
  // that points at a temporary folder holding none.
  auto r = run_process("/usr/bin/env",
                       {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR=" + dir.path().string(), HOPVALE_BINARY,
                        "--data-dir", (dir / "data").string()},
                       "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  // Exactly one newline: a second line from a library would fail this as well.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(r.out.empty());
}

TEST(WindowBinary, HelpAndVersionPrintAndExit) {
  auto help = run_process(HOPVALE_BINARY, {"--help"}, "");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--window", "--fullscreen", "--screenshot", "--frames", "--headless", "--data-dir", "--scene", "--control"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  auto version = run_process(HOPVALE_BINARY, {"--version"}, "");
  EXPECT_EQ(version.status, 0);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(version.out.rfind("hopvale ", 0), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
}

TEST(WindowBinary, BadWindowOptionsAreUsageErrors) {
  // The first list spells out its type because the loop's element type is deduced from it; the
  // bare braces after it convert to that type. Each case needs at least two arguments for the
  // failure message.
  for (std::vector<std::string> args : {std::vector<std::string>{"--window", "wide"}, {"--window", "10x10"}, {"--frames", "0"},
                                        {"--headless", "--screenshot", "x.png"}}) {
    auto r = run_process(HOPVALE_BINARY, args, "", k_offscreen);
    EXPECT_EQ(r.status, 64) << args[0] << " " << args[1];
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(WindowBinary, TheProtocolTakesScreenshotsInAWindowedRun) {
  TempDir dir;
  const auto file = dir / "shot.png";
  auto r = run_process(HOPVALE_BINARY, {"--control", "--window", "320x180", "--scene", "0", "--data-dir", (dir / "data").string()},
                       lines({{{"op", "step"}, {"frames", 3}},
                              {{"op", "screenshot"}, {"file", file.string()}},
                              {{"op", "screenshot"}},
                              {{"op", "quit"}}}),
                       k_offscreen);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto a = answers(r);
  // Four requests, four answers: the size is checked before indexing. Answer 2 belongs to the
  // screenshot without a file, which is refused while the session carries on to quit with status
  // 0.
  ASSERT_EQ(a.size(), 4u) << r.out;
  EXPECT_TRUE(a[1]["ok"].get<bool>()) << a[1].dump();
  EXPECT_FALSE(a[2]["ok"].get<bool>());
  expect_picture(file, 320, 180);
}

TEST(WindowBinary, TheHeadlessProtocolRefusesScreenshots) {
  TempDir dir;
  auto r = run_process(HOPVALE_BINARY, {"--headless", "--data-dir", (dir / "data").string()},
                       lines({{{"op", "screenshot"}, {"file", (dir / "x.png").string()}}, {{"op", "quit"}}}));
  // The refusal is an answer and not an exit, so the run still ends with status 0.
  ASSERT_EQ(r.status, 0) << r.err;
  const auto a = answers(r);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_FALSE(a[0]["ok"].get<bool>());
  EXPECT_NE(a[0]["error"].get<std::string>().find("headless"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

}  // namespace
