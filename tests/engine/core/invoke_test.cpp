/*
 * Tests calls that world.invoke schedules by name to run after a delay in scaled time. A call is
 * made in the first frame whose time reaches its due time, after the updates and before the late
 * updates. Pending calls survive their object being inactive but not its destruction, and an
 * unknown name is refused at once. The tests count frames of 1/60 s, so each delay turns into a
 * fixed number of steps.
 */
#include "fixture.hpp"

namespace core_test {
namespace {

using Entries = std::vector<std::string>;
using DelayedCall = CoreTest;

struct DelayCase {
  float scale;
  int frames;  // frames after the scheduling frame, at 60 per second
};

// At scale 0.5 a frame adds 1/120 s of scaled time, so a 1 s delay takes 120 frames. At scale 2 it
// adds 1/30 s and takes 30.
class DelayedCallTiming : public CoreTest, public ::testing::WithParamInterface<DelayCase> {};

// Scheduled in update of frame k, a 1 s call fires in step 6 of frame k + 60 (at 60 frames per
// second and time scale 1): the 60th frame after the one that scheduled it.
TEST_P(DelayedCallTiming, FiresInTheFrameTheScaledDelayEnds) {
  world.time().set_time_scale(GetParam().scale);
  Recorder& r = spawn("R");
  // Runs a few frames first, so the delay has to be measured from the scheduling frame and not
  // from time zero.
  world.step_frames(3);
  bool scheduled = false;
  r.update_do = [&](Recorder& self) {
    if (!scheduled) scheduled = self.world().invoke(self, "ping", 1.0f);
  };
  world.step();
  ASSERT_TRUE(scheduled);
  const std::uint64_t scheduled_in = world.time().frame_count();
  int frames = 0;
  // The limit of 1000 turns a call that never fires into a failed check and not an endless loop.
  while (r.pings == 0 && frames < 1000) {
    world.step();
    ++frames;
  }
  EXPECT_EQ(frames, GetParam().frames);
  EXPECT_EQ(world.time().frame_count(), scheduled_in + static_cast<std::uint64_t>(GetParam().frames));
  EXPECT_EQ(r.pings, 1);
  // At scale 2 these frames cover four more delays and at scale 0.5 one, enough for a repeating
  // call to show up.
  world.step_frames(120);
  EXPECT_EQ(r.pings, 1) << "a delayed call fires once";
  // The callback holds a reference to the local scheduled, so it is removed before that variable
  // goes out of scope.
  r.update_do = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Scales, DelayedCallTiming,
                         ::testing::Values(DelayCase{1.0f, 60}, DelayCase{0.5f, 120}, DelayCase{2.0f, 30}),
                         [](const auto& test_info) {
                           return "scale_" + std::to_string(static_cast<int>(test_info.param.scale * 10));
                         });

TEST_F(DelayedCall, FiresAfterStepSixOfItsFrame) {
  Recorder& r = spawn("R");
  world.invoke(r, "ping", 0.01f);
  world.step();
  EXPECT_EQ(journal(), (Entries{"R.awake", "R.on_enable", "R.start", "R.update", "R.ping", "R.late_update"}));
}

TEST_F(DelayedCall, FiresWhileItsObjectIsInactive) {
  Recorder& r = spawn("R");
  ASSERT_TRUE(world.invoke(r, "ping", 0.5f));
  r.game_object().set_active(false);
  EXPECT_TRUE(world.is_invoking(r, "ping"));
  world.step_frames(30);
  EXPECT_EQ(r.pings, 1);
  EXPECT_FALSE(world.is_invoking(r, "ping"));
}

TEST_F(DelayedCall, IsDroppedWhenItsObjectOrComponentIsDestroyed) {
  Recorder& on_object = spawn("Object");
  Recorder& on_component = spawn("Component");
  world.invoke(on_object, "ping", 0.5f);
  world.invoke(on_component, "ping", 0.5f);
  world.destroy(on_object.game_object());
  world.destroy(on_component);
  // Asked before the next step, so the pending call must be gone as soon as the component is
  // destroyed.
  EXPECT_FALSE(world.is_invoking(on_component, "ping"));
  world.step_frames(60);
  EXPECT_TRUE(calls("ping").empty());
}

TEST_F(DelayedCall, AnUnknownNameIsLoggedAndNotScheduled) {
  Recorder& r = spawn("R");
  // The capture has to exist before the invoke call, as that is where the error is logged.
  hv::LogCapture cap;
  EXPECT_FALSE(world.invoke(r, "Ping", 0.1f)) << "names compare exactly";
  EXPECT_TRUE(cap.contains(hv::LogLevel::error, "\"Ping\""));
  EXPECT_FALSE(world.is_invoking(r, "Ping"));
  world.step_frames(10);
  EXPECT_TRUE(calls("ping").empty());
}

TEST_F(DelayedCall, CallsDueInTheSameFrameRunByDueTimeThenSchedulingOrder) {
  Recorder& a = spawn("A");
  Recorder& b = spawn("B");
  world.invoke(a, "ping", 0.015f);
  world.invoke(b, "ping", 0.005f);
  world.invoke(a, "pong", 0.005f);
  world.invoke(b, "pong", 0.015f);
  // Scheduled last but due first. The clear below would wipe its entry if a zero delay ran inside
  // invoke, so its place in the list shows that it waits for the step.
  world.invoke(a, "ping", 0.0f);
  journal().clear();
  world.step();  // all five fall due in this frame (1/60 s)
  // Due times are 0, then 0.005 twice, then 0.015 twice. Within each pair the call scheduled first
  // wins, and A's two pending pings don't replace each other.
  const Entries fired{"A.ping", "B.ping", "A.pong", "A.ping", "B.pong"};
  Entries got;
  for (const std::string& e : journal())
    if (e.find("ping") != std::string::npos || e.find("pong") != std::string::npos) got.push_back(e);
  EXPECT_EQ(got, fired);
}

}  // namespace
}  // namespace core_test
