// Recording lines written and read back in-process: every kind of device feed survives the trip
// bit for bit, and the session operations refuse what a damaged line could hold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "app/recorder.hpp"
#include "app/replay.hpp"
#include "app/runner.hpp"
#include "engine/adnet/local_ad_network.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui_system.hpp"
#include "support/host_settings.hpp"
#include "support/process.hpp"

namespace {

using hv::Json;

// Keeps every device event Input reports, to compare two sessions' feeds.
class Captured final : public hv::InputObserver {
public:
  // Keeps copies in the order reported, because two sessions' feeds are later paired by position.
  void on_device_event(const hv::DeviceEvent& e) override { events.push_back(e); }
  std::vector<hv::DeviceEvent> events;
};

// Compares floats by their bits, since == would take -0.0 for 0.0 and refuse two identical NaNs.
// Copying through memcpy reads the bits without breaking aliasing rules, and going field by field
// keeps struct padding out of the result.
bool same(const hv::DeviceEvent& a, const hv::DeviceEvent& b) {
  auto bits = [](float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  return a.kind == b.kind && a.key == b.key && a.index == b.index && a.down == b.down && bits(a.value) == bits(b.value) &&
         bits(a.position.x) == bits(b.position.x) && bits(a.position.y) == bits(b.position.y);
}

class Recording : public ::testing::Test {
protected:
  void SetUp() override { hv::set_log_to_stderr(false); }
  void TearDown() override { hv::set_log_to_stderr(true); }

  // getline drops the line ends, and a newline at the end of the file adds no empty entry, so
  // back() is the last record written.
  static std::vector<std::string> file_lines(const std::filesystem::path& f) {
    std::ifstream in(f);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  test_support::TempDir dir;
};

// Feeds the same twelve events twice, once to the recorder and once to a capture, then replays the
// file and compares what Input reports with the capture. The inner scope ends the recording host
// and the recorder before the file is read.
TEST_F(Recording, EveryDeviceFeedReadsBackAsTheSameEventToTheBit) {
  const auto file = dir / "feeds.jsonl";
  Captured live;
  {
    hopvale::GameHost host(test_support::in_memory_host());
    std::string error;
    auto opened_recorder = hopvale::Recorder::open(file);
    error = opened_recorder.text();
    // The value is taken only when opening worked; otherwise the null pointer stops the test with
    // the error text.
    auto recorder = opened_recorder ? std::move(opened_recorder).value() : nullptr;
    ASSERT_TRUE(recorder) << error;
    recorder->start(host, 1, hv::Vec2(800.0f, 600.0f));
    ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
    auto& input = *host.world().find_system<hv::Input>();
    // Every device kind, with values at the edges of what a float line must carry.
    auto feed_everything = [&input] {
      input.feed_key(hv::Key::left_shift, true);
      input.feed_key(hv::Key::alpha7, false);
      // Neither 0.1f nor a third has a short exact decimal form, so a line with too few digits
      // would read back as a neighbouring float.
      input.feed_mouse_position(hv::Vec2(0.1f, 1.0f / 3.0f));
      input.feed_mouse_motion(hv::Vec2(-3.0e-7f, 12345.678f));
      input.feed_mouse_wheel(hv::Vec2(0.0f, -1.25f));
      input.feed_mouse_button(4, true);
      input.feed_gamepad_axis(hv::GamepadAxis::right_trigger, 0.7071068f);
      input.feed_gamepad_button(hv::GamepadButton::dpad_left, true);
      input.feed_touch(2147483647, hv::Vec2(1.5f, 2.75f), true);
      input.feed_touch(0, hv::Vec2(9.0f, 9.0f), false);
      input.release_gamepad();
      input.release_devices();
    };
    input.set_observer(recorder.get());
    feed_everything();
    input.set_observer(&live);  // the same feeds again, captured as Input reports them
    feed_everything();
    input.set_observer(nullptr);
    // Writes the frame line directly, without stepping the host, so the replay gets one frame of
    // exactly this length.
    recorder->frame(0.0123456789f);
  }
  // A release of everything is one event, not the keys it lets go.
  ASSERT_EQ(live.events.size(), 12u);

  std::string error;
  auto opened = hopvale::Replay::open(file, test_support::in_memory_host());
  ASSERT_TRUE(opened.ok()) << opened.text();
  std::unique_ptr<hopvale::Replay> replay = std::move(opened).value();
  Captured replayed;
  // Attached after open and before run, so the events fed by the replay are caught from the first
  // one on.
  replay->host().world().find_system<hv::Input>()->set_observer(&replayed);
  ASSERT_TRUE((error = replay->run({}).text()).empty()) << error;
  // The capture is declared after the replay and is destroyed first, so Input must let go of the
  // pointer before the test ends.
  replay->host().world().find_system<hv::Input>()->set_observer(nullptr);
  ASSERT_EQ(replayed.events.size(), live.events.size());
  for (std::size_t i = 0; i < live.events.size(); ++i) EXPECT_TRUE(same(replayed.events[i], live.events[i])) << "event " << i;
  // No tolerance here: the digits in the file must lead back to the same float.
  EXPECT_EQ(replay->host().world().time().unscaled_delta_time(), 0.0123456789f);
  EXPECT_EQ(replay->screen(), hv::Vec2(800.0f, 600.0f));
  EXPECT_EQ(replay->host().world().find_system<hv::UiSystem>()->screen_size(), hv::Vec2(800.0f, 600.0f));

  const auto lines = file_lines(file);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], R"({"op":"load_scene","index":1})");
  // Nine significant digits are enough to tell any two 32-bit floats apart. The float nearest to
  // 0.0123456789 prints as 0.0123456791 at that length.
  EXPECT_EQ(lines.back(), R"({"op":"frame","dt":0.0123456791})");
}

// The host is never started here: the recorder's start() alone writes the store's contents and the
// scene load, and the replay still ends in scene 1.
TEST_F(Recording, TheStoreTheSessionBeganWithIsPartOfIt) {
  const auto file = dir / "store.jsonl";
  {
    hopvale::GameHost host(test_support::in_memory_host());
    host.store().set_int("level", 3);
    // The quotes and the newline in this key have to be escaped, or the record would break across
    // two lines.
    host.store().set_int("weird \"key\"\n", -7);
    host.store().set_float("sound_", 0.1f);
    std::string error;
    auto opened_recorder = hopvale::Recorder::open(file);
    error = opened_recorder.text();
    auto recorder = opened_recorder ? std::move(opened_recorder).value() : nullptr;
    ASSERT_TRUE(recorder) << error;
    recorder->start(host, 1, hv::Vec2(1280.0f, 720.0f));
  }
  std::string error;
  auto opened = hopvale::Replay::open(file, test_support::in_memory_host());
  ASSERT_TRUE(opened.ok()) << opened.text();
  std::unique_ptr<hopvale::Replay> replay = std::move(opened).value();
  ASSERT_TRUE((error = replay->run({}).text()).empty()) << error;
  hv::Store& store = replay->host().store();
  EXPECT_EQ(store.get_int("level"), 3);
  EXPECT_EQ(store.get_int("weird \"key\"\n"), -7);
  EXPECT_EQ(store.get_float("sound_"), 0.1f);
  EXPECT_EQ(replay->host().world().active_scene_index(), 1);
}

TEST_F(Recording, SessionOperationsRefuseBadValues) {
  hopvale::GameHost host(test_support::in_memory_host());
  std::string error;
  ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  hopvale::Runner runner(host);
  auto ask = [&](const Json& r) { return Json::parse(runner.handle(r.dump())); };
  // The second member is a fragment the error must contain. 1e300 is a finite double but too large
  // for a float, and a frame count of 0 is refused here although "step" accepts it.
  struct Case {
    Json request;
    const char* why;
  } cases[] = {
      {{{"op", "frame"}}, "\"dt\" must be seconds"},
      {{{"op", "frame"}, {"dt", "fast"}}, "\"dt\" must be seconds"},
      {{{"op", "frame"}, {"dt", 1e300}}, "\"dt\" must be seconds"},
      {{{"op", "frame"}, {"dt", 0.01}, {"frames", 0}}, "\"frames\" must be an integer"},
      {{{"op", "frame"}, {"dt", 0.01}, {"frames", 2.5}}, "\"frames\" must be an integer"},
      {{{"op", "device"}}, "device needs one of"},
      {{{"op", "device"}, {"key", "W"}}, "\"down\" must be"},
      {{{"op", "device"}, {"mouse", {1, "x"}}}, "\"mouse\" must be"},
      {{{"op", "device"}, {"motion", {1, 2, 3}}}, "\"motion\" must be"},
      {{{"op", "device"}, {"mouse_button", 5}, {"down", true}}, "\"mouse_button\" must be 0..4"},
      {{{"op", "device"}, {"pad_axis", "left_z"}, {"value", 1}}, "\"pad_axis\" must name"},
      {{{"op", "device"}, {"pad_button", "south"}, {"down", 1}}, "\"down\" must be"},
      {{{"op", "device"}, {"touch", -1}, {"at", {0, 0}}, {"down", true}}, "finger id"},
      {{{"op", "device"}, {"release", "everything"}}, "\"release\" must be"},
      {{{"op", "screen"}, {"size", {0, 720}}}, "\"size\" must be"},
      {{{"op", "ad"}, {"action", "watch"}}, "\"action\" must be \"control\""},
      {{{"op", "recording"}, {"format", 1}}, "first line"},
  };
  for (const auto& c : cases) {
    Json a = ask(c.request);
    EXPECT_FALSE(a["ok"].get<bool>()) << c.request;
    // Asking with a default keeps a reply without "error" from throwing; the empty string then
    // simply fails the search.
    EXPECT_NE(a.value("error", std::string()).find(c.why), std::string::npos) << c.request << " -> " << a;
  }
  // The host had run no frame before this, so an answer of 3 also shows that the refused frame
  // requests did not move the counter.
  EXPECT_EQ(ask({{"op", "frame"}, {"dt", 0.02}, {"frames", 3}})["frame"], 3);
  // With "ads" true the size goes to the ad network as well as to the UI, so its screen width
  // becomes 640.
  EXPECT_TRUE(ask({{"op", "screen"}, {"size", {640, 360}}, {"ads", true}})["ok"].get<bool>());
  EXPECT_EQ(host.world().find_system<hv::UiSystem>()->screen_size(), hv::Vec2(640.0f, 360.0f));
  EXPECT_EQ(host.ads().network().settings().screen_width, 640);
}

TEST_F(Recording, TheAdControlClosesOrSkipsTheCardAsThePlayersClickDid) {
  hopvale::HostSettings settings = test_support::in_memory_host();
  // No player action is simulated, so the card's end can be put down to the control operation.
  settings.ads.network.user_action = hv::UserAction::none;
  // Without latency the load lands within the first three frames, 0.15 s in all.
  settings.ads.network.init_latency = settings.ads.network.load_latency = 0.0f;
  hopvale::GameHost host(settings);
  std::string error;
  ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  hopvale::Runner runner(host);
  auto ask = [&](const Json& r) { return Json::parse(runner.handle(r.dump())); };
  auto ad = host.ads().primary().create_interstitial("test-interstitial");
  ad->load(hv::AdRequest{});
  ask({{"op", "frame"}, {"dt", 0.05}, {"frames", 3}});
  ASSERT_TRUE(ad->is_loaded());
  ad->show();
  ask({{"op", "frame"}, {"dt", 0.05}, {"frames", 2}});
  ASSERT_TRUE(host.ads().network().current_fullscreen().has_value());
  ask({{"op", "ad"}, {"action", "control"}});  // too early: neither closes nor skips
  ask({{"op", "frame"}, {"dt", 0.05}});
  EXPECT_TRUE(host.ads().network().current_fullscreen().has_value());
  // Adds 2.5 s to the 0.15 s stepped since show(), during which the early press had no effect.
  ask({{"op", "frame"}, {"dt", 0.05}, {"frames", 50}});  // past the skip time
  EXPECT_TRUE(ask({{"op", "ad"}, {"action", "control"}})["ok"].get<bool>());
  ask({{"op", "frame"}, {"dt", 0.05}});
  EXPECT_FALSE(host.ads().network().current_fullscreen().has_value());
  ad.reset();
}

}  // namespace
