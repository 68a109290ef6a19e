/*
 * Checks what one call of world.step does and in which order, by comparing a shared journal with
 * the expected entries. Recorder behaviours and a recording system write to that journal from
 * their hooks, and tests clear it after setup where spawning entries would get in the way. Frame
 * lengths are given by the test, so the number of fixed steps follows from arithmetic and not from
 * a real clock. The later tests cover time scale, the fixed step accumulator and out of range
 * frame lengths.
 */
#include <cmath>

#include "fixture.hpp"

namespace core_test {
namespace {

using Entries = std::vector<std::string>;
using FrameOrder = CoreTest;

/// Notes the system hooks in the journal.
class RecordingSystem final : public hv::System {
public:
  explicit RecordingSystem(hv::World& world) : m_world(world) { m_world.add_system(*this); }
  ~RecordingSystem() override { m_world.remove_system(*this); }
  // A copy would skip add_system and still call remove_system when it dies, so copying is turned
  // off.
  RecordingSystem(const RecordingSystem&) = delete;
  RecordingSystem& operator=(const RecordingSystem&) = delete;

  void on_fixed_step(float dt) override {
    journal().push_back("system.fixed_step");
    fixed_dt = dt;
  }
  void on_input(float) override { journal().push_back("system.input"); }
  void on_animate(float) override { journal().push_back("system.animate"); }
  void on_frame_end() override { journal().push_back("system.frame_end"); }
  void on_render() override { journal().push_back("system.render"); }

  float fixed_dt = 0.0f;

private:
  hv::World& m_world;
};

// The delay is taken by value, so the coroutine keeps its own copy while it is suspended.
hv::Routine note_after(float seconds) {
  co_await hv::wait_seconds(seconds);
  journal().push_back("routine.resumed");
}

TEST_F(FrameOrder, RunsTheElevenStepsInOrder) {
  RecordingSystem system(world);
  Recorder& a = spawn("A");
  Recorder& doomed = spawn("Doomed");
  // Doomed is destroyed in A's late update, before its own turn, so it writes no late_update
  // entry. Its on_disable and on_destroy wait until the late updates are done.
  a.late_do = [d = hv::Ref<hv::GameObject>(doomed.game_object())](Recorder& self) {
    if (d) self.world().destroy(*d.get());
  };
  world.main_thread().post([] { journal().push_back("queue.callback"); });
  // This delay and the routine's wait are both 0.01 s, shorter than the 0.02 s frame, so both fall
  // due in the single step below.
  world.invoke(a, "ping", 0.01f);
  world.start_routine(a, note_after(0.01f));
  journal().clear();
  world.step(0.02f);  // one fixed step
  EXPECT_EQ(journal(), (Entries{"A.start", "Doomed.start", "queue.callback", "A.fixed_update", "Doomed.fixed_update",
                                "system.fixed_step", "system.input", "A.update", "Doomed.update", "A.ping",
                                "routine.resumed", "system.animate", "A.late_update", "Doomed.on_disable",
                                "Doomed.on_destroy", "system.frame_end", "system.render"}));
  EXPECT_EQ(system.fixed_dt, 0.02f);
  a.late_do = nullptr;
}

TEST_F(FrameOrder, EveryPhaseFollowsSceneOrderWithPersistentObjectsLast) {
  Recorder& r1 = spawn("R1");
  Recorder& r1a = spawn("R1a", &r1.game_object());
  spawn("R1a1", &r1a.game_object());
  spawn("R1b", &r1.game_object());
  Recorder& kept = spawn("Kept");
  // Kept moves behind the scene's objects in each phase, but it was enabled before R2 and so still
  // starts before it.
  world.dont_destroy_on_load(kept.game_object());
  Recorder& r2 = spawn("R2");
  spawn("R3");
  world.step(0.02f);
  const Entries order{"R1", "R1a", "R1a1", "R1b", "R2", "R3", "Kept"};
  // Starts run in the order the behaviours were enabled, which is scene order on a scene load.
  EXPECT_EQ(calls("start"), (Entries{"R1", "R1a", "R1a1", "R1b", "Kept", "R2", "R3"}));
  EXPECT_EQ(calls("fixed_update"), order);
  EXPECT_EQ(calls("update"), order);
  EXPECT_EQ(calls("late_update"), order);

  r2.transform().set_parent(&r1a.transform());
  journal().clear();
  // The 0.02 s step above used up its time in one fixed step, and 1/60 s is too short for another,
  // so fixed_update is not compared here.
  world.step();
  const Entries moved{"R1", "R1a", "R1a1", "R2", "R1b", "R3", "Kept"};
  EXPECT_EQ(calls("update"), moved) << "a new child comes after its older siblings";
  EXPECT_EQ(calls("late_update"), moved);
}

struct ScaleCase {
  float scale;
  int fixed_steps;  // in 60 frames of 1/60 s
};

class FixedSteps : public CoreTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(FixedSteps, RunFromTheScaledAccumulator) {
  const ScaleCase& c = GetParam();
  world.time().set_time_scale(c.scale);
  Recorder& r = spawn("R");
  // Sixty frames give c.scale seconds of scaled time. At scale 0.5 that is 0.5 / 0.02 = 25 fixed
  // steps, while unscaled time still reaches 1 s.
  world.step_frames(60);
  EXPECT_EQ(static_cast<int>(calls("fixed_update").size()), c.fixed_steps);
  EXPECT_NEAR(world.time().time(), c.scale, 1e-4);
  EXPECT_NEAR(world.time().unscaled_time(), 1.0, 1e-4);
  EXPECT_FLOAT_EQ(r.update_dt_seen, c.scale / 60.0f);
  if (c.fixed_steps > 0) {
    EXPECT_EQ(r.fixed_dt_seen, 0.02f) << "delta time reads the fixed step inside fixed_update";
  }
  EXPECT_FLOAT_EQ(world.time().delta_time(), c.scale / 60.0f) << "and the frame time again outside it";
}

INSTANTIATE_TEST_SUITE_P(Scales, FixedSteps,
                         ::testing::Values(ScaleCase{1.0f, 50}, ScaleCase{0.5f, 25}, ScaleCase{2.0f, 100},
                                           ScaleCase{0.0f, 0}),
                         [](const auto& test_info) {
                           // Test names can't hold a dot, so the scale is multiplied by ten: 0.5
                           // becomes scale_5 and 2.0 becomes scale_20.
                           return "scale_" + std::to_string(static_cast<int>(test_info.param.scale * 10));
                         });

TEST_F(FrameOrder, ALongFrameIsCappedAtTheMaximumFrameTime) {
  spawn("R");
  // One second is cut to 0.1 s, which holds five fixed steps of 0.02 s and not fifty.
  world.step(1.0f);
  EXPECT_FLOAT_EQ(world.time().delta_time(), 0.1f);
  EXPECT_EQ(calls("fixed_update").size(), 5u);
  world.step(-1.0f);
  // Negative and NaN lengths both count as zero, so the total time stays at the 0.1 s of the first
  // step.
  world.step(std::nanf(""));
  EXPECT_EQ(world.time().delta_time(), 0.0f);
  EXPECT_NEAR(world.time().time(), 0.1, 1e-6);
}

}  // namespace
}  // namespace core_test
