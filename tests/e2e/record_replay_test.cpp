// A windowed session recorded and played back: the game runs in a window (SDL's offscreen driver)
// with real SDL events pushed onto its queue and a frame time that changes every frame, exactly as
// a player's session reaches the game; the recording is then replayed headless and must end in
// the same state, down to the bits of every float the protocol shows.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/recorder.hpp"
#include "app/replay.hpp"
#include "app/runner.hpp"
#include "app/windowed.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/detail/layout.hpp"
#include "engine/ui/ui_system.hpp"
#include "savekeys/keys.hpp"
#include "support/host_settings.hpp"
#include "support/process.hpp"

namespace {

using hv::Json;

// The header line the test looks for in the recording spells this size out as [480,270], and the
// mouse path starts at its middle, (240, 135), so these places change together.
constexpr int k_width = 480;
constexpr int k_height = 270;
constexpr std::string_view k_message = "Canvas/Screen5_Message";

// Unset, empty and "0" all count as not required. Any other value turns the skip for a window that
// cannot open into a failure.
bool gpu_required() {
  const char* v = std::getenv("HOPVALE_REQUIRE_GPU");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// What a bug report compares: the rabbit, the clan member and every saved key.
Json end_state(hopvale::Runner& runner) {
  // Each request goes through the protocol's text form and back, so the live and the replayed
  // state are compared exactly as a client would read them.
  auto ask = [&](const Json& r) { return Json::parse(runner.handle(r.dump())); };
  return Json{{"rabbit", ask({{"op", "inspect"}, {"path", "Rabbit"}})},
              {"clan_member", ask({{"op", "inspect"}, {"path", "clan_member"}})},
              {"store", ask({{"op", "store_list"}})["keys"]},
              {"scene_loads", ask({{"op", "services"}})["scene_loads"]}};
}

// Pushes SDL events as the window system would deliver them: top-left origin, y down.
class Events {
public:
  // Takes the window from the GL context current on this thread, so it must be built after the
  // game has opened its window. With no such window the id and sizes stay 0 and ok() is false.
  Events() {
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    m_window = w != nullptr ? SDL_GetWindowID(w) : 0;
    if (w != nullptr) SDL_GetWindowSize(w, &m_w, &m_h);
  }
  void key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = m_window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    push(e);
  }
  // `at` in the engine's screen space (origin bottom left).
  void mouse_move(hv::Vec2 at, hv::Vec2 rel) {
    // SDL counts y downwards, so both the position and the movement are flipped: in a window 270
    // high, y = 200 becomes 70, and a movement of (3, -2) is sent as (3, 2).
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = m_window;
    e.motion.x = static_cast<Sint32>(at.x);
    e.motion.y = m_h - static_cast<Sint32>(at.y);
    e.motion.xrel = static_cast<Sint32>(rel.x);
    e.motion.yrel = -static_cast<Sint32>(rel.y);
    push(e);
  }
  void mouse_button(hv::Vec2 at, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = m_window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(at.x);
    e.button.y = m_h - static_cast<Sint32>(at.y);
    push(e);
  }
  // SDL gives finger positions as fractions of the window, not pixels: in 480x270, the point (240,
  // 67.5) becomes (0.5, 0.75). The caller's type selects down, motion or up.
  void finger(SDL_FingerID id, hv::Vec2 at, Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.windowID = m_window;
    e.tfinger.fingerId = id;
    e.tfinger.x = at.x / static_cast<float>(m_w);
    e.tfinger.y = 1.0f - at.y / static_cast<float>(m_h);
    e.tfinger.pressure = 1.0f;
    push(e);
  }
  bool ok() const { return m_window != 0 && m_w > 0 && m_h > 0; }

private:
  // SDL_PushEvent returns 1 only when the event was queued; 0 means an event filter dropped it.
  // The assertion leaves this function alone, so the test body runs on with the failure recorded.
  static void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  Uint32 m_window = 0;
  int m_w = 0, m_h = 0;
};

class RecordReplay : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    hv::set_log_to_stderr(false);
    // The last argument, 0, keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The process id and the level keep runs side by side out of each other's directory. Clearing
    // it first removes what an earlier run with the same id may have left.
    dir = std::filesystem::temp_directory_path() / ("hopvale-record-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    file = dir / "session.jsonl";
  }
  void TearDown() override {
    hv::set_log_to_stderr(true);
    std::filesystem::remove_all(dir);
  }

