/*
 * Runs scene changes in a world whose three scenes are builder callbacks, and checks the order of
 * hooks, what survives a load and what a failed build leaves behind. SetUp loads scene 0, runs one
 * frame and empties the journal, so a test reads only what its own steps wrote. Most tests arm
 * Old's update to ask for a load and then step once, since the swap comes at the end of that
 * frame. After a load that succeeds, `old` points at a freed object, so later checks go through
 * refs or a new lookup.
 */
#include "fixture.hpp"

namespace core_test {
namespace {

using Entries = std::vector<std::string>;

// A null `parent` makes a root object. The recorder is returned so that a caller can attach hooks
// to it while the scene is still being built.
Recorder& add(hv::World& world, std::string_view name, hv::GameObject* parent = nullptr) {
  return world.create_object(name, parent ? &parent->transform() : nullptr).add_component<Recorder>();
}

// The guard lives in the coroutine's frame, so its flag tells when that frame goes away, whether
// the routine ran to its end or was dropped while waiting. The journal line is written only if the
// wait is resumed. `self` and `guard_gone` are references and must outlive the routine.
hv::Routine wait_then_note(Recorder& self, float seconds, bool& guard_gone) {
  Guard guard(guard_gone);
  co_await hv::wait_seconds(seconds);
  journal().push_back(self.game_object().name() + ".routine_end");
}

class SceneLoad : public CoreTest {
protected:
  void SetUp() override {
    scenes({
        [](hv::World& w, std::string&) {
          // Creation order matters: the expected journals list Old, OldChild, Keeper in this
          // order.
          Recorder& first = add(w, "Old");
          add(w, "OldChild", &first.game_object());
          add(w, "Keeper");
          return true;
        },
        [](hv::World& w, std::string&) {
          Recorder& fresh = add(w, "New");
          add(w, "NewChild", &fresh.game_object());
          return true;
        },
        [](hv::World& w, std::string& error) {
          // One object is made before the failure, so the tests can tell whether a half-built
          // scene leaks into the world.
          add(w, "Half");
          error = "scene2: objects[1].components[0]: unknown class Broken";
          return false;
        },
    });
    std::string error;
    ASSERT_TRUE((error = world.load_scene_now(0).text()).empty()) << error;
    // Gets the first frame's start hooks out of the way, so that they don't show up in the
    // journals the tests compare.
    world.step();
    old = world.find("Old")->get_component<Recorder>();
    keeper = world.find("Keeper")->get_component<Recorder>();
    journal().clear();
  }

  /// Asks for `index` from Old's next update.
  void load_from_update(int index) {
    // The flag is the lambda's own state, hence `mutable`. Old lives on when a build fails, and
    // without the flag it would ask for the load again in each later frame.
    old->update_do = [index, asked = false](Recorder& self) mutable {
      if (!asked) self.world().load_scene(index);
      asked = true;
    };
  }

