// The demo: the playthrough bot plays the story through the demo's own frame loop (headless here,
// one world step per frame; the window runs the same loop with drawing), on a store in memory, and
// a press on a device hands the controls to the player.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/demo.hpp"
#include "app/game_host.hpp"
#include "app/windowed.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/render/pixels.hpp"
#include "support/host_settings.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using hv::Json;
using test_support::TempDir;

// Keeps the log off stderr for the length of each test. The host is built in start() and not in
// the constructor because the ASSERT macros return from the function they stand in, which a
// constructor does not allow. Such a return leaves only start(), so tests call it inside
// ASSERT_NO_FATAL_FAILURE to stop as well.
class Demo : public ::testing::Test {
protected:
  Demo() { hv::set_log_to_stderr(false); }
  ~Demo() override { hv::set_log_to_stderr(true); }

  // The demo's host on settings that name a save folder on disk: the demo must not use it.
  void start() {
    hopvale::HostSettings base = test_support::in_memory_host();
    // Undoes the in-memory setting, so a store in memory can only come from demo_host_settings().
    base.in_memory_store = false;
    base.data_dir = data.path();
    host = std::make_unique<hopvale::GameHost>(hopvale::demo_host_settings(base));
    ASSERT_TRUE(host->ok()) << host->error();
    hopvale::prepare_demo_store(*host);
    hv::Status started = host->start(hopvale::k_demo_scene);
    ASSERT_TRUE(started) << started.text();
  }

  // Declared before the host, so it is destroyed after it: the folder object outlives the host
  // that was given its path.
  TempDir data;
  std::unique_ptr<hopvale::GameHost> host;
};

TEST_F(Demo, PlaysTheLevelsInOrderToLevelThreeOnAStoreInMemory) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Starts with the value found after start(), so the list is never empty and back() below is
  // valid. The -1 would show a store with no level in it.
  std::vector<int> levels{host->store().get_int("level", -1)};  // the stored level each time it changes
  hopvale::DemoGame game(*host, [this, &levels] {
    host->world().step();
    // Adds a level only on a change: stored values 0, 0, 1, 1, 2, 3 give {0, 1, 2, 3}. A level
    // skipped or gone back to would therefore show in the list.
    if (const int level = host->store().get_int("level", -1); level != levels.back()) levels.push_back(level);
    return true;
  });
  const hopvale::DemoOutcome outcome = hopvale::play_demo(game, 3);
  EXPECT_EQ(outcome.end, hopvale::DemoEnd::level) << outcome.message;
  EXPECT_EQ(outcome.cleared, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(host->settings().in_memory_store);
  EXPECT_TRUE(std::filesystem::is_empty(data.path())) << "the demo wrote into the save folder";
}

// Bot requests that let go of something: the stick back to rest, a button released.
bool lets_go(const Json& request) {
  // The defaults lean towards holding: an axis request without a value reads as 1.0 and a button
  // without "down" as pressed, so an incomplete request does not pass as letting go.
  const std::string op = request.value("op", "");
  if (op == "axis") return request.value("value", 1.0) == 0.0;
  if (op == "button") return !request.value("down", true);
  return op == "release";
}
// True for requests that work the controls, let-goes included, as against those that only ask
// about the game.
bool is_input(const Json& request) {
  const std::string op = request.value("op", "");
  return op == "axis" || op == "button" || op == "key" || op == "click" || op == "press" || op == "release";
}