  // The replay uses these settings unchanged, while the recorded session switches to a store on
  // disk.
  hopvale::HostSettings base() { return test_support::in_memory_host(); }

  // A frame time that changes every frame, one of them past the 0.1 s cap.
  static float frame_time(int n) { return n == 37 ? 0.125f : 1.0f / 60.0f + static_cast<float>(n % 7) * 0.0031f; }

  std::filesystem::path dir, file;
};

// Takes the centre of the control's rectangle through its canvas to screen space, origin bottom
// left, as Events expects. A missing control or layout records a failure and returns (-1, -1),
// since a fatal assertion cannot be used in a function that returns a value.
hv::Vec2 on_screen(hopvale::GameHost& host, std::string_view path) {
  const hv::GameObject* o = host.world().resolve_path(path);
  hv::detail::ElementLayout layout;
  auto* ui = host.world().find_system<hv::UiSystem>();
  if (o == nullptr || ui == nullptr || !hv::detail::element_layout(*o, layout)) {
    ADD_FAILURE() << "no control " << path << " on the screen";
    return hv::Vec2(-1.0f);
  }
  return ui->canvas_to_screen(*layout.canvas, layout.to_canvas.apply(layout.rect.center()));
}

// An object under an inactive parent counts as hidden, and so does a path that resolves to
// nothing.
bool shown(hopvale::GameHost& host, std::string_view path) {
  const hv::GameObject* o = host.world().resolve_path(path);
  return o != nullptr && o->active_in_hierarchy();
}