  Recorder* old = nullptr;
  Recorder* keeper = nullptr;
};

TEST_F(SceneLoad, HappensAtTheEndOfTheFrameItIsAskedIn) {
  // A ref, because Old is freed during the step and a plain pointer could not be tested
  // afterwards.
  hv::Ref<hv::GameObject> old_ref = old->game_object();
  load_from_update(1);
  world.step();
  // Every object finishes update and late_update before the unload begins. The old scene is then
  // disabled as a whole before the first on_destroy, while the new one wakes and enables object by
  // object. No start appears here, as it belongs to the next frame.
  EXPECT_EQ(entries_without("fixed_update"),
            (Entries{"Old.update", "OldChild.update", "Keeper.update", "Old.late_update", "OldChild.late_update",
                     "Keeper.late_update", "Old.on_disable", "OldChild.on_disable", "Keeper.on_disable",
                     "Old.on_destroy", "OldChild.on_destroy", "Keeper.on_destroy", "New.awake", "New.on_enable",
                     "NewChild.awake", "NewChild.on_enable"}));
  EXPECT_TRUE(old_ref.is_null());
  EXPECT_EQ(world.find("Old"), nullptr);
  EXPECT_EQ(world.active_scene_index(), 1);
  EXPECT_EQ(world.scene_load_log(), (std::vector<int>{0, 1}));
  EXPECT_EQ(world.objects().size(), 2u) << "the old scene is freed";
  journal().clear();
  world.step();
  EXPECT_EQ(calls("start"), (Entries{"New", "NewChild"}));
}

TEST_F(SceneLoad, KeepsPersistentObjectsWithTheirState) {
  Recorder& keeper_child = add(world, "KeeperChild", &keeper->game_object());
  world.dont_destroy_on_load(keeper_child.game_object());  // a child keeps its whole root
  keeper->pings = 3;
  // One reference leads into the scene that goes away and one to an object that stays, so the load
  // must clear the first and keep the second.
  keeper->target = old->game_object();
  keeper->buddy = keeper_child;
  hv::Ref<Recorder> kept = *keeper;
  // Lets KeeperChild, which was added after SetUp, have its start now. Otherwise it would appear
  // in the start list checked at the end.
  world.step();
  load_from_update(1);
  journal().clear();
  world.step();
  ASSERT_FALSE(kept.is_null());
  EXPECT_EQ(kept->pings, 3);
  EXPECT_TRUE(kept->target.is_null()) << "its reference into the old scene reads null";
  EXPECT_EQ(kept->buddy.get(), &keeper_child);
  EXPECT_EQ(keeper_child.transform().parent(), &kept->transform());
  EXPECT_TRUE(kept->game_object().persistent());
  // The prefix matches both Keeper and KeeperChild. Entries of theirs must contain "update", which
  // also lets fixed_update and late_update through, but no awake, enable, disable or destroy.
  for (const std::string& e : journal())
    EXPECT_TRUE(e.rfind("Keeper", 0) != 0 || e.find("update") != std::string::npos) << e << ": no lifecycle hook";
  journal().clear();
  world.step();
  // The kept objects now come after those of the new scene in update order.
  EXPECT_EQ(calls("update"), (Entries{"New", "NewChild", "Keeper", "KeeperChild"}));
  EXPECT_EQ(calls("start"), (Entries{"New", "NewChild"}));
}

TEST_F(SceneLoad, DropsTheDelayedCallsAndRoutinesOfUnloadedObjectsOnly) {
  world.dont_destroy_on_load(keeper->game_object());
  bool old_guard = false, keeper_guard = false;
  // Old and Keeper get the same delayed call and the same routine, so whatever differs after the
  // load is due to persistence alone. Half a second is longer than the one frame that performs the
  // load.
  world.invoke(*old, "ping", 0.5f);
  world.invoke(*keeper, "ping", 0.5f);
  world.start_routine(*old, wait_then_note(*old, 0.5f, old_guard));
  world.start_routine(*keeper, wait_then_note(*keeper, 0.5f, keeper_guard));
  load_from_update(1);
  world.step();
  EXPECT_TRUE(old_guard) << "the unloaded routine's frame is destroyed";
  EXPECT_FALSE(keeper_guard);
  EXPECT_EQ(world.routine_count(), 1u);
  // Long enough for the half second to pass. A single entry from Keeper in each list shows that
  // Old's call and routine did not fire late.
  world.step_frames(40);
  EXPECT_EQ(calls("ping"), Entries{"Keeper"});
  EXPECT_EQ(calls("routine_end"), Entries{"Keeper"});
  EXPECT_TRUE(keeper_guard);
}

TEST_F(SceneLoad, AFailingBuildLeavesTheRunningSceneUntouched) {
  hv::LogCapture cap;
  load_from_update(2);
  world.step();
  EXPECT_TRUE(cap.contains(hv::LogLevel::error, "unknown class Broken"));
  EXPECT_EQ(world.active_scene_index(), 0);
  // A failed load is not entered in the log, so only the load from SetUp is there.
  EXPECT_EQ(world.scene_load_log(), std::vector<int>{0});
  EXPECT_EQ(world.find("Half"), nullptr);
  EXPECT_EQ(world.objects().size(), 3u);
  for (const std::string& e : journal()) {
    EXPECT_EQ(e.rfind("Half", 0), std::string::npos) << e;
    EXPECT_EQ(e.find("on_disable"), std::string::npos) << e;
  }
  journal().clear();
  world.step();
  EXPECT_EQ(calls("update"), (Entries{"Old", "OldChild", "Keeper"}));

  // The immediate form hands the error back as text instead of only logging it. Index 9 is refused
  // as well, since there are only three builders.
  std::string error;
  EXPECT_FALSE((error = world.load_scene_now(2).text()).empty());
  EXPECT_NE(error.find("Broken"), std::string::npos);
  EXPECT_FALSE((error = world.load_scene_now(9).text()).empty());
  // The bad index is reported by the call itself, before any frame is stepped.
  world.load_scene(-1);
  EXPECT_TRUE(cap.contains(hv::LogLevel::error, "-1"));
  world.step();
  EXPECT_EQ(world.active_scene_index(), 0);
  // The journal was last cleared two steps ago, so each of the three objects appears twice.
  EXPECT_EQ(calls("update"), (Entries{"Old", "OldChild", "Keeper", "Old", "OldChild", "Keeper"}));
}

TEST_F(SceneLoad, CopiesMadeWhileASceneUnloadsAreRefused) {
  // Starts non-null, so the null seen later proves that the hook ran and that instantiate returned
  // null.
  hv::GameObject* made = &old->game_object();
  old->destroy_do = [&made](Recorder& self) {
    made = self.world().instantiate(self.game_object(), {}, hv::k_identity);
  };
  load_from_update(1);
  world.step();
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(calls("awake"), (Entries{"New", "NewChild"})) << "no copy of the old scene woke";
  EXPECT_EQ(world.objects().size(), 2u);
}

TEST_F(SceneLoad, ASingletonThatKeepsItselfAcrossLoadsRemovesItsDuplicates) {
  // The common pattern: the first instance keeps itself; a later scene's duplicate destroys itself.
  hv::Ref<Recorder> instance;
  // The cast is unchecked and holds only while the world's scene source is a TestScenes. Builder 1
  // is replaced before it is first used.
  auto& source = static_cast<TestScenes&>(*world.scene_source());
  source.builders[1] = [&instance](hv::World& w, std::string&) {
    add(w, "New");
    // The hook is set after `add` has returned, which works because objects wake only once the
    // builder is done.
    add(w, "Ads").awake_do = [&instance](Recorder& self) {
      // On the first load `instance` is empty, so this object goes on to claim it. On the second
      // load it still refers to the first Ads, so the newcomer destroys itself and returns before
      // it can overwrite the ref.
      if (instance && instance.get() != &self) {
        self.world().destroy(self.game_object());
        return;
      }
      instance = self;
      self.world().dont_destroy_on_load(self.game_object());
    };
    return true;
  };
  std::string error;
  ASSERT_TRUE((error = world.load_scene_now(1).text()).empty());
  world.step();
  ASSERT_FALSE(instance.is_null());
  hv::Ref<hv::GameObject> first = instance->game_object();
  journal().clear();
  ASSERT_TRUE((error = world.load_scene_now(1).text()).empty());
  EXPECT_EQ(instance->game_object().persistent(), true);
  EXPECT_EQ(first.get(), &instance->game_object());
  // The duplicate has neither on_enable nor on_disable, since it was destroyed within its awake.
  // The first Ads adds no entry at all, because the load passes it by.
  EXPECT_EQ(journal(),
            (Entries{"New.on_disable", "New.on_destroy", "New.awake", "New.on_enable", "Ads.awake", "Ads.on_destroy"}))
      << "the duplicate woke, removed itself and never started";
  journal().clear();
  world.step();
  EXPECT_EQ(calls("start"), Entries{"New"});
  EXPECT_EQ(calls("update"), (Entries{"New", "Ads"}));
  instance.reset();
}

TEST_F(SceneLoad, ReloadingTheRunningSceneBuildsItAfresh) {
  // A value the builder never sets, so reading 0 later shows a new object and not the old one
  // kept.
  old->pings = 5;
  load_from_update(0);
  world.step();
  Recorder* again = world.find("Old")->get_component<Recorder>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->pings, 0);
  // A reload counts as a load of its own, though the index stays the same.
  EXPECT_EQ(world.scene_load_log(), (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace core_test
