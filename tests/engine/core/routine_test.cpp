/*
 * Checks how the world runs coroutines that belong to a component. start_routine runs one at once
 * up to its first co_await, a later step resumes it after update when its wait is due, and
 * finishing, being stopped or losing its active object ends it and frees its frame. The routines
 * log to the shared journal with the frame number, and a Guard local sets a flag when the
 * coroutine frame holding it is destroyed. The routine count and the pool counters show that
 * nothing stays behind.
 */
#include "fixture.hpp"

namespace core_test {
namespace {

using Entries = std::vector<std::string>;
using RoutineTest = CoreTest;

// Writes lines such as "R.frame@2". The frame number shows when a routine was resumed, and the '@'
// is what routine_notes picks its lines by.
void note(const Recorder& r, std::string_view what) {
  journal().push_back(r.game_object().name() + "." + std::string(what) + "@" +
                      std::to_string(r.world().time().frame_count()));
}

// "begin" is logged inside start_routine and each "frame" one step later than the last: with count
// 3, started after frame 1, the lines carry frames 1, 2, 3 and 4.
hv::Routine each_frame(Recorder& self, int count) {
  note(self, "begin");
  for (int i = 0; i < count; ++i) {
    co_await hv::next_frame();
    note(self, "frame");
  }
}

/// Waits one second, then sets `done`; the flags live outside the behaviour, which may be freed first.
hv::Routine wait_one_second(bool& done, bool& guard_gone) {
  // Lives in the coroutine frame, so its destructor runs both when the routine finishes and when
  // the frame is destroyed in the middle of a wait.
  Guard guard(guard_gone);
  co_await hv::wait_seconds(1.0f);
  done = true;
}

/// The routine lines of the journal ("Object.what@frame").
Entries routine_notes() {
  Entries out;
  for (const std::string& e : journal())
    if (e.find('@') != std::string::npos) out.push_back(e);
  return out;
}

/// Waits, then does `act` to its own object, then waits again; `guard_gone` tells when its frame dies.
hv::Routine act_between_waits(Recorder& self, std::function<void(Recorder&)> act, bool& guard_gone) {
  Guard guard(guard_gone);
  co_await hv::next_frame();
  act(self);
  note(self, "after_act");
  co_await hv::next_frame();
  // This line in the journal would mean that a routine was resumed after act had ended it.
  note(self, "never");
}

TEST_F(RoutineTest, RunsAtOnceToItsFirstWaitAndResumesAfterUpdateWhenDue) {
  Recorder& r = spawn("R");
  world.step_frames(2);  // frame 2
  r.update_do = [](Recorder& self) {
    if (self.world().time().frame_count() == 3) {
      self.world().start_routine(self, self.Waitforfire());
      journal().push_back("started");
    }
  };
  world.step();  // frame 3 schedules a 1 s wait
  // The last three entries belong to this frame. "fire_begin" comes before "started" because
  // start_routine runs the routine to its first wait before it returns.
  EXPECT_EQ(entries_since(journal().size() - 3), (Entries{"R.fire_begin", "started", "R.late_update"}));
  // One second is 60 frames here, so a wait begun in frame 3 is due in frame 63, and 59 steps lead
  // to frame 62, one short of it.
  world.step_frames(59);
  EXPECT_FALSE(r.fire_done) << "frame 62";
  journal().clear();
  world.step();  // frame 63: 60 frames after the one that started it
  EXPECT_TRUE(r.fire_done);
  EXPECT_TRUE(r.fire_guard_gone) << "a finished routine's frame is destroyed";
  EXPECT_EQ(entries_without("fixed_update"), (Entries{"R.update", "R.fire_end", "R.late_update"}));
  EXPECT_EQ(world.routine_count(), 0u);
  r.update_do = nullptr;
}

TEST_F(RoutineTest, WaitsCountScaledTime) {
  // At half scale each frame adds half as much time, so the one second wait takes 120 frames
  // instead of 60, and 119 must not be enough.
  world.time().set_time_scale(0.5f);
  Recorder& r = spawn("R");
  world.start_routine(r, r.Waitforfire());
  world.step_frames(119);
  EXPECT_FALSE(r.fire_done);
  world.step();
  EXPECT_TRUE(r.fire_done);
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
  Recorder& r = spawn("R");
  world.step();
  world.start_routine(r, each_frame(r, 3));
  world.step_frames(5);
  EXPECT_EQ(routine_notes(), (Entries{"R.begin@1", "R.frame@2", "R.frame@3", "R.frame@4"}));
}

enum class Ending { deactivate_object, deactivate_parent, destroy_object, destroy_component, destroy_parent, unload };

struct EndCase {
  const char* label;
  Ending how;
};

class RoutineEnd : public CoreTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RoutineEnd, DestroysTheRoutineFrameAtOnce) {
  Recorder& parent = spawn("Parent");
  Recorder& r = spawn("R", &parent.game_object());
  world.step();
  bool done = false, guard_gone = false;
  // The id is 0 when a routine is refused, so anything else means that it was accepted.
  ASSERT_NE(world.start_routine(r, wait_one_second(done, guard_gone)), 0u);
  // Ten frames are well inside the wait of 60, so the routine is suspended when the switch below
  // ends it.
  world.step_frames(10);
  ASSERT_FALSE(guard_gone);
  switch (GetParam().how) {
    case Ending::deactivate_object: r.game_object().set_active(false); break;
    case Ending::deactivate_parent: parent.game_object().set_active(false); break;
    case Ending::destroy_object: world.destroy(r.game_object()); break;
    case Ending::destroy_component: world.destroy(r); break;
    case Ending::destroy_parent: world.destroy(parent.game_object()); break;
    case Ending::unload:
      // A scene list with one scene that builds nothing; loading it makes the world unload the
      // objects spawned above.
      scenes({[](hv::World&, std::string&) { return true; }});
      world.load_scene(0);
      break;
  }
  if (GetParam().how == Ending::unload) {
    world.step();  // the scene unloads at the end of this frame
  }
  EXPECT_TRUE(guard_gone) << "the frame dies at once";
  EXPECT_EQ(world.routine_count(), 0u);
  // Goes past the moment the wait would have ended. done would be set by then if the world still
  // resumed the routine.
  world.step_frames(60);
  EXPECT_FALSE(done);
}

INSTANTIATE_TEST_SUITE_P(Endings, RoutineEnd,
                         ::testing::Values(EndCase{"deactivate_object", Ending::deactivate_object},
                                           EndCase{"deactivate_parent", Ending::deactivate_parent},
                                           EndCase{"destroy_object", Ending::destroy_object},
                                           EndCase{"destroy_component", Ending::destroy_component},
                                           EndCase{"destroy_parent", Ending::destroy_parent},
                                           EndCase{"unload", Ending::unload}),
                         [](const auto& test_info) { return std::string(test_info.param.label); });

TEST_F(RoutineTest, KeepsRunningWhileOnlyItsBehaviourIsDisabled) {
  // As in the common engines: only the object's activity ends a routine.
  Recorder& r = spawn("R");
  world.start_routine(r, r.Waitforfire());
  r.set_enabled(false);
  world.step_frames(60);
  EXPECT_TRUE(r.fire_done);
}

struct SelfEndCase {
  const char* label;
  void (*act)(Recorder&);
};

class RoutineEndsItself : public CoreTest, public ::testing::WithParamInterface<SelfEndCase> {};

TEST_P(RoutineEndsItself, RunsToItsNextWaitAndIsThenDestroyed) {
  Recorder& r = spawn("R");
  bool guard_gone = false;
  world.start_routine(r, act_between_waits(r, GetParam().act, guard_gone));
  // Resumes the routine, which ends itself in act while its own code is running. Its frame cannot
  // be destroyed at that point, so it goes when the routine reaches its next co_await, still
  // within this step.
  world.step();
  EXPECT_EQ(calls("after_act@1"), Entries{"R"}) << "the rest of the step up to the next wait still runs";
  EXPECT_TRUE(guard_gone);
  EXPECT_EQ(world.routine_count(), 0u);
  world.step_frames(3);
  for (const std::string& e : journal()) EXPECT_EQ(e.find("never"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Acts, RoutineEndsItself,
    ::testing::Values(SelfEndCase{"deactivates", [](Recorder& self) { self.game_object().set_active(false); }},
                      SelfEndCase{"destroys", [](Recorder& self) { self.world().destroy(self.game_object()); }},
                      SelfEndCase{"stops_all", [](Recorder& self) { self.world().stop_all_routines(self); }}),
    [](const auto& test_info) { return std::string(test_info.param.label); });

/// Starts a routine on `other` whose first step deactivates `victim`'s object, while this routine runs.
hv::Routine hides_via_other(Recorder& self, Recorder& other, bool& guard_gone) {
  Guard guard(guard_gone);
  co_await hv::next_frame();
  // The lambda takes its object as a parameter and captures nothing: parameters are kept in the
  // coroutine frame, while captures would live in the lambda, a temporary that the frame does not
  // keep alive. With no co_await in it, it runs to its end inside start_routine, so self's object
  // is already inactive when "after_other" is noted.
  other.world().start_routine(other, [](Recorder& victim) -> hv::Routine {
    victim.game_object().set_active(false);
    co_return;
  }(self));
  note(self, "after_other");
  co_await hv::next_frame();
  note(self, "never");
}

TEST_F(RoutineTest, ARoutineEndedByAnotherRoutineWhileRunningIsDestroyedAtItsNextWait) {
  Recorder& a = spawn("A");
  Recorder& b = spawn("B");
  bool guard_gone = false;
  world.start_routine(a, hides_via_other(a, b, guard_gone));
  world.step_frames(3);
  EXPECT_EQ(routine_notes(), Entries{"A.after_other@1"});
  EXPECT_TRUE(guard_gone);
  EXPECT_EQ(world.routine_count(), 0u);
}

hv::Routine spawner(Recorder& self, int children) {
  co_await hv::next_frame();
  // Enough new routines to move the world's list while this one runs.
  for (int i = 0; i < children; ++i) self.world().start_routine(self, each_frame(self, 1));
  note(self, "spawned");
  co_await hv::next_frame();
  note(self, "spawner_end");
}

TEST_F(RoutineTest, ARoutineMayStartManyOthers) {
  Recorder& r = spawn("R");
  world.start_routine(r, spawner(r, 40));
  world.step_frames(3);
  EXPECT_EQ(calls("begin@1").size(), 40u);
  // The children are added while the world is resuming routines. If that same pass also reached
  // them, they would log "frame@1" instead.
  EXPECT_EQ(calls("frame@2").size(), 40u) << "started in step 6 of frame 1, they resume in frame 2";
  EXPECT_EQ(calls("spawner_end@2"), Entries{"R"});
  EXPECT_EQ(world.routine_count(), 0u);
}

TEST_F(RoutineTest, StartsADescribedRoutineByName) {
  Recorder& r = spawn("R");
  hv::RoutineId id = world.start_routine(r, "Waitforfire");
  EXPECT_NE(id, 0u);
  EXPECT_EQ(calls("fire_begin"), Entries{"R"});
  EXPECT_EQ(world.routine_count(), 1u);

  hv::LogCapture cap;
  // Names are matched with their case, so the lower-case spelling finds nothing. Refusing "ping"
  // must not call it either, which is why pings is checked below.
  EXPECT_EQ(world.start_routine(r, "waitforfire"), 0u);
  EXPECT_EQ(world.start_routine(r, "ping"), 0u) << "not a routine";
  EXPECT_EQ(cap.count(hv::LogLevel::error), 2u);
  EXPECT_EQ(r.pings, 0);

  // Stopping by id destroys the frame at once, in the middle of its wait, without a step in
  // between.
  world.stop_routine(id);
  EXPECT_TRUE(r.fire_guard_gone);
  EXPECT_EQ(world.routine_count(), 0u);
}

TEST_F(RoutineTest, IsRefusedOnAnInactiveObject) {
  Recorder& r = spawn_inactive("R");
  hv::LogCapture cap;
  // The coroutine object is created before start_routine can refuse it. That no "fire_begin"
  // appears shows that creating it does not start its body.
  EXPECT_EQ(world.start_routine(r, r.Waitforfire()), 0u);
  EXPECT_EQ(world.start_routine(r, "Waitforfire"), 0u);
  EXPECT_EQ(cap.count(hv::LogLevel::warning), 2u);
  EXPECT_TRUE(calls("fire_begin").empty());
  EXPECT_EQ(world.routine_count(), 0u);
}

TEST(RoutineWorldEnd, DestroysPendingRoutineFrames) {
  register_types();
  bool guard_gone = false;
  {
    // A world local to this block, because the check needs the state after its destructor has run.
    // guard_gone is declared outside so that it outlives the world.
    hv::World world;
    Recorder& r = world.create_object("R").add_component<Recorder>();
    bool done = false;
    world.start_routine(r, wait_one_second(done, guard_gone));
  }
  EXPECT_TRUE(guard_gone);
}

TEST_F(RoutineTest, AComponentsRoutineFramesComeFromItsWorldsPoolAndGoBack) {
  Recorder& r = spawn("R");
  world.step();
  hv::RoutinePool& pool = world.routine_pool();
  // Room is reserved before the block count is read, so two routines at a time fit without growth
  // and any change in the count points to blocks that were not reused.
  pool.reserve(4);
  const std::size_t held = pool.blocks();
  // Cooldowns started and finished again and again, two at a time: the same blocks serve them.
  for (int round = 0; round < 20; ++round) {
    world.start_routine(r, r.Waitforfire());
    world.start_routine(r, r.Waitforfire());
    EXPECT_EQ(pool.in_use(), 2u) << "round " << round;
    // One frame more than the 60 that the wait takes, so both routines have finished.
    world.step_frames(61);
    EXPECT_EQ(pool.in_use(), 0u) << "round " << round << ": a finished routine gives its frame back";
  }
  EXPECT_EQ(pool.blocks(), held) << "the pool did not grow";

  // A cancelled routine gives its frame back too; a coroutine of no component, or one with
  // parameters of its own, takes the heap.
  world.start_routine(r, r.Waitforfire());
  world.stop_all_routines(r);
  EXPECT_EQ(pool.in_use(), 0u);
  bool done = false, guard_gone = false;
  world.start_routine(r, wait_one_second(done, guard_gone));
  world.start_routine(r, each_frame(r, 3));
  // Both routines are pending here, yet the pool counts none, because their frames came from the
  // heap.
  EXPECT_EQ(pool.in_use(), 0u);
  world.step_frames(61);
  EXPECT_TRUE(done);
}

TEST(RoutinePool, FramesOfEverySizeAreServedAndAnEmptyClassGrows) {
  hv::RoutinePool pool;
  std::vector<void*> frames;
  // The sizes sit on both sides of the limits: 1, 128, 129, 512 and 1024 make the five pooled
  // frames, while 1025 and 4000 are too big.
  for (std::size_t size : {1u, 128u, 129u, 512u, 1024u, 1025u, 4000u}) frames.push_back(hv::RoutinePool::allocate(&pool, size));
  EXPECT_EQ(pool.in_use(), 5u) << "up to 1024 bytes from the pool, bigger ones from the heap";
  for (void* f : frames) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f) % 16, 0u) << "aligned as operator new aligns";
    // release gets neither the pool nor the size, so it has to work out from the pointer alone
    // where the frame goes back, for pooled and heap frames alike.
    hv::RoutinePool::release(f);
  }
  EXPECT_EQ(pool.in_use(), 0u);
  const std::size_t held = pool.blocks();
  std::vector<void*> many;
  // One request more than the pool has blocks in all, each of the same size, so the pool has to
  // add blocks whatever share of them serves this size.
  for (std::size_t i = 0; i < held + 1; ++i) many.push_back(hv::RoutinePool::allocate(&pool, 100));
  EXPECT_GT(pool.blocks(), held) << "an empty class grows rather than fail";
  for (void* f : many) hv::RoutinePool::release(f);
  EXPECT_EQ(pool.in_use(), 0u);
}

}  // namespace
}  // namespace core_test
