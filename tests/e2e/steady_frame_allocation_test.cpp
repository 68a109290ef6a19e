// A steady-state frame of the gameplay scene allocates nothing on the heap: this program counts
// every allocation at malloc, in every thread, while frames run.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "app/game_host.hpp"
#include "app/recorder.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/ui_system.hpp"
#include "support/counting_allocator.hpp"
#include "support/process.hpp"

namespace {

// Mallocs once in each update while armed: the frame hook a stray allocation would come from.
class MallocProbe final : public hv::Behaviour {
public:
  void update() override {
    if (!armed) return;
    void* volatile p = std::malloc(24);
    std::free(p);
  }
  bool armed = false;
};

TEST(SteadyFrame, GameplaySceneFramesAllocateNothing) {
  hv::set_log_to_stderr(false);
  test_support::TempDir data;
  hopvale::HostSettings settings;
  settings.scenes_dir = test_support::source_dir() / "scenes";
  settings.data_dir = data.path();
  hopvale::GameHost host(settings);
  std::string error;
  ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  auto& probe = host.world().create_object("Probe").add_component<MallocProbe>();
  // Warm-up: starts, first commits, buffers reach their size, and the ads object's first loads land
  // (its network answers after 0.25 s and 0.5 s).
  host.world().step_frames(90);
  {
    // The counter sees a malloc made in a frame hook, once a frame.
    probe.armed = true;
    test_support::ProcessAllocations counted;
    host.world().step_frames(10);
    probe.armed = false;
    EXPECT_EQ(counted.count(), 10) << "counted by " << test_support::counting_method();
  }
  test_support::ProcessAllocations counted;
  host.world().step_frames(120);
  EXPECT_EQ(counted.count(), 0) << "counted by " << test_support::counting_method();
  hv::set_log_to_stderr(true);
}

// Recording a session writes each frame's input and frame time into fixed buffers: still nothing.
TEST(SteadyFrame, RecordedGameplayFramesAllocateNothing) {
  hv::set_log_to_stderr(false);
  test_support::TempDir data;
  hopvale::HostSettings settings;
  settings.scenes_dir = test_support::source_dir() / "scenes";
  settings.in_memory_store = true;
  hopvale::GameHost host(settings);
  std::string error;
  auto opened_recorder = hopvale::Recorder::open(data / "session.jsonl");
  error = opened_recorder.text();
  std::unique_ptr<hopvale::Recorder> recorder = opened_recorder ? std::move(opened_recorder).value() : nullptr;
  ASSERT_TRUE(recorder) << error;
  recorder->start(host, 1, hv::Vec2(1280.0f, 720.0f));
  ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  auto* input = host.world().find_system<hv::Input>();
  ASSERT_NE(input, nullptr);
  input->set_observer(recorder.get());
  // What the device source feeds in a busy frame: keys, the mouse, a finger, the stick.
  auto frame = [&](int n) {
    input->feed_key(hv::Key::w, n % 20 < 10);
    input->feed_mouse_position(hv::Vec2(400.0f + static_cast<float>(n), 300.0f));
    input->feed_mouse_motion(hv::Vec2(1.0f, -0.5f));
    input->feed_touch(4, hv::Vec2(150.0f, 150.0f + static_cast<float>(n % 7)), n % 30 < 25);
    input->feed_gamepad_axis(hv::GamepadAxis::left_x, 0.25f);
    const float dt = 1.0f / 60.0f + static_cast<float>(n % 3) * 0.002f;
    recorder->frame(dt);
    host.world().step(dt);
  };
  for (int n = 0; n < 90; ++n) frame(n);  // warm-up: the ads object's first loads land before counting
  {
    test_support::ProcessAllocations counted;
    for (int n = 90; n < 210; ++n) frame(n);
    EXPECT_EQ(counted.count(), 0) << "counted by " << test_support::counting_method();
  }
  EXPECT_FALSE(recorder->failed());
  input->set_observer(nullptr);
  hv::set_log_to_stderr(true);
}

}  // namespace

namespace {

// Scene 1 at a stored level, played headless: the rabbit walks a wide circle and bites about
// seven times a second (the bite button's X shortcut), while companions and enemies fight as they
// will. After a warm-up of 300 frames no frame allocates, through strikes and cooldowns alike.
class SteadyLevel : public ::testing::TestWithParam<int> {};

TEST_P(SteadyLevel, WalkingBitingAndFightingFramesAllocateNothing) {
  hv::set_log_to_stderr(false);
  hopvale::HostSettings settings;
  settings.scenes_dir = test_support::source_dir() / "scenes";
  settings.in_memory_store = true;
  hopvale::GameHost host(settings);
  host.store().set_int("level", GetParam());
  std::string error;
  ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  hv::World& world = host.world();
  world.step_frames(2);
  hv::GameObject* close = world.resolve_path("Canvas/Screen5_Message/CloseButton");
  if (close != nullptr && close->active_in_hierarchy()) {
    ASSERT_TRUE((error = world.find_system<hv::UiSystem>()->click(*close->get_component<hv::Button>()).text()).empty()) << error;
  }
  hv::Input& input = *world.find_system<hv::Input>();
  int frame = 0;
  auto play = [&](int frames) {
    for (int i = 0; i < frames; ++i, ++frame) {
      input.set_script_axis("Vertical", 1.0f);
      input.set_script_axis("Horizontal", (frame / 240) % 2 == 0 ? 0.4f : -0.4f);
      input.set_script_key(hv::Key::x, frame % 8 < 2);
      world.step();
    }
  };
  play(300);
  // Events are not steady frames: a creature that dies is replaced by its ragdoll, a copy of its
  // template made in that frame, whose joints are built in the next physics step; a level that
  // is lost hides its actors behind the fail screen; a clear writes a saved key for the first time
  // (the fresh store makes its entry). Those allocate. A frame in which objects were made,
  // destroyed, shown or hidden, or a key was first written, and the frame after it, are counted
  // apart; every other frame must allocate nothing.
  auto shown_and_held = [&world, &host] {
    const auto& all = world.objects();
    std::size_t shown = 0;
    for (const hv::GameObject* o : all) shown += o->active_in_hierarchy() ? 1 : 0;
    return std::tuple{all.size(), shown, host.store().entries().size()};
  };
  long steady = 0, events = 0;
  int event_frames = 0, after_event = 0;
  for (int i = 0; i < 600; ++i) {
    const auto before = shown_and_held();
    long n = 0;
    {
      test_support::ProcessAllocations counted;
      play(1);
      n = counted.count();
    }
    if (shown_and_held() != before) after_event = 2;
    if (after_event > 0) {
      --after_event;
      events += n;
      ++event_frames;
    } else {
      steady += n;
    }
  }
  EXPECT_EQ(steady, 0) << "level " << GetParam() << ", counted by " << test_support::counting_method();
  EXPECT_LT(event_frames, 60) << "level " << GetParam() << ": hardly a steady frame left to count";
  std::printf("level %d: %d frames of events allocated %ld times\n", GetParam(), event_frames, events);
  hv::set_log_to_stderr(true);
}

INSTANTIATE_TEST_SUITE_P(Scene1, SteadyLevel, ::testing::Values(0, 2, 4, 7, 9),
                         [](const ::testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

}  // namespace
