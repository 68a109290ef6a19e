// What recording a session costs a frame: the gameplay frame with a busy player's device feeds,
// unrecorded (0) and recorded (1), and the recorder's own lines for such a frame alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "app/game_host.hpp"
#include "app/recorder.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"

namespace {

// A random number in the name keeps runs from sharing a file; nothing is created here, only the
// path is built.
std::filesystem::path temp_file() {
  std::random_device rd;
  return std::filesystem::temp_directory_path() / ("hopvale-bench-" + std::to_string(rd()) + ".jsonl");
}

// Keys, the pointer, a finger and a stick: more than most frames of play receive.
void feed(hv::Input& input, int n) {
  // Each input follows the frame number, so both variants get the same sequence: the key is down
  // for frames 0 to 9 of every 20, and at n = 25 it is down again since 25 % 20 is 5.
  input.feed_key(hv::Key::w, n % 20 < 10);
  input.feed_mouse_position(hv::Vec2(400.0f + static_cast<float>(n % 100), 300.0f));
  input.feed_mouse_motion(hv::Vec2(1.0f, -0.5f));
  // The finger is down for 25 frames and up for 5, so touches begin and end during the run as well
  // as move.
  input.feed_touch(4, hv::Vec2(150.0f, 150.0f + static_cast<float>(n % 7)), n % 30 < 25);
  input.feed_gamepad_axis(hv::GamepadAxis::left_x, 0.25f);
}

void BM_RecordedGameplayFrame(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  hopvale::HostSettings settings;
  settings.scenes_dir = hopvale::GameHost::default_scenes_dir();
  settings.in_memory_store = true;
  hopvale::GameHost host(settings);
  const std::filesystem::path file = temp_file();
  std::string error;
  std::unique_ptr<hopvale::Recorder> recorder;
  if (state.range(0) != 0) {
    auto opened_recorder = hopvale::Recorder::open(file);
    // The error text is read before the value is moved out of the result.
    error = opened_recorder.text();
    recorder = opened_recorder ? std::move(opened_recorder).value() : nullptr;
    if (recorder) recorder->start(host, 1, hv::Vec2(1280.0f, 720.0f));
  }
  // If opening failed, the short circuit keeps that error; otherwise the text from starting scene
  // 1 replaces it, and empty means success.
  if ((state.range(0) != 0 && !recorder) || !(error = host.start(1).text()).empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto& input = *host.world().find_system<hv::Input>();
  // With argument 0 this passes null, so the input system has no observer.
  input.set_observer(recorder.get());
  // These frames run before the timed loop, so their cost is not counted.
  host.world().step_frames(10);
  int n = 0;
  for (auto _ : state) {
    feed(input, n++);
    if (recorder) recorder->frame(1.0f / 60.0f);
    host.world().step(1.0f / 60.0f);
  }
  // The input system is given a raw pointer, so it is detached before the recorder is destroyed,
  // and the file is removed last.
  input.set_observer(nullptr);
  recorder.reset();
  std::error_code ec;
  std::filesystem::remove(file, ec);
}
BENCHMARK(BM_RecordedGameplayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The world is never stepped here, so an iteration costs the feeds, with the recorder observing
// them, plus one frame call.
void BM_RecordFrameLines(benchmark::State& state) {
  hv::set_log_to_stderr(false);
  hopvale::HostSettings settings;
  settings.scenes_dir = hopvale::GameHost::default_scenes_dir();
  settings.in_memory_store = true;
  hopvale::GameHost host(settings);
  const std::filesystem::path file = temp_file();
  std::string error;
  auto opened_recorder = hopvale::Recorder::open(file);
  error = opened_recorder.text();
  std::unique_ptr<hopvale::Recorder> recorder = opened_recorder ? std::move(opened_recorder).value() : nullptr;
  if (!recorder) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto& input = *host.world().find_system<hv::Input>();
  input.set_observer(recorder.get());
  int n = 0;
  for (auto _ : state) {
    feed(input, n++);
    recorder->frame(1.0f / 60.0f);
  }
  input.set_observer(nullptr);
  recorder.reset();
  // With an error code, a failed removal does not throw.
  std::error_code ec;
  std::filesystem::remove(file, ec);
}
BENCHMARK(BM_RecordFrameLines)->Unit(benchmark::kMicrosecond);

}  // namespace
