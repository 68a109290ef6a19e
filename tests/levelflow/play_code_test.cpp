#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/register.hpp"
#include "engine/ui/register.hpp"
#include "engine/ui/text.hpp"
#include "levelflow/play_code.hpp"
#include "levelflow/register.hpp"
#include "savekeys/keys.hpp"

namespace {

// Builds the gameplay scene's screen rig in code: seven screens, ten level groups, a minimap,
// a panel, the coins label and a rabbit with four skins, the way scene 1 authors them.
class ScreensScene : public ::testing::Test {
protected:
  // The types are registered before any test adds a component of them. Logging to standard error
  // is process-wide, so TearDown turns it back on for the tests that follow.
  void SetUp() override {
    hv::register_ui_types();
    hv::register_render_types();
    register_levelflow_types();
    hv::set_log_to_stderr(false);
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  // Staged like a scene load, so Play_code wakes before anything starts.
  void build(int skins = 4) {
    // build() can run more than once in a test, and the lists are filled by appending. Without the
    // clearing they would still hold pointers into the previous scene.
    skin.clear();
    screens.clear();
    groups.clear();
    w().begin_staging();
    auto& rabbit = w().create_object("Rabbit");
    renderer = &rabbit.add_component<hv::MeshRenderer>();
    // The renderer starts on a material that is in no skin slot, so a test can tell by name
    // whether Play_code replaced it or left it alone.
    authored = &add_material("Authored");
    renderer->set_material(authored);
    for (int i = 0; i < skins; ++i) skin.push_back(&add_material("Skin" + std::to_string(i)));
    auto& canvas = w().create_object("Canvas");
    for (int i = 0; i < 7; ++i) screens.push_back(&w().create_object("Screen" + std::to_string(i), &canvas.transform()));
    panel = &w().create_object("Panel", &canvas.transform());
    minimap = &w().create_object("Minimap", &canvas.transform());
    coins = &w().create_object("Coins", &canvas.transform()).add_component<hv::Text>();
    auto& levels_root = w().create_object("Levels");
    for (int i = 0; i < 10; ++i) groups.push_back(&w().create_object("Level" + std::to_string(i), &levels_root.transform()));

    auto& controller = w().create_object("GameController");
    play = &controller.add_component<Play_code>();
    // The references are filled in before the commit, because Play_code uses the rabbit and the
    // skins during it.
    play->Player = &rabbit;
    for (auto* s : screens) play->screen.emplace_back(s);
    for (auto* m : skin) play->Selected.emplace_back(m);
    for (auto* g : groups) play->levels.emplace_back(g);
    play->panel_screen = panel;
    play->minimap = minimap;
    play->Coins_ = coins;
    w().commit_staging(1, "gameplay");
  }

  // The world takes ownership of the material, so the returned reference lasts no longer than the
  // world. The cast undoes the base type that add_asset returns.
  hv::Material& add_material(const std::string& name) {
    auto m = std::make_unique<hv::Material>();
    m->set_name(name);
    return static_cast<hv::Material&>(w().add_asset(std::move(m)));
  }

  // Counts the groups' own active flags, whatever the state of their parent.
  int active_groups() const {
    int n = 0;
    for (auto* g : groups) n += g->active_self() ? 1 : 0;
    return n;
  }

  // A new, empty world (tests that compare several set-ups).
  void fresh() {
    // Destroys the old world with all its objects, so the fixture's raw pointers dangle until the
    // next build(). Keys for the next set-up have to be written after this call, to the new
    // world's store.
    world_ptr = std::make_unique<hv::World>();
  }

  hv::World& w() { return *world_ptr; }
  std::unique_ptr<hv::World> world_ptr = std::make_unique<hv::World>();
  Play_code* play = nullptr;
  hv::MeshRenderer* renderer = nullptr;
  hv::Material* authored = nullptr;
  std::vector<hv::Material*> skin;
  std::vector<hv::GameObject*> screens, groups;
  hv::GameObject* panel = nullptr;
  hv::GameObject* minimap = nullptr;
  hv::Text* coins = nullptr;
};

// The stored level is used directly as a zero-based group index, so level 3 shows groups[3]. The
// time left is still the full 180 after a frame, so the message screen has not used any of it up.
TEST_F(ScreensScene, FirstFrameShowsTheMessageScreenAndOnlyTheStoredLevelsGroup) {
  keys::write(w().store(), keys::level, 3);
  keys::write(w().store(), keys::coins, 250);
  build();
  w().step();
  EXPECT_EQ(play->number, 5);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(screens[static_cast<std::size_t>(i)]->active_self(), i == 5) << i;
  EXPECT_FALSE(minimap->active_self());
  EXPECT_FALSE(panel->active_self());
  EXPECT_EQ(active_groups(), 1);
  EXPECT_TRUE(groups[3]->active_self());
  EXPECT_EQ(coins->text(), "250");
  EXPECT_FLOAT_EQ(play->timeRemaining, 180.0f);
}

TEST_F(ScreensScene, LevelOutsideTheStoryShowsNoGroup) {
  // The ten groups have indices 0 to 9, so 10 is the first value past the end and -1 the first
  // below it.
  for (int level : {10, -1}) {
    keys::write(w().store(), keys::level, level);
    build();
    w().step();
    EXPECT_EQ(active_groups(), 0) << level;
    fresh();
  }
}

TEST_F(ScreensScene, RabbitWearsTheStoredSkinOrKeepsItsOwn) {
  struct Case {
    int selected;
    int skins;
    const char* expected;
  } cases[] = {{2, 3, "Skin2"}, {2, 4, "Skin2"}, {0, 4, "Skin0"}, {7, 4, "Authored"}, {-1, 4, "Authored"}, {3, 3, "Authored"}};
  for (const auto& c : cases) {
    fresh();
    keys::write(w().store(), keys::selected, c.selected);
    build(c.skins);
    ASSERT_NE(renderer->material(), nullptr);
    // No frame has been stepped here: the skin is applied while the scene is committed. The field
    // rabittcount keeps the stored number even when it matches no skin.
    EXPECT_EQ(renderer->material()->name(), c.expected) << "selected " << c.selected << " of " << c.skins;
    EXPECT_EQ(play->rabittcount, c.selected);
  }
}

TEST_F(ScreensScene, PlayViewShowsTheMinimapButLeavesThePanelOff) {
  build();
  w().step();  // message screen: panel switched off
  play->new_screen(0);
  w().step();
  EXPECT_TRUE(minimap->active_self());
  EXPECT_FALSE(panel->active_self());
  EXPECT_TRUE(screens[0]->active_self());
  EXPECT_FALSE(screens[5]->active_self());
}

TEST_F(ScreensScene, ScreenIndicesDecideMinimapAndTimeScale) {
  build();
  w().step();
  struct Case {
    int number;
    bool minimap;
  } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {5, false}, {6, true}, {7, true}, {-1, true}};
  for (const auto& c : cases) {
    // Starting from 0 shows which screens set the scale to 1. Screen 1 finds 0 when it opens, so
    // leaving it for screen 2 puts back 0, not 1.
    w().time().set_time_scale(0.0f);
    play->number = c.number;
    w().step();
    EXPECT_EQ(minimap->active_self(), c.minimap) << c.number;
    EXPECT_FLOAT_EQ(w().time().time_scale(), c.minimap ? 1.0f : 0.0f) << c.number;
    int shown = 0;
    for (auto* s : screens) shown += s->active_self() ? 1 : 0;
    // Numbers outside 0 to 6 match no screen, so none is shown, yet the minimap and running time
    // are treated as in play.
    EXPECT_EQ(shown, c.number >= 0 && c.number <= 6 ? 1 : 0) << c.number;
  }
}

TEST_F(ScreensScene, ThePauseScreenStopsTimeAndLeavingItPutsBackTheScaleItFound) {
  build();
  w().step();
  // Paused from the play view and resumed: time runs again.
  play->new_screen(0);
  w().step();
  play->new_screen(1);
  w().step();
  EXPECT_EQ(w().time().time_scale(), 0.0f);
  w().step_frames(5);  // stays stopped
  EXPECT_EQ(w().time().time_scale(), 0.0f);
  play->new_screen(0);
  w().step();
  EXPECT_EQ(w().time().time_scale(), 1.0f);

  // Left for the objective message (which leaves the scale alone): the scale found before comes back.
  w().time().set_time_scale(0.5f);
  // No frame runs between setting 0.5 and asking for the pause screen, so 0.5 is the scale it
  // finds and later restores.
  play->new_screen(1);
  w().step();
  EXPECT_EQ(w().time().time_scale(), 0.0f);
  play->new_screen(5);
  w().step();
  EXPECT_EQ(w().time().time_scale(), 0.5f);
}

TEST_F(ScreensScene, TheObjectiveLineShowsTheObjectiveMessagesTextEveryFrame) {
  build();
  auto& source = w().create_object("Message").add_component<hv::Text>();
  auto& line = w().create_object("Line").add_component<hv::Text>();
  // Both references are set after the commit but before the first frame. The text is copied as it
  // is, so the leading space of the second message survives.
  play->objective_source = &source;
  play->objective_line = &line;
  source.set_text("Go To Home");
  w().step();
  EXPECT_EQ(line.text(), "Go To Home");
  source.set_text(" Find Your King");
  w().step();
  EXPECT_EQ(line.text(), " Find Your King");
}

TEST_F(ScreensScene, CoinsTextFollowsTheStoreEveryFrame) {
  build();
  w().step();
  EXPECT_EQ(coins->text(), "0");
  keys::add(w().store(), keys::coins, 300);
  w().step();
  EXPECT_EQ(coins->text(), "300");
}

// Records scene builds instead of loading files.
class CountingSource final : public hv::SceneSource {
public:
  // Two scenes make build index 1 valid, which is the one the buttons load.
  int scene_count() const override { return 2; }
  hv::Status build(int index, hv::World& world) override {
    built.push_back(index);
    world.create_object("Scene" + std::to_string(index));
    return {};
  }
  std::vector<int> built;
};

TEST_F(ScreensScene, ButtonsLoadTheRightScenes) {
  auto source = std::make_unique<CountingSource>();
  // The world takes the source over, and this plain pointer stays usable as long as the world
  // keeps it.
  CountingSource* seen = source.get();
  w().set_scene_source(std::move(source));
  keys::write(w().store(), keys::level, 4);
  build();
  w().step();
  play->clear_restart();
  // Replaying a cleared level means stepping the stored level back, here from 4 to 3.
  EXPECT_EQ(keys::read(w().store(), keys::level), 3);  // written at once, loaded at frame end
  w().step();
  ASSERT_EQ(seen->built, std::vector<int>{1});
  // The recorded scene holds no Play_code, so finding none proves the old one was unloaded. The
  // fixture's play pointer is stale until build() sets it again.
  EXPECT_EQ(w().find_object_of_type<Play_code>(), nullptr);  // the old scene is gone

  build();
  w().step();
  play->reload_scene();
  w().step();
  play = nullptr;
  // Unlike clear_restart, a reload leaves the stored level as it was.
  EXPECT_EQ(keys::read(w().store(), keys::level), 3);
  EXPECT_EQ(seen->built.back(), 1);
}

TEST(SavedKeys, CompositeKeysAppendThePlainDecimalIndex) {
  struct Case {
    keys::IntFamily family;
    int index;
    std::string_view expected;
  } cases[] = {{keys::unlock, 2, "unlock2"},
               {keys::player_unlock, 3, "player_unlock3"},
               {keys::purchased, 0, "purchased0"},
               {keys::purchased, 17, "purchased17"},
               {keys::unlock, -1, "unlock-1"}};
  // The index is appended without padding or separator, and a negative one keeps its sign. These
  // strings are the names under which progress is saved, so changing the format would lose
  // existing saves.
  for (const auto& c : cases) EXPECT_EQ(keys::CompositeKey(c.family, c.index).view(), c.expected);
}

TEST(SavedKeys, AbsentKeysReadTheirDefaults) {
  hv::MemoryStore store;
  EXPECT_EQ(keys::read(store, keys::level), 0);
  // An absent current_level reads as 1, where the other keys here read as 0.
  EXPECT_EQ(keys::read(store, keys::current_level), 1);
  EXPECT_EQ(keys::read(store, keys::unlock, 1), 0);
  EXPECT_EQ(keys::read(store, keys::sound_), 0.0f);
  // The four-argument form writes one member of a key family, so index 2 ends up under "unlock2".
  keys::write(store, keys::unlock, 2, 1);
  EXPECT_EQ(store.get_int("unlock2"), 1);
  keys::add(store, keys::coins, 200);
  keys::add(store, keys::coins, 100);
  EXPECT_EQ(keys::read(store, keys::coins), 300);
}

}  // namespace
