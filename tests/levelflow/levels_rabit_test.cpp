/*
 * Plays the level script through story levels 0 to 9 in a built scene and checks set-up, step
 * thresholds, delays, coins and the stored level. A test starts a level with play(), moves objects
 * with put() or sets health with set_fill(), then advances with frames() or seconds(). The checks
 * run inside frames, so a change needs at least one frame before its effect can be expected.
 * record holds what set-up left behind, while scene, screen(), text() and counter() give the live
 * state. Coins and the level live in the world's store and carry over a scene reload. The closing
 * tests take away references or components and expect no level to be cleared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "level_scene.hpp"

namespace {

using level_test::LevelScene;
using level_test::SetUpRecord;
namespace spot = level_test::spot;

using level_test::k_frames_per_second;
using level_test::k_frame;

// Adds nothing to the shared fixture and only gives the tests their suite name. The world, scene,
// record, source and log used below are inherited from it.
class LevelFlow : public level_test::LevelFlowFixture {};

// ---- Set-up ----

enum class Start { authored, start_cube, shelter };

// One row per story level. The shown and hidden lists are partial: an object in neither list is
// not checked for that level by the row itself.
struct SetUpCase {
  int level;
  // Compared character by character, so the leading, trailing and doubled spaces in the rows are
  // part of the expected text.
  const char* text;
  float fill;  // the rabbit's health after set-up
  Start rabbit;
  // An initializer_list does not own its elements. The rows are written directly in the braces of
  // the cases array, which keeps the backing arrays alive as long as the array; a list assigned
  // later from a temporary would dangle.
  std::initializer_list<const char*> shown;
  std::initializer_list<const char*> hidden;
};

TEST_F(LevelFlow, SetUpArrangesEachStoryLevel) {
  // Levels 4 to 9 expect this value because their set-up leaves the rabbit's health alone; level 0
  // lowers it to 0.15 and levels 1 to 3 set it to 0.95.
  const float authored = level_test::k_authored_fill;
  const SetUpCase cases[] = {
      {0, "Fill Health_Bar By Eating Food", 0.15f, Start::authored, {"FoodItems"},
       {"King", "ClanMember", "PartnerCube", "PartnerParticle", "HomeParticle", "HomeParticle1", "KingEnemy", "Queen",
        "KingChildren", "GeneralEnemy", "BreedingCanvas", "QueensEnemy"}},
      {1, "Find Clan_Member ", 0.95f, Start::start_cube, {"ClanMember", "PartnerCube", "PartnerParticle"},
       {"KingEnemy", "Queen", "QueensEnemy"}},
      {2, " Kill  an Ant ", 0.95f, Start::start_cube, {"FoodItems", "ClanMember"}, {"PartnerCube", "PartnerParticle"}},
      {3, " Find Your King", 0.95f, Start::start_cube, {"King"}, {"KingFood", "Carrot1", "Carrot2", "Partner"}},
      {4, " Save Your King From Enemies", authored, Start::start_cube, {"FoodItems", "GeneralEnemy", "King"},
       {"KingParticle", "QueensEnemy"}},
      {5, " Find My Lost  Queen And Save Her From Enemies ", authored, Start::start_cube,
       {"FoodItems", "Queen", "QueensEnemy"}, {"KingEnemy", "KingChildren"}},
      {6, "Collect Food For Couple", authored, Start::start_cube, {"KingFood", "Queen"}, {"KingChildren"}},
      {7, " Save Your King Family From Enemies", authored, Start::start_cube,
       {"FoodItems", "KingChild2", "KingChild3", "King", "KingEnemy", "KingChildren"}, {"QueenParticle", "QueensEnemy"}},
      {8, " Find Shelter For The King And His Family ", authored, Start::start_cube, {"KingChild2", "KingChild3"},
       {"HomeCube", "KingEnemy"}},
      {9, " Save King And His Family From Enemies", authored, Start::shelter,
       {"FoodItems", "KingChild2", "KingChild3", "ClanMember"}, {"ShelterParticle", "KingEnemy"}},
  };
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    play(c.level);
    EXPECT_EQ(record.text, c.text);
    EXPECT_EQ(record.counter, 0);
    EXPECT_FLOAT_EQ(record.rabbit_fill, c.fill);
    // Only level 0 leaves the rabbit where the scene put it. Levels 1 to 8 move it to the start
    // cube and level 9 to the shelter.
    const hv::Vec3 rabbit_at = c.rabbit == Start::authored ? spot::rabbit
                               : c.rabbit == Start::start_cube ? spot::start
                                                               : spot::shelter;
    EXPECT_EQ(record.position["Rabbit"], rabbit_at);
    for (const char* name : c.shown) EXPECT_TRUE(record.active[name]) << name << " shown";
    for (const char* name : c.hidden) EXPECT_FALSE(record.active[name]) << name << " hidden";
    // Common to every level: the breeding bar empty and hidden, the level 4 group hidden until its block.
    EXPECT_FLOAT_EQ(scene.breeding_bar->fill_amount(), 0.0f);
    EXPECT_FALSE(record.active["BreedingCanvas"]);
    EXPECT_EQ(record.active["GeneralEnemy"], c.level == 4);
    // The capsule is switched off by level 9 alone, the level that also switches on the script's
    // own agent after a delay.
    EXPECT_EQ(record.capsule_enabled, c.level != 9);
    // The clan member waits at the rabbit's start from level 2 on.
    EXPECT_EQ(record.position["ClanMember"], c.level >= 2 && c.level != 9 ? spot::start
                                             : c.level == 9                ? spot::shelter
                                                                           : spot::clan_member);
  }
}

// Covers what the table above leaves out: agent destinations, attack and sight flags, who follows
// the player, and the positions of the family. Each play() call begins another level, so the
// expectations after it concern that level alone.
TEST_F(LevelFlow, SetUpPlacesAndPrimesTheActors) {
  play(4);
  // The king ends at home, and the spider and turtle walk to where he ends up.
  EXPECT_EQ(record.position["King"], spot::home);
  EXPECT_EQ(scene["Spider"].get_component<hv::NavMeshAgent>()->destination(), spot::home);
  EXPECT_EQ(scene["Turtle"].get_component<hv::NavMeshAgent>()->destination(), spot::home);
  EXPECT_TRUE(scene.enemy("Spider").attack);
  EXPECT_TRUE(scene.enemy("Turtle").attack);
  // The ant belongs to level 2, so it must stay passive here even though the spider and turtle are
  // already attacking.
  EXPECT_FALSE(scene.enemy("Ant").attack);
  EXPECT_TRUE(scene.snake("Snake").Enemy_insight);
  EXPECT_FALSE(scene.companion("King").IsWith_Player);
  // Set-up of levels 4 and 5 clears this flag. In level 4 it becomes true again only when the foes
  // are beaten, which the fight test below checks.
  EXPECT_FALSE(record.enemy_after_death);

  play(5);
  EXPECT_TRUE(scene.companion("ClanMember").IsWith_Player);
  EXPECT_EQ(scene["QueensEnemy"].get_component<hv::NavMeshAgent>()->destination(), spot::queen);
  EXPECT_FALSE(record.enemy_after_death);

  play(2);
  EXPECT_TRUE(scene.enemy("Ant").attack);
  EXPECT_TRUE(record.enemy_after_death);  // level 2 leaves the authored value

  play(7);
  EXPECT_TRUE(scene.snake("Snake1").Enemy_insight);
  EXPECT_TRUE(scene.snake("Snake2").Enemy_insight);
  EXPECT_FALSE(scene.snake("Snake").Enemy_insight);
  EXPECT_EQ(record.position["King"], spot::home_particle);
  EXPECT_EQ(record.position["Queen"], spot::home_particle);
  EXPECT_EQ(record.position["KingChild2"], spot::child1_spot);
  EXPECT_EQ(record.position["KingChild3"], spot::child2_spot);

  play(8);
  for (const char* name : {"King", "KingChild2", "KingChild3", "Queen"})
    EXPECT_TRUE(scene.companion(name).IsWith_Player) << name;
  // In level 8 the four family members follow from the start but the clan member does not, unlike
  // in level 5.
  EXPECT_FALSE(scene.companion("ClanMember").IsWith_Player);

  play(9);
  for (const char* name : {"ClanMember", "King", "Queen", "KingChild2", "KingChild3"})
    EXPECT_EQ(record.position[name], spot::shelter) << name;
  EXPECT_EQ(screen(), 5);  // the scene opens on the objective
}

TEST_F(LevelFlow, LevelNineEnablesTheScriptsOwnAgentOneSecondIn) {
  play(9);
  EXPECT_FALSE(scene.capsule->enabled());
  seconds(0.5);
  EXPECT_FALSE(scene.script_agent->enabled());
  // Brings the total to 1.125 s, just past the one-second delay, while the check at 0.5 s falls
  // well before it.
  seconds(0.625);
  EXPECT_TRUE(scene.script_agent->enabled());
}

TEST_F(LevelFlow, LevelOutsideTheStoryRunsTheCommonStepsOnly) {
  // One value on each side of the story range. The level comparisons below are all false for -1
  // and all true for 10, so they show which common steps go by a threshold instead of by an exact
  // level.
  for (int level : {-1, 10}) {
    SCOPED_TRACE("level " + std::to_string(level));
    play(level);
    EXPECT_EQ(record.text, level_test::k_authored_text);
    EXPECT_EQ(record.counter, 0);
    EXPECT_FLOAT_EQ(record.rabbit_fill, level_test::k_authored_fill);
    EXPECT_EQ(record.position["Rabbit"], spot::rabbit);
    EXPECT_EQ(record.active["ClanMember"], level >= 1);
    EXPECT_FALSE(record.active["QueensEnemy"]);
    EXPECT_FALSE(record.active["BreedingCanvas"]);
    EXPECT_EQ(record.active["KingChildren"], level > 6);
    EXPECT_EQ(record.active["Queen"], level >= 6);
    // Long enough for a one-second or two-second delayed call to fire, so this also proves that no
    // clear is pending outside the story.
    seconds(3);
    EXPECT_EQ(text(), level_test::k_authored_text);
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(stored_level(), level);
    EXPECT_EQ(coins(), 0);
  }
}

// ---- Every-frame activations ----

TEST_F(LevelFlow, ActivationsAreReappliedEveryFrame) {
  // king_hidden tells whether the script forces the king off; where it is false he stays as the
  // test sets him. The other two flags are the exact state the script must restore.
  struct Case {
    int level;
    bool king_hidden, king_food, shelter;
  } cases[] = {{0, true, false, false}, {2, true, false, false}, {3, false, true, false},
               {6, false, true, false}, {8, false, false, true}, {9, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    play(c.level);
    // The king is switched on in each case, and KingFood and ShelterCube are set to the opposite
    // of what is expected. Set-up alone could then not satisfy the checks: the next frame has to
    // apply the states again.
    scene["King"].set_active(true);
    scene["KingFood"].set_active(!c.king_food);
    scene["ShelterCube"].set_active(!c.shelter);
    frames(1);
    EXPECT_EQ(scene.shown("King"), !c.king_hidden);
    EXPECT_EQ(scene.shown("KingFood"), c.king_food);
    EXPECT_EQ(scene.shown("ShelterCube"), c.shelter);
  }
}

// ---- Objectives ----

TEST_F(LevelFlow, LevelZeroNeedsAFullBarThenHome) {
  play(0);
  EXPECT_TRUE(scene.shown("HomeParticle"));
  EXPECT_TRUE(scene.shown("HomeParticle1"));
  EXPECT_EQ(lines("counter 0"), 1u);
  // The objective has a screen of its own, 5. Going back to 0 makes a later 5 proof that the
  // script opened it again.
  scene.play->new_screen(0);
  // Just short of the 0.99 that counts as full. The rabbit already stands within reach of home, so
  // this shows that being home does not help until the bar is full.
  set_fill(scene.rabbit_bar, 0.98f);
  put("Rabbit", spot::home + hv::Vec3(1.9f, 0.0f, 0.0f));
  frames(5);
  EXPECT_EQ(counter(), 1);
  EXPECT_EQ(text(), "Fill Health_Bar By Eating Food");
  EXPECT_EQ(coins(), 0);

  put("Rabbit", spot::home + hv::Vec3(2.0f, 0.0f, 0.0f));  // not below 2
  set_fill(scene.rabbit_bar, 0.99f);
  frames(1);
  EXPECT_EQ(text(), "Go To Home");
  EXPECT_EQ(screen(), 5);
  // The counter goes from 1 to 3 within one frame because one step passes straight into the next;
  // the two log lines confirm that 2 was visited on the way.
  EXPECT_EQ(counter(), 3);
  EXPECT_EQ(lines("counter 2"), 1u);
  EXPECT_EQ(lines("counter 3"), 1u);
  frames(3);
  EXPECT_EQ(coins(), 0);

  scene.play->new_screen(0);
  put("Rabbit", spot::home + hv::Vec3(1.9f, 0.0f, 0.0f));
  frames(1);
  EXPECT_EQ(coins(), 100);  // at once
  EXPECT_EQ(counter(), 5);
  // The delay is pinned to the frame: one frame short of a second nothing has changed, and the
  // next frame opens screen 4. The clear screen follows a further second later and only then moves
  // the stored level.
  frames(k_frames_per_second - 1);
  EXPECT_EQ(screen(), 0);
  frames(1);
  EXPECT_EQ(screen(), 4);
  EXPECT_EQ(stored_level(), 0);
  frames(k_frames_per_second);
  EXPECT_EQ(screen(), 2);
  EXPECT_EQ(stored_level(), 1);
  // Reaching home paid 100 and the clear screen pays another 100. The other levels checked for
  // coins pay only the second part.
  EXPECT_EQ(coins(), 200);
  // Keeps the rabbit at home for longer to show that neither the payment nor the level advance
  // repeats.
  seconds(3);
  EXPECT_EQ(stored_level(), 1);
  EXPECT_EQ(coins(), 200);
}

TEST_F(LevelFlow, LevelOneBringsTheClanMemberHome) {
  play(1);
  // A distance of 3 is close enough to meet the clan member, and the same distance from home is
  // close enough to deliver it.
  put("Rabbit", spot::clan_member + hv::Vec3(3.0f, 0.0f, 0.0f));
  frames(1);
  EXPECT_EQ(text(), "Welcome My Friend Let's Go For a Home");
  EXPECT_FALSE(scene.shown("PartnerCube"));
  EXPECT_FALSE(scene.shown("PartnerParticle"));
  EXPECT_FALSE(scene.companion("ClanMember").IsWith_Player);  // the player tells it to follow
  put("ClanMember", spot::home + hv::Vec3(0.0f, 0.0f, 3.0f));
  frames(1);
  EXPECT_EQ(counter(), 2);
  seconds(2);
  EXPECT_EQ(stored_level(), 2);
  EXPECT_EQ(coins(), 100);
}

// One row per level that is won by fighting. Enemies and snakes are listed apart because their
// health bars sit on different components, under different names.
struct FightCase {
  int level;
  std::initializer_list<const char*> enemies;
  std::initializer_list<const char*> snakes;
  // The limit is inclusive: at 0.1 the ant counts as beaten, at 0.11 it does not. Levels 4 and 7
  // use 0.15 and 0.16 in the same way.
  float beaten;    // the fill that wins
  float standing;  // a fill just too high
  // Tells whether winning sets enemy_after_death and logs one "working" line; level 2 does
  // neither.
  bool marks_beaten;
};

TEST_F(LevelFlow, BeatingTheEnemiesClearsTheLevelTwoSecondsLater) {
  const FightCase cases[] = {
      {2, {"Ant"}, {}, 0.1f, 0.11f, false},
      {4, {"Turtle", "Spider"}, {"Snake"}, 0.15f, 0.16f, true},
      {7, {}, {"Snake1", "Snake2"}, 0.15f, 0.16f, true},
  };
  for (const FightCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    // Zeroed so that each case can expect exactly the 100 coins of its own clear.
    keys::write(world.store(), keys::coins, 0);
    play(c.level);
    // Gathered after play(), since the pointers refer to bars of the scene now running. Enemies
    // come first and snakes last, so in level 4 the one left standing is the snake.
    std::vector<hv::Image*> bars;
    for (const char* e : c.enemies) bars.push_back(scene.enemy(e).health_bar.get());
    for (const char* s : c.snakes) bars.push_back(scene.snake(s).healthbar.get());
    // Every foe but the last beaten: nothing happens.
    for (std::size_t i = 0; i < bars.size(); ++i) set_fill(bars[i], i + 1 < bars.size() ? c.beaten : c.standing);
    seconds(3);
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(stored_level(), c.level);
    set_fill(bars.back(), c.beaten);
    frames(1);
    EXPECT_EQ(counter(), 1);
    if (c.marks_beaten) {
      EXPECT_TRUE(scene.levels->enemy_after_death);
    }
    if (c.level == 2) {
      EXPECT_FALSE(scene.shown("Partner"));
    }
    seconds(2);
    EXPECT_EQ(screen(), 2);
    EXPECT_EQ(stored_level(), c.level + 1);
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(lines("working"), c.marks_beaten ? 1u : 0u);
    // The "working" count is expected per case, so lines from this level must not reach the next
    // one.
    log.clear();
  }
}

TEST_F(LevelFlow, LevelThreeClearsOnceTheRabbitComesToTheFedKing) {
  play(3);
  Partner& king = scene.companion("King");
  // The marker is one unit above the king, so the distance is the root of 1.5² + 1², about 1.8.
  put("Rabbit", spot::king + hv::Vec3(1.5f, 0.0f, 0.0f));  // 1.8 from the king's marker
  frames(1);
  EXPECT_EQ(text(), "Move Your King To The Home");
  EXPECT_TRUE(king.IsWith_Player);
  EXPECT_EQ(counter(), 1);

  // Lowering the king by one unit cancels the marker's height and leaves exactly 2.9 between the
  // marker and home.
  put("King", spot::home + hv::Vec3(0.0f, -1.0f, 2.9f));  // its marker rides one unit up
  frames(1);
  EXPECT_EQ(text(), "Collect Food For The King");
  EXPECT_FALSE(king.IsWith_Player);
  EXPECT_FALSE(scene.shown("KingCube"));
  EXPECT_FALSE(scene.shown("KingParticle"));
  EXPECT_TRUE(scene.shown("Carrot1"));
  EXPECT_TRUE(scene.shown("Carrot2"));
  EXPECT_EQ(lines("reached"), 1u);

  // The king eats the carrot brought to him while the rabbit stands 4 away.
  const hv::Vec3 king_at = scene.at("King");
  put("Carrot1", king_at + hv::Vec3(0.0f, 0.0f, 1.5f));
  // At 4 away the king can eat, but the step after it needs the rabbit nearer. The counter
  // therefore stops at 3 until the rabbit moves to a distance of 3 below.
  put("Rabbit", king_at + hv::Vec3(4.0f, 0.0f, 0.0f));
  scene.rabbit->Eat_btn->set_active(true);
  frames(1);
  EXPECT_EQ(counter(), 3);
  EXPECT_FALSE(scene.shown("Carrot1"));
  EXPECT_TRUE(scene.shown("Carrot2"));
  EXPECT_FALSE(scene.rabbit->Eat_btn->active_self());
  EXPECT_EQ(lines("reached 3"), 1u);
  // Carrot1 is already hidden at this point but still counts, so the list keeps eaten food.
  EXPECT_EQ(scene.levels->Food.size(), 2u);  // the carrots found by tag
  seconds(3);
  EXPECT_EQ(stored_level(), 3);
  EXPECT_EQ(counter(), 3);

  put("Rabbit", king_at + hv::Vec3(3.0f, 0.0f, 0.0f));
  frames(1);
  EXPECT_EQ(counter(), 4);
  seconds(5);
  EXPECT_EQ(stored_level(), 4);
  EXPECT_EQ(coins(), 100);
}

TEST_F(LevelFlow, LevelThreeKingFollowingWaitsWithTheFeeding) {
  play(3);
  put("Rabbit", spot::king);
  frames(1);
  put("King", spot::home);
  put("Rabbit", spot::home + hv::Vec3(1.0f, 0.0f, 0.0f));
  frames(1);
  ASSERT_EQ(counter(), 2);
  log.clear();
  // Feeding is held back while the king follows, even with a carrot half a unit away. Once he
  // stops, one frame takes the counter from 2 to 4, since the rabbit is already beside him.
  scene.companion("King").IsWith_Player = true;  // told to follow again
  put("Carrot1", spot::home + hv::Vec3(0.5f, 0.0f, 0.0f));
  frames(3);
  EXPECT_EQ(counter(), 2);
  EXPECT_EQ(lines("reached 2"), 0u);
  scene.companion("King").IsWith_Player = false;
  frames(1);
  EXPECT_EQ(counter(), 4);  // eaten, and the rabbit stands by him
}

TEST_F(LevelFlow, LevelFourFailsWheneverTheRabbitOrTheClanMemberIsDown) {
  struct Case {
    bool rabbit;
    const char* why;
  } cases[] = {{false, "clan member at 0.1"}, {true, "rabbit at 0.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    play(4);
    // The foes are beaten first, so the failure is checked after the fight is won and not only
    // during it.
    for (const char* e : {"Turtle", "Spider"}) set_fill(scene.enemy(e).health_bar.get(), 0.0f);
    set_fill(scene.snake("Snake").healthbar.get(), 0.0f);
    frames(1);
    ASSERT_EQ(counter(), 1);
    scene.play->new_screen(0);
    // 0.11 is just above the failing fill and must leave the screen at 0; 0.1 itself fails and
    // opens screen 3.
    set_fill(c.rabbit ? scene.rabbit_bar : scene.companion("ClanMember").Phealthbar.get(), 0.11f);
    frames(2);
    EXPECT_EQ(screen(), 0);
    set_fill(c.rabbit ? scene.rabbit_bar : scene.companion("ClanMember").Phealthbar.get(), 0.1f);
    frames(1);
    EXPECT_EQ(screen(), 3);
    EXPECT_FALSE(scene.shown("KingParticle"));
    EXPECT_GE(lines("4"), 3u);
  }
}

TEST_F(LevelFlow, LevelFiveSavesTheQueenAndBringsHerToTheKing) {
  play(5);
  frames(1);
  EXPECT_EQ(scene.at("King"), spot::home_particle);
  set_fill(scene.enemy("QueensEnemy").health_bar.get(), 0.1f);
  frames(1);
  EXPECT_EQ(text(), "Bring Me Back To My Home");
  EXPECT_EQ(screen(), 5);
  EXPECT_TRUE(scene.companion("Queen").IsWith_Player);
  // The king was moved to this spot in the first frame, so the queen arrives 3 units from him.
  put("Queen", spot::home_particle + hv::Vec3(0.0f, 0.0f, 3.0f));
  frames(1);
  EXPECT_FALSE(scene.companion("Queen").IsWith_Player);
  EXPECT_EQ(counter(), 2);
  seconds(2);
  EXPECT_EQ(stored_level(), 6);
}

TEST_F(LevelFlow, LevelSixBreedsOnceFromTheFirstFoodAndFillsIn330Frames) {
  play(6);
  EXPECT_EQ(scene.at("King"), spot::home_particle);
  EXPECT_EQ(scene.at("Queen"), spot::home_particle);
  put("Carrot1", spot::home_particle + hv::Vec3(0.0f, 0.0f, 1.0f));
  // Carrot2 lies nearer than Carrot1 but is left alone, so the food is not chosen by distance.
  put("Carrot2", spot::home_particle + hv::Vec3(0.5f, 0.0f, 0.0f));
  world.step(k_frame);  // frame 1 of the bar
  EXPECT_EQ(counter(), 1);
  EXPECT_FALSE(scene.shown("Carrot1"));
  EXPECT_TRUE(scene.shown("Carrot2"));
  EXPECT_EQ(text(), "Time To Show Some Love");
  EXPECT_EQ(screen(), 5);
  EXPECT_EQ(lines("reached 3"), 1u);
  EXPECT_FLOAT_EQ(scene.breeding_bar->fill_amount(), 0.003f);
  // Each frame adds 0.003. After frame 329 the bar stands at about 0.987, still short, and frame
  // 330 brings it to 0.99.
  for (int frame = 2; frame < 330; ++frame) world.step(k_frame);
  EXPECT_EQ(screen(), 6);  // the breeding screen opened after a second
  EXPECT_EQ(counter(), 1);
  EXPECT_FALSE(scene.shown("KingChildren"));
  world.step(k_frame);  // frame 330
  EXPECT_EQ(counter(), 2);
  EXPECT_GE(scene.breeding_bar->fill_amount(), 0.99f);
  EXPECT_TRUE(scene.shown("KingChildren"));
  EXPECT_FALSE(scene.shown("BreedingCanvas"));
  // Carrot2 stayed within reach for the whole fill, yet breeding did not start a second time.
  EXPECT_EQ(lines("reached 3"), 1u);
  frames(2 * k_frames_per_second);
  EXPECT_EQ(screen(), 4);
  EXPECT_EQ(stored_level(), 6);
  frames(k_frames_per_second);
  EXPECT_EQ(screen(), 2);
  EXPECT_EQ(stored_level(), 7);
}

TEST_F(LevelFlow, LevelEightPassesItsStepsInOneFrameAtTheShelter) {
  play(8);
  scene.play->new_screen(0);
  // Five units from the shelter is near enough. The script then carries the rabbit to the cave,
  // which satisfies the following step in the same frame and takes the counter from 0 to 3.
  put("Rabbit", spot::shelter + hv::Vec3(0.0f, 0.0f, 5.0f));
  frames(1);
  EXPECT_EQ(scene.at("Rabbit"), spot::cave);
  EXPECT_EQ(text(), "Your New Home Is Found");
  EXPECT_EQ(screen(), 5);
  EXPECT_EQ(counter(), 3);
  for (const char* name : {"KingChild2", "KingChild3", "King", "Queen", "ClanMember"})
    EXPECT_FALSE(scene.shown(name)) << name;
  frames(3 * k_frames_per_second - 1);
  EXPECT_EQ(screen(), 5);
  frames(1);
  EXPECT_EQ(screen(), 4);
  frames(k_frames_per_second - 1);
  EXPECT_EQ(stored_level(), 8);
  frames(1);
  EXPECT_EQ(screen(), 2);
  EXPECT_EQ(stored_level(), 9);
}

TEST_F(LevelFlow, LevelEightAfterTheShelterTriggerWalksToTheCave) {
  play(8);
  // Starting from 1 skips the step that carries the rabbit to the cave, so it has to get there
  // itself; 3 units away is enough.
  scene.levels->Level_Counter = 1;  // what the rabbit's shelter trigger writes
  put("Rabbit", spot::shelter);
  frames(2);
  EXPECT_EQ(scene.at("Rabbit"), spot::shelter);  // not carried to the cave
  EXPECT_EQ(counter(), 1);
  put("Rabbit", spot::cave + hv::Vec3(3.0f, 0.0f, 0.0f));
  frames(1);
  EXPECT_EQ(counter(), 3);
  EXPECT_EQ(text(), "Your New Home Is Found");
}

TEST_F(LevelFlow, LevelNineHidesTheSnakesAndTheFamilyOnTheFailScreen) {
  play(9);
  // Moved away on purpose: level 9 puts the king back at the shelter on the next frame.
  put("King", spot::home);
  frames(1);
  EXPECT_EQ(scene.at("King"), spot::shelter);
  const char* hidden[] = {"L10Snake4", "L10Snake5", "L10Snake6", "King", "Queen", "KingChild2", "KingChild3", "ClanMember"};
  for (const char* name : hidden) EXPECT_TRUE(scene.shown(name)) << name;
  // Screen 3 is the fail screen. Writing the number directly stands in for losing, and the hiding
  // happens on the next frame.
  scene.play->number = 3;
  frames(1);
  for (const char* name : hidden) EXPECT_FALSE(scene.shown(name)) << name;
  seconds(10);
  EXPECT_EQ(stored_level(), 9);  // no completion
}

// ---- Level clear and progression ----

TEST_F(LevelFlow, NextOnLevelEightsClearStartsLevelNine) {
  play(8);
  put("Rabbit", spot::shelter);
  seconds(4.5);
  ASSERT_EQ(stored_level(), 9);
  ASSERT_EQ(screen(), 2);
  // A stopped clock would hold back the delayed load, so Next_Press has to restore the time scale
  // to 1.
  world.time().set_time_scale(0.0f);
  scene.levels->Next_Press();
  EXPECT_EQ(screen(), 5);
  EXPECT_FLOAT_EQ(world.time().time_scale(), 1.0f);
  EXPECT_EQ(lines("Next Press"), 1u);
  const std::size_t loads = source->built.size();
  frames(1);
  EXPECT_EQ(source->built.size(), loads);  // 0.1 s later, not at once
  frames(2);
  ASSERT_EQ(source->built.size(), loads + 1);
  EXPECT_EQ(source->built.back(), 1);
  frames(1);
  EXPECT_EQ(text(), " Save King And His Family From Enemies");
  EXPECT_EQ(scene.at("Rabbit"), spot::shelter);
}

TEST_F(LevelFlow, NextOutsideTheStoryOnlyShowsTheMessage) {
  // Levels just outside the range that reloads: stored level 9 reloads after Next, and stored
  // level 1 reloads through Call_On_Clear.
  for (int level : {10, 0}) {
    SCOPED_TRACE("level " + std::to_string(level));
    play(level);
    scene.play->new_screen(2);
    const std::size_t loads = source->built.size();
    scene.levels->Next_Press();
    EXPECT_EQ(screen(), 5);
    seconds(1);
    EXPECT_EQ(source->built.size(), loads);
    EXPECT_EQ(stored_level(), level);
  }
}

TEST_F(LevelFlow, ReplayOnLevelFivesClearPlaysLevelFiveAgain) {
  play(5);
  set_fill(scene.enemy("QueensEnemy").health_bar.get(), 0.0f);
  frames(1);
  put("Queen", spot::home_particle);
  seconds(2.5);
  ASSERT_EQ(stored_level(), 6);
  ASSERT_EQ(coins(), 100);
  // The clear has already advanced the stored level to 6, so restarting steps it back to 5 before
  // the scene is loaded again.
  scene.play->clear_restart();
  EXPECT_EQ(stored_level(), 5);
  frames(2);
  EXPECT_EQ(source->built.back(), 1);
  EXPECT_EQ(text(), " Find My Lost  Queen And Save Her From Enemies ");
  EXPECT_EQ(counter(), 0);
  // Cleared again, it pays again.
  set_fill(scene.enemy("QueensEnemy").health_bar.get(), 0.0f);
  frames(1);
  put("Queen", spot::home_particle);
  seconds(2.5);
  EXPECT_EQ(stored_level(), 6);
  // The first 100 coins survive the reload, and the second clear adds 100 more.
  EXPECT_EQ(coins(), 200);
}

TEST_F(LevelFlow, PlusAndMinusMoveTheLevelWithoutBounds) {
  play(0);
  scene.levels->Minus();
  EXPECT_EQ(stored_level(), -1);
  scene.levels->Minus();
  EXPECT_EQ(stored_level(), -2);
  keys::write(world.store(), keys::level, 9);
  scene.levels->Plus();
  EXPECT_EQ(stored_level(), 10);
  scene.levels->Plus();
  EXPECT_EQ(stored_level(), 11);
}

TEST_F(LevelFlow, DelayedCallsReachTheOperationsByName) {
  play(0);
  struct Case {
    const char* method;
    int screen;
  } cases[] = {{"empty_screen", 4}, {"breeding_screen", 6}, {"clear_screen", 2}};
  for (const auto& c : cases) {
    // The operation is looked up by its name as a string, so renaming the method without its
    // registered name makes this fail. A delay of zero still needs one frame to run.
    ASSERT_TRUE(world.invoke(*scene.levels, c.method, 0.0f)) << c.method;
    frames(1);
    EXPECT_EQ(screen(), c.screen) << c.method;
  }
  // Of the three calls only clear_screen touches the store: it moves the level from 0 to 1 and
  // pays 100 coins.
  EXPECT_EQ(stored_level(), 1);
  EXPECT_EQ(coins(), 100);

  ASSERT_FALSE(scene.script_agent->enabled());
  EXPECT_TRUE(world.invoke(*scene.levels, "Nav", 0.0f));
  frames(1);
  EXPECT_TRUE(scene.script_agent->enabled()) << "Nav switches the script's own agent on";

  // With a level of the story stored, clearing reloads the gameplay scene.
  const std::size_t loads = source->built.size();
  EXPECT_TRUE(world.invoke(*scene.levels, "Call_On_Clear", 0.0f));
  frames(2);
  ASSERT_EQ(source->built.size(), loads + 1) << "Call_On_Clear loads a scene";
  EXPECT_EQ(source->built.back(), 1) << "the gameplay scene";
  EXPECT_EQ(stored_level(), 1) << "a reload does not move the level";
}

// ---- Missing references ----

// A level script wired to nothing, in a scene without screens or rabbit, plays every level and
// answers every operation without effect beyond the store.
TEST(LevelScriptUnwired, EveryLevelAndOperationRunsWithoutItsTargets) {
  level_test::register_everything();
  hv::set_log_to_stderr(false);
  for (int level = -1; level <= 10; ++level) {
    hv::World world;
    keys::write(world.store(), keys::level, level);
    auto& script = world.create_object("LevelScript").add_component<Levels_Rabit>();
    script.Food.emplace_back();  // an empty entry
    // Ten half-second steps cover 5 s, which gives both the per-frame checks and any delayed calls
    // from set-up time to run.
    for (int i = 0; i < 10; ++i) world.step(0.5f);
    script.empty_screen();
    script.breeding_screen();
    script.Nav();
    script.Next_Press();
    // Lets the load that Next_Press delays by 0.1 s come due for the levels that request one.
    for (int i = 0; i < 3; ++i) world.step(0.1f);
    EXPECT_EQ(script.Level_Counter, level == 0 ? 1 : 0) << level;  // level 0's first step needs nothing
  }
  hv::set_log_to_stderr(true);
}

// Targets that lack the behaviour the script expects on them: no step that needs it passes.
TEST_F(LevelFlow, TargetsWithoutTheirBehaviourNeverPass) {
  for (int level : {2, 3, 4, 5, 7}) {
    SCOPED_TRACE("level " + std::to_string(level));
    play(level);
    // Without a bar there is no fill to compare, and a missing bar must not be taken for an empty
    // one, which would count as beaten.
    for (const char* name : {"Ant", "Spider", "Turtle", "QueensEnemy"}) scene.enemy(name).health_bar.reset();
    for (const char* name : {"Snake", "Snake1", "Snake2"}) scene.snake(name).healthbar.reset();
    // The king's object and position remain, only his Partner component goes. Putting the rabbit,
    // king and carrot in place below meets the distances of level 3, so the missing component is
    // what holds it back.
    world.destroy(*scene["King"].get_component<Partner>());
    put("Rabbit", spot::king);
    frames(2);
    put("King", spot::home);
    put("Carrot1", spot::home);
    seconds(3);
    EXPECT_EQ(stored_level(), level);
    EXPECT_NE(screen(), 2);
  }
}

}  // namespace