TEST_P(RecordReplay, AWindowedSessionWithRealEventsReplaysHeadlessToTheSameState) {
  const int level = GetParam();
  {
    // The inner block destroys this store before the game opens one on the same directory.
    hv::StoreSettings store_settings;
    store_settings.directory = dir / "data";
    hv::Store store(store_settings);
    keys::write(store, keys::level, level);
    keys::write(store, keys::coins, 40);
    store.set_float("sound_", 0.25f);
  }
  hopvale::WindowedOptions options;
  options.host = base();
  options.host.in_memory_store = false;
  options.host.data_dir = dir / "data";
  options.scene = 1;
  options.width = k_width;
  options.height = k_height;
  options.record = file;
  int status = 0;
  hv::Result<std::unique_ptr<hopvale::WindowedPlay>> opened = hopvale::WindowedPlay::open(options, &status);
  if (!opened) {
    // Only status 1 without the GPU requirement skips; every other failure to open fails the test.
    if (status == 1 && !gpu_required()) GTEST_SKIP() << "no window here: " << opened.text();
    FAIL() << opened.text();
  }
  std::unique_ptr<hopvale::WindowedPlay> play = std::move(opened).value();
  hopvale::GameHost& host = play->host();
  Events events;
  ASSERT_TRUE(events.ok());

  // Counts frames over the whole session: it picks each frame time, so the long frame falls at n =
  // 37, and is compared with the replay's frame count at the end.
  int n = 0;
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(play->frame(frame_time(n++)));
  };

  // The objective message comes up; the mouse closes it as a person would.
  for (int i = 0; i < 120 && !shown(host, k_message); ++i) frames(1);
  ASSERT_TRUE(shown(host, k_message));
  frames(20);
  // Looked up while the message is still showing, because the release below has to land on the
  // same point after the press has run for two frames.
  const hv::Vec2 close = on_screen(host, std::string(k_message) + "/CloseButton");
  events.mouse_move(close, hv::Vec2(3.0f, -2.0f));
  events.mouse_button(close, true);
  frames(2);
  events.mouse_button(close, false);
  frames(2);
  EXPECT_FALSE(shown(host, k_message)) << "the click never reached the close button";

  // Walk with the keyboard, look round with the mouse, then steer with a finger on the stick.
  events.key(SDL_SCANCODE_W, true);
  frames(30);
  events.key(SDL_SCANCODE_D, true);
  for (int i = 0; i < 20; ++i) {
    // The position advances one pixel per frame, from 240 to 259, in step with the relative
    // movement of 1.
    events.mouse_move(hv::Vec2(240.0f + static_cast<float>(i), 135.0f), hv::Vec2(1.0f, 0.0f));
    frames(1);
  }
  events.key(SDL_SCANCODE_W, false);
  events.key(SDL_SCANCODE_LCTRL, true);  // bite
  frames(3);
  events.key(SDL_SCANCODE_LCTRL, false);
  events.key(SDL_SCANCODE_D, false);
  frames(10);
  const hv::Vec2 stick = on_screen(host, "Canvas/Screen0_PlayView/MoveStick");
  events.finger(7, stick, SDL_FINGERDOWN);
  frames(2);
  for (int i = 0; i < 30; ++i) {
    // The drag starts at the stick's centre and ends 58 left and 87 up from it at i = 29.
    events.finger(7, stick + hv::Vec2(-2.0f * static_cast<float>(i), 3.0f * static_cast<float>(i)), SDL_FINGERMOTION);
    frames(1);
  }
  events.finger(7, stick, SDL_FINGERUP);
  frames(40);

  // Questions go to the live host before the window closes; the answers are kept as plain JSON
  // that outlives it.
  hopvale::Runner live(host);
  const Json recorded = end_state(live);
  ASSERT_TRUE(recorded["rabbit"]["ok"].get<bool>()) << recorded;
  ASSERT_TRUE(recorded["clan_member"]["ok"].get<bool>()) << recorded;
  EXPECT_EQ(recorded["store"]["level"]["value"], level);
  const Json rabbit = recorded["rabbit"]["components"][0]["fields"]["position"];
  // Without this check, two runs in which the input did nothing would still compare equal.
  EXPECT_GT(std::abs(rabbit[0].get<double>()) + std::abs(rabbit[2].get<double>()), 0.5) << "the keys and the stick never moved the rabbit";
  // The host reference and the live runner both depend on this object, so neither may be used
  // below.
  play.reset();  // the recording is closed with the window

  // The replay starts with an in-memory store and is not given the data directory, so the level,
  // coins and sound values seeded above can reach it only through the recording.
  auto replay_opened = hopvale::Replay::open(file, base());
  ASSERT_TRUE(replay_opened.ok()) << replay_opened.text();
  std::unique_ptr<hopvale::Replay> replay = std::move(replay_opened).value();
  const hv::Status ran = replay->run({});
  ASSERT_TRUE(ran) << ran.text();
  const Json replayed = end_state(replay->runner());
  EXPECT_EQ(replayed, recorded) << "recorded: " << recorded.dump() << "\nreplayed: " << replayed.dump();
  EXPECT_EQ(replay->host().world().time().frame_count(), static_cast<std::uint64_t>(n));

  // The recording holds what reached the input layer: keys, the mouse, the finger, the frame times.
  std::ifstream in(file);
  // The extra parentheses stop this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // These are fragments matched as exact text, so key order counts; the touch entry stops before
  // its coordinates. 0.125 is exact in binary and prints without rounding, and it shows that the
  // frame time is recorded before the 0.1 s cap. The mouse click carries pointer 0, the finger's
  // press pointer 1.
  for (const char* line : {R"({"op":"device","key":"W","down":true})", R"({"op":"device","mouse_button":0,"down":true})",
                           R"({"op":"device","touch":7,)", R"({"op":"frame","dt":0.125})", R"({"key":"coins","op":"store_set")",
                           R"({"op":"ui","event":"click","path":"Canvas/Screen5_Message/CloseButton","pointer":0})",
                           R"({"op":"ui","event":"press","path":"Canvas/Screen0_PlayView/MoveStick","pointer":1})",
                           R"({"op":"screen","size":[480,270],"ads":true})"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

std::string level_name(const ::testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); }

// The values are the saved level, not the scene, which is 1 in both runs.
INSTANTIATE_TEST_SUITE_P(Levels, RecordReplay, ::testing::Values(0, 2), level_name);

}  // namespace