TEST_F(Demo, AKeyPressHandsTheControlsToThePlayerAndTheBotLetsGoAndAsksNothingMore) {
  ASSERT_NO_FATAL_FAILURE(start());
  hv::Input& input = *host->world().find_system<hv::Input>();
  const int handover = 5 * 60;  // in level 0, while the bot goes after food
  int frames = 0;
  std::vector<std::pair<int, Json>> requests;  // by the frame they came after
  hopvale::DemoGame game(*host, [&] {
    // The count goes up first, so the key is fed on the 300th call, and before the step, so that
    // same step already runs with it.
    if (++frames == handover) input.feed_key(hv::Key::w, true);  // as the device source feeds a press
    host->world().step();
    return true;
  });
  // Each request is stored with the number of frames begun so far. Those sent after the 300th
  // frame carry 300, which is how the loop below tells them from the bot's play.
  game.set_request_observer([&](const Json& request) { requests.emplace_back(frames, request); });
  const hopvale::DemoOutcome outcome = hopvale::play_demo(game);

  EXPECT_EQ(outcome.end, hopvale::DemoEnd::handed_over) << outcome.message;
  EXPECT_EQ(frames, handover) << "the bot ran frames after the press";
  int driving = 0;
  for (const auto& [frame, request] : requests) {
    if (frame < handover) driving += is_input(request) ? 1 : 0;
    else EXPECT_TRUE(lets_go(request)) << "after the handover the bot asked " << request.dump();
  }
  // Without this the test would also pass for a bot that never steered and so had nothing to let
  // go of.
  EXPECT_GT(driving, 10) << "the bot was not at the controls before the press";

  // Play goes on with the player's key alone: the stick the bot held is at rest, W walks on.
  const std::size_t asked = requests.size();
  for (int i = 0; i < 30; ++i) host->world().step();
  EXPECT_EQ(requests.size(), asked);
  EXPECT_GT(input.get_axis("Vertical"), 0.5f);
  // No key is down for this axis, so a value other than zero could only be left over from the bot.
  EXPECT_EQ(input.get_axis("Horizontal"), 0.0f);
  input.feed_key(hv::Key::w, false);
  for (int i = 0; i < 60; ++i) host->world().step();
  EXPECT_EQ(input.get_axis("Vertical"), 0.0f);
  EXPECT_EQ(input.get_axis("Horizontal"), 0.0f);
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

// The same in a window, with a real key event on SDL's queue as the window system delivers it.
TEST(WindowedDemo, AKeyOnTheWindowHandsOverAndTheWindowPlaysOnWithThatKey) {
  hv::set_log_to_stderr(false);
  // The last argument 0 keeps a value already in the environment, so a run can still choose
  // another driver.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  TempDir data;
  hopvale::WindowedOptions options;
  options.host = test_support::in_memory_host();
  options.host.in_memory_store = false;
  options.host.data_dir = data.path();
  options.width = 480;
  options.height = 270;
  options.demo = true;
  int status = 0;
  hv::Result<std::unique_ptr<hopvale::WindowedPlay>> opened = hopvale::WindowedPlay::open(options, &status);
  // Turned back on before the skip and failure exits below, so they do not leave later tests
  // without a log.
  hv::set_log_to_stderr(true);
  if (!opened) {
    const char* required = std::getenv("HOPVALE_REQUIRE_GPU");
    // Only status 1 may skip, and only if HOPVALE_REQUIRE_GPU is not "1". With it set to "1", or
    // with another status, a window that does not open is a failure.
    if (status == 1 && (required == nullptr || std::string(required) != "1")) GTEST_SKIP() << "no window here: " << opened.text();
    FAIL() << opened.text();
  }
  std::unique_ptr<hopvale::WindowedPlay> play = std::move(opened).value();
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  // SDL copies the event into its queue, so the local may go out of scope. SDL_PushEvent returns 1
  // when the event was queued; 0 means a filter dropped it, and that fails here too.
  auto key = [&](bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_W;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  const int press_at = 150;
  const hopvale::WindowedDemo demo = play->demo([&](int frame) {
    if (frame == press_at) key(true);
  });
  EXPECT_EQ(demo.outcome.end, hopvale::DemoEnd::handed_over) << demo.outcome.message;
  // Frames are numbered from zero, so frame 150 is the 151st, and a count of 151 means the demo
  // ended with the very frame that got the key.
  EXPECT_EQ(demo.frames, press_at + 1) << "the bot played on after the key";
  EXPECT_TRUE(demo.open);

  hv::Input& input = *play->host().world().find_system<hv::Input>();
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(play->frame(1.0f / 60.0f));
  EXPECT_GT(input.get_axis("Vertical"), 0.5f) << "W does not walk after the handover";
  EXPECT_EQ(input.get_axis("Horizontal"), 0.0f) << "the bot's stick is still held";
  key(false);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(play->frame(1.0f / 60.0f));
  EXPECT_EQ(input.get_axis("Vertical"), 0.0f);
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

TEST(DemoGameWatch, MouseMotionAloneDoesNotHandOverAButtonOrFingerDoes) {
  struct Case {
    hv::DeviceEvent event;
    bool hands_over;
  };
  // The fourth field tells a press from the rest: it is true in just the four cases that hand
  // over. A key event with it false does not, nor does a gamepad axis pushed to 0.8.
  const Case cases[] = {
      {{hv::DeviceEventKind::mouse_motion, hv::Key::none, 0, false, 0.0f, hv::Vec2(5.0f, 2.0f)}, false},
      {{hv::DeviceEventKind::mouse_position, hv::Key::none, 0, false, 0.0f, hv::Vec2(50.0f, 20.0f)}, false},
      {{hv::DeviceEventKind::mouse_wheel, hv::Key::none, 0, false, 0.0f, hv::Vec2(0.0f, 1.0f)}, false},
      {{hv::DeviceEventKind::release_devices, hv::Key::none, 0, false, 0.0f, hv::Vec2(0.0f)}, false},
      {{hv::DeviceEventKind::key, hv::Key::a, 0, false, 0.0f, hv::Vec2(0.0f)}, false},  // a let-go
      {{hv::DeviceEventKind::gamepad_axis, hv::Key::none, 0, false, 0.8f, hv::Vec2(0.0f)}, false},
      {{hv::DeviceEventKind::key, hv::Key::space, 0, true, 0.0f, hv::Vec2(0.0f)}, true},
      {{hv::DeviceEventKind::mouse_button, hv::Key::none, 0, true, 0.0f, hv::Vec2(0.0f)}, true},
      {{hv::DeviceEventKind::touch, hv::Key::none, 3, true, 0.0f, hv::Vec2(100.0f, 100.0f)}, true},
      {{hv::DeviceEventKind::gamepad_button, hv::Key::none, 0, true, 0.0f, hv::Vec2(0.0f)}, true},
  };
  for (const Case& c : cases) {
    // A new watch for each case, so a press seen in one cannot count in the next.
    hopvale::HandOverWatch watch;
    watch.on_device_event(c.event);
    EXPECT_EQ(watch.taken(), c.hands_over) << "event kind " << static_cast<int>(c.event.kind);
  }
}

// The binary: headless through level 9 back to the menu, then the protocol; and in a window.
TEST(DemoBinary, HeadlessPlaysThroughToTheMenuWithoutASaveThenAnswersRequests) {
  TempDir data;
  // One request per line, all given on standard input up front. The output must be three lines:
  // the demo's outcome, then the two replies in order.
  const std::string requests = Json{{"op", "store_get"}, {"key", "level"}, {"type", "int"}}.dump() + "\n" +
                               Json{{"op", "find"}, {"class", "Levels_Rabit"}}.dump() + "\n";
  // Both variables name the same folder, so a save written by way of either would show in the
  // emptiness check.
  auto r = test_support::run_process(HOPVALE_BINARY, {"--demo", "--headless"}, requests,
                                     {"HOPVALE_DATA_DIR=" + data.path().string(), "XDG_DATA_HOME=" + data.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = r.out_lines();
  ASSERT_EQ(lines.size(), 3u) << r.out;
  const Json end = Json::parse(lines[0]);
  EXPECT_EQ(end["demo"], "menu") << end.dump();
  EXPECT_EQ(end["cleared"], Json({0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Clearing levels 0 to 8 leaves 9 as the stored level, and it can still be read once the demo
  // has ended.
  EXPECT_EQ(Json::parse(lines[1])["value"], 9);
  EXPECT_TRUE(Json::parse(lines[2])["paths"].empty()) << "not back at the main menu: " << lines[2];
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));

  // A folder given by flag is refused with status 64, while the one named in the environment above
  // is accepted and left unused.
  auto refused = test_support::run_process(HOPVALE_BINARY, {"--demo", "--data-dir", data.path().string()}, "");
  EXPECT_EQ(refused.status, 64);
}

TEST(DemoBinary, InAWindowTheBotPlaysAndTheScreenshotShowsIt) {
  TempDir dir;
  const auto file = dir / "demo.png";
  auto r = test_support::run_process(HOPVALE_BINARY, {"--demo", "--window", "640x360", "--frames", "240", "--screenshot", file.string()},
                                     "", {"SDL_VIDEODRIVER=offscreen", "HOPVALE_DATA_DIR=" + (dir / "data").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  hv::Pixels p;
  hv::Status read = hv::read_image(file, p);
  ASSERT_TRUE(read) << read.text();
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 360);
  // This folder is named but not created beforehand, so the check is stricter than an empty
  // folder: the run must not even make it.
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

}  // namespace
