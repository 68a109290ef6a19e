/*
 * Follows behaviours from awake to on_destroy and checks the order of their hooks in the journal.
 * Objects made inside build_scene are staged and awake together when the build ends, while those
 * made outside it awake during the call. Start waits for the next step and runs once, before the
 * first update. Destroying hides an object from look-ups at once, but its last hooks and its
 * removal come later. Many tests take one step first, so that start entries don't mix with what
 * they check.
 */
#include "fixture.hpp"

namespace core_test {
namespace {

using Entries = std::vector<std::string>;
using HookOrder = CoreTest;

TEST_F(HookOrder, ASceneBuildAwakesEveryActiveObjectBeforeAnyStarts) {
  build_scene([&] {
    Recorder& a = spawn("A");
    spawn("A1", &a.game_object());
    spawn("B");
    // Hidden is made inactive while staged, so neither it nor its child appears in the entries
    // after the build.
    Recorder& hidden = spawn("Hidden");
    hidden.game_object().set_active(false);
    spawn("HiddenChild", &hidden.game_object());
    EXPECT_TRUE(journal().empty()) << "staged objects get no hook";
  });
  EXPECT_EQ(journal(), (Entries{"A.awake", "A.on_enable", "A1.awake", "A1.on_enable", "B.awake", "B.on_enable"}));
  journal().clear();
  world.step();
  EXPECT_EQ(journal(), (Entries{"A.start", "A1.start", "B.start", "A.update", "A1.update", "B.update", "A.late_update",
                                "A1.late_update", "B.late_update"}));
}

TEST_F(HookOrder, AnAwakeOnSceneLoadSeesTheWholeSceneActive) {
  // A behaviour's awake commonly caches a component of a child or another object by class.
  Marker* found_in_children = nullptr;
  hv::GameObject* found_by_tag = nullptr;
  Recorder* found_by_type = nullptr;
  // Begins as true, so the check below passes only if the search in awake really found a recorder
  // that had not awoken.
  bool found_had_awoken = true;
  build_scene([&] {
    Recorder& map = spawn("Map");
    // Set during staging, since awake runs as soon as the build ends.
    map.awake_do = [&](Recorder& self) {
      found_in_children = self.game_object().get_component_in_children<Marker>();
      found_by_tag = self.world().find_with_tag("Finish");
      std::vector<Recorder*> all;
      self.world().find_objects_of_type(all);
      // Map and Later are the two recorders, as Arrow carries just a marker, so index 1 is Later
      // in scene order.
      found_by_type = all.size() == 2 ? all[1] : nullptr;
      if (found_by_type) found_had_awoken = found_by_type->awoken();
    };
    world.create_object("Arrow", &map.transform()).add_component<Marker>();
    Recorder& later = spawn("Later");
    later.game_object().set_tag("Finish");
  });
  ASSERT_NE(found_in_children, nullptr);
  EXPECT_EQ(found_in_children->game_object().name(), "Arrow");
  ASSERT_NE(found_by_tag, nullptr);
  EXPECT_EQ(found_by_tag->name(), "Later");
  ASSERT_NE(found_by_type, nullptr) << "a later root, not yet awoken, is found by class";
  EXPECT_FALSE(found_had_awoken);
}

TEST_F(HookOrder, AnObjectShownByAStartStartsInTheSameStepAndUpdatesThatFrame) {
  build_scene([&] {
    Recorder& shower = spawn("A");
    Recorder& shown = spawn("B");
    shown.game_object().set_active(false);
    // B awakes while the starts are being run, and its own start must join that same pass, ahead
    // of the first update.
    shower.start_do = [b = hv::Ref<hv::GameObject>(shown.game_object())](Recorder&) { b->set_active(true); };
  });
  EXPECT_EQ(journal(), (Entries{"A.awake", "A.on_enable"}));
  journal().clear();
  world.step();
  EXPECT_EQ(journal(), (Entries{"A.start", "B.awake", "B.on_enable", "B.start", "A.update", "B.update", "A.late_update",
                                "B.late_update"}));
}

TEST_F(HookOrder, InactiveObjectsAndTheirChildrenGetNoHook) {
  Recorder& off = spawn_inactive("Off");
  spawn("OffChild", &off.game_object());
  Recorder& disabled = spawn("Disabled");
  disabled.set_enabled(false);
  journal().clear();
  world.step_frames(3);
  EXPECT_TRUE(calls("update").empty());
  // rfind with position 0 matches at the beginning of the text only, so this tests a prefix. It
  // covers Off and OffChild together.
  for (const std::string& e : journal()) EXPECT_EQ(e.rfind("Off", 0), std::string::npos) << e;
  EXPECT_EQ(calls("start"), Entries{});
  // OffChild was active itself all along, so turning on its parent is enough to awake it, parent
  // first.
  off.game_object().set_active(true);
  EXPECT_EQ(journal(), (Entries{"Off.awake", "Off.on_enable", "OffChild.awake", "OffChild.on_enable"}));
}

TEST_F(HookOrder, ActivationRunsTheHooksInsideTheCall) {
  Recorder& parent = spawn("P");
  spawn("C", &parent.game_object());
  Recorder& inactive_parent = spawn_inactive("Q");
  // Starts P and C now, which lets the end of the test show that disabling and enabling again
  // brings no second start.
  world.step();
  journal().clear();

  parent.game_object().set_active(false);
  EXPECT_EQ(journal(), (Entries{"P.on_disable", "C.on_disable"}));
  parent.game_object().set_active(false);
  EXPECT_EQ(journal().size(), 2u) << "setting the value it has does nothing";
  parent.game_object().set_active(true);
  EXPECT_EQ(entries_since(2), (Entries{"P.on_enable", "C.on_enable"})) << "no second awake";

  journal().clear();
  parent.set_enabled(false);
  parent.set_enabled(false);
  EXPECT_EQ(journal(), Entries{"P.on_disable"});
  parent.set_enabled(true);
  EXPECT_EQ(entries_since(1), Entries{"P.on_enable"});

  journal().clear();
  // P stays active itself, but its new parent is not, so P and C are disabled as if switched off.
  // Moving P back to the root enables them again.
  parent.transform().set_parent(&inactive_parent.transform());
  EXPECT_EQ(journal(), (Entries{"P.on_disable", "C.on_disable"})) << "moving under an inactive parent";
  parent.transform().set_parent(nullptr);
  EXPECT_EQ(entries_since(2), (Entries{"P.on_enable", "C.on_enable"}));
  journal().clear();
  world.step();
  EXPECT_TRUE(calls("start").empty()) << "a behaviour starts once";
}

// Pairs a hook's journal name with a pointer to the recorder member that holds the callback for
// that hook, so one test body serves all three phases.
struct HidePhase {
  const char* hook;
  Recorder::Action Recorder::*action;
};

class HiddenInPhase : public CoreTest, public ::testing::WithParamInterface<HidePhase> {};

TEST_P(HiddenInPhase, GetsNoFurtherHookInThatFrame) {
  const HidePhase& phase = GetParam();
  Recorder& hider = spawn("A");
  Recorder& hidden = spawn("B");
  world.step();
  // The member access binds first, so this reads as hider.*(phase.action). A comes before B in
  // scene order, so B is hidden before its own turn in that phase.
  hider.*phase.action = [b = hv::Ref<hv::GameObject>(hidden.game_object())](Recorder&) {
    if (b) b->set_active(false);
  };
  journal().clear();
  // The step above left 1/60 s in the accumulator. With 0.02 s more it holds about 0.037 s, enough
  // for one fixed step but not two.
  world.step(0.02f);  // exactly one fixed step
  const std::string hook = phase.hook;
  auto hidden_at = std::find(journal().begin(), journal().end(), "B.on_disable");
  ASSERT_NE(hidden_at, journal().end());
  // The entry just before B's on_disable must be A's hook, which shows that B was disabled inside
  // the call and not later in the frame.
  EXPECT_EQ(*(hidden_at - 1), "A." + hook) << "hidden inside A's " << hook;
  for (auto it = hidden_at + 1; it != journal().end(); ++it) EXPECT_EQ(it->rfind("B.", 0), std::string::npos) << *it;
}

INSTANTIATE_TEST_SUITE_P(Phases, HiddenInPhase,
                         ::testing::Values(HidePhase{"fixed_update", &Recorder::fixed_do},
                                           HidePhase{"update", &Recorder::update_do},
                                           HidePhase{"late_update", &Recorder::late_do}),
                         [](const auto& test_info) { return std::string(test_info.param.hook); });

TEST_F(HookOrder, DestroyMarksAtOnceAndFreesAtTheEndOfTheFrame) {
  Recorder& a = spawn("A");
  Recorder& b = spawn("B");
  spawn("Child", &b.game_object());
  spawn("C");
  b.game_object().set_tag("Doomed");
  world.step();
  hv::Ref<hv::GameObject> b_ref = b.game_object();
  a.update_do = [&](Recorder&) {
    // The reference reads as null once B is destroyed, so later updates of A do nothing.
    if (!b_ref) return;
    world.destroy(*b_ref.get());
    EXPECT_TRUE(b_ref.is_null());
    EXPECT_EQ(world.find("B"), nullptr);
    EXPECT_EQ(world.find("B/Child"), nullptr);
    EXPECT_EQ(world.find_with_tag("Doomed"), nullptr);
    EXPECT_EQ(calls("on_disable"), Entries{}) << "nothing runs inside the destroy call";
  };
  journal().clear();
  world.step();
  // B and Child lose their update and late_update in this frame. Both are disabled before either
  // is destroyed, and C carries on as usual.
  EXPECT_EQ(entries_without("fixed_update"),
            (Entries{"A.update", "C.update", "A.late_update", "C.late_update", "B.on_disable", "Child.on_disable",
                     "B.on_destroy", "Child.on_destroy"}));
  for (hv::GameObject* g : world.objects()) EXPECT_NE(g->name(), "B") << "freed in the frame's removals";
  EXPECT_EQ(world.objects().size(), 2u);
}

TEST_F(HookOrder, ADelayedDestroyHappensInTheFrameItFallsDue) {
  Recorder& r = spawn("Later");
  hv::Ref<hv::GameObject> ref = r.game_object();
  world.destroy(r.game_object(), 0.5f);  // 30 frames at 60 per second
  // After 29 frames about 0.483 s have passed, still short of 0.5 s, so the next frame is the one
  // in which the object goes.
  world.step_frames(29);
  EXPECT_FALSE(ref.is_null());
  journal().clear();
  world.step();
  EXPECT_TRUE(ref.is_null());
  // Guards the unsigned subtraction below, which would wrap with fewer than two entries.
  ASSERT_GE(journal().size(), 2u);
  EXPECT_EQ(entries_since(journal().size() - 2), (Entries{"Later.on_disable", "Later.on_destroy"}));
}

TEST_F(HookOrder, AnObjectDestroyedInItsOwnAwakeNeverStarts) {
  // Spawned inactive so that the callback can be set before awake runs.
  Recorder& r = spawn_inactive("Self");
  r.awake_do = [](Recorder& self) { self.world().destroy(self.game_object()); };
  r.game_object().set_active(true);
  world.step_frames(2);
  // The object was never enabled, so it gets on_destroy without an on_disable.
  EXPECT_EQ(journal(), (Entries{"Self.awake", "Self.on_destroy"}));
}

TEST_F(HookOrder, AnObjectDestroyedInItsAwakeDuringASceneBuildIsGoneBeforeTheFirstStep) {
  build_scene([&] {
    spawn("Keep");
    spawn("Self").awake_do = [](Recorder& self) { self.world().destroy(self.game_object()); };
  });
  EXPECT_EQ(journal(), (Entries{"Keep.awake", "Keep.on_enable", "Self.awake", "Self.on_destroy"}));
  // No step has run yet, so the end of the build must itself remove what was destroyed during it.
  EXPECT_EQ(world.objects().size(), 1u);
  journal().clear();
  world.step();
  EXPECT_EQ(calls("start"), Entries{"Keep"});
}

TEST_F(HookOrder, ABehaviourAddedDuringUpdateWakesAtOnceAndStartsNextFrameBeforeItsUpdate) {
  Recorder& maker = spawn("Maker");
  world.step();
  bool made = false;
  maker.update_do = [&](Recorder& self) {
    if (made) return;
    made = true;
    self.world().create_object("New").add_component<Recorder>();
    // This entry lands after New's hooks in the journal, which proves they ran inside
    // add_component.
    journal().push_back("after add");
  };
  journal().clear();
  world.step();
  EXPECT_EQ(entries_without("fixed_update"),
            (Entries{"Maker.update", "New.awake", "New.on_enable", "after add", "Maker.late_update"}));
  journal().clear();
  world.step();
  EXPECT_EQ(entries_without("fixed_update"),
            (Entries{"New.start", "Maker.update", "New.update", "Maker.late_update", "New.late_update"}));
  // The callback refers to the local made, so it is cleared before the test returns.
  maker.update_do = nullptr;
}

TEST_F(HookOrder, ADisabledBehaviourAwakesButIsNotEnabledOrStarted) {
  Recorder* r = nullptr;
  build_scene([&] {
    r = &spawn("Off");
    r->set_enabled(false);
  });
  world.step_frames(2);
  EXPECT_EQ(journal(), Entries{"Off.awake"});
  journal().clear();
  r->set_enabled(true);
  EXPECT_EQ(journal(), Entries{"Off.on_enable"});
  world.step();
  // The 1 skips the on_enable entry written before the step, leaving the hooks of the step itself.
  EXPECT_EQ(entries_without("fixed_update", 1), (Entries{"Off.start", "Off.update", "Off.late_update"}));
}

}  // namespace
}  // namespace core_test
