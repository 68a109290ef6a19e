// Level buttons gated by the stored progress, and the scene each one loads.

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "engine/ui/button.hpp"
#include "menus/level_selection.hpp"
#include "menus_fixture.hpp"
#include "savekeys/keys.hpp"

namespace {

// Commits the five buttons and the component that gates them as scene 2, then runs one frame, so
// the gating is done when build() returns. The store has to be in place before that.
class LevelSelection : public menus_test::MenuTest {
protected:
  // Five buttons; button 1 is authored unselectable.
  void build() {
    world.begin_staging();
    auto& list = make("LevelButtons");
    selection = &make("LevelSelection").add_component<Level_selection>();
    for (int j = 0; j < 5; ++j) {
      buttons[j] = &make("Level" + std::to_string(j + 1), &list).add_component<hv::Button>();
      selection->level_button.emplace_back(buttons[j]);
    }
    // Set before the commit, so the gating meets a button that is already off and must not switch
    // it on.
    buttons[1]->interactable = false;
    world.commit_staging(2, "level_selection");
    world.step();
  }

  std::array<hv::Button*, 5> buttons{};
  Level_selection* selection = nullptr;
};

TEST_F(LevelSelection, StoredProgressKeepsTheButtonsBelowItAndDisablesTheRest) {
  struct Case {
    const char* name;
    std::optional<int> current_level;
    std::array<bool, 5> interactable;
  };
  // Button j keeps its state when j + 1 is less than current_level: 4 keeps 0, 1 and 2. An absent
  // key reads as 1, which keeps none.
  const Case cases[] = {
      {"absent: every button disabled", std::nullopt, {false, false, false, false, false}},
      {"4: buttons 0..2 keep their authored state", 4, {true, false, true, false, false}},
      {"2: only button 0", 2, {true, false, false, false, false}},
      {"past the list: all keep theirs", 100, {true, false, true, true, true}},
      {"negative", -3, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::MemoryStore store;
    if (c.current_level) keys::write(store, keys::current_level, *c.current_level);
    world.set_store(&store);
    build();
    for (int j = 0; j < 5; ++j) EXPECT_EQ(buttons[j]->interactable, c.interactable[j]) << "button " << j;
    // The scene is unloaded and the store detached before the local store goes out of scope.
    world.unload_all();
    world.set_store(nullptr);
  }
}

TEST_F(LevelSelection, ChangeLevelLoadsTheSceneOfItsArgumentAtTheEndOfTheFrame) {
  build();
  // The argument is a build index, not a level number.
  selection->change_level(3);
  EXPECT_EQ(world.active_scene_index(), 2);
  world.step();
  EXPECT_EQ(world.active_scene_index(), 3);
  ASSERT_NE(world.find("Scene3"), nullptr);
}

TEST_F(LevelSelection, AnIndexOutsideTheBuildListLoadsNothing) {
  build();
  hv::LogCapture log;
  selection->change_level(9);
  world.step();
  // The failed load leaves scene 2 active.
  EXPECT_EQ(world.active_scene_index(), 2);
  EXPECT_TRUE(log.contains(hv::LogLevel::error, "no scene with build index 9"));
}

}  // namespace
