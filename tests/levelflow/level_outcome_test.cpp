// One outcome per scene load: a lost level never clears or pays, a clear that has begun is never
// lost, and the scene keeps playing the level it was set up for until it is loaded again.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "actors/fight.hpp"
#include "level_scene.hpp"

namespace {

using level_test::k_frames_per_second;
namespace spot = level_test::spot;

constexpr int k_fail = 3;
constexpr int k_clear = 2;
constexpr int k_empty = 4;

// Who loses the level.
enum class Loss {
  rabbit,   // the rabbit's bar at 0.1: level 4's own test
  actor,    // an enemy's or a kitten's fail rule (the actors' fail request)
  partner,  // the clan member's own test: its Partner at 0.05
  screen,   // screen 3 written straight into the screen controller (a button, a writer outside the rules)
};

const char* name_of(Loss loss) {
  switch (loss) {
    case Loss::rabbit: return "the rabbit's bar";
    case Loss::actor: return "an actor's fail rule";
    case Loss::partner: return "the clan member's own test";
    default: return "a direct write of screen 3";
  }
}

class LevelOutcome : public level_test::LevelFlowFixture {
protected:
  void lose(Loss loss) {
    switch (loss) {
      case Loss::rabbit: set_fill(scene.rabbit_bar, 0.1f); break;
      case Loss::actor: fight::open_fail_screen(world); break;
      case Loss::partner: companion_down(0.05f, true); break;
      case Loss::screen: scene.play->number = k_fail; break;
    }
  }

  // The clan member's bar falls to `fill`; with `conduct` its own Partner step runs too.
  void companion_down(float fill, bool conduct) {
    Partner& clan = scene.companion("ClanMember");
    set_fill(clan.Phealthbar.get(), fill);
    clan.set_enabled(conduct);
  }

  // Meets the last condition of `level`'s objective (levels 2, 3, 4, 5, 7); the frame that checks
  // it has not run yet.
  void meet_objective(int level) {
    switch (level) {
      case 2: set_fill(scene.enemy("Ant").health_bar.get(), 0.1f); break;
      case 3: {
        put("Rabbit", spot::king + hv::Vec3(1.5f, 0.0f, 0.0f));
        frames(1);
        put("King", spot::home + hv::Vec3(0.0f, -1.0f, 2.9f));
        frames(1);
        const hv::Vec3 king_at = scene.at("King");
        put("Carrot1", king_at + hv::Vec3(0.0f, 0.0f, 1.5f));
        put("Rabbit", king_at + hv::Vec3(3.0f, 0.0f, 0.0f));
        break;
      }
      case 4:
        for (const char* e : {"Turtle", "Spider"}) set_fill(scene.enemy(e).health_bar.get(), 0.0f);
        set_fill(scene.snake("Snake").healthbar.get(), 0.0f);
        break;
      case 5:
        set_fill(scene.enemy("QueensEnemy").health_bar.get(), 0.0f);
        put("Queen", spot::home_particle);
        break;
      case 7:
        for (const char* s : {"Snake1", "Snake2"}) set_fill(scene.snake(s).healthbar.get(), 0.0f);
        break;
      default: FAIL() << "level " << level << " has no objective here";
    }
  }

  // A level's final step, by level.
  static int final_step(int level) { return level == 3 ? 4 : level == 5 ? 2 : 1; }
};

// Lost first, then the objective is met: no step of it runs, nothing is paid, "level" stays.
TEST_F(LevelOutcome, ALostLevelNeverClearsNorPays) {
  struct Case {
    int level;
    Loss loss;
  } cases[] = {{2, Loss::actor}, {2, Loss::screen}, {4, Loss::rabbit}, {4, Loss::partner}, {5, Loss::partner},
               {5, Loss::actor}, {7, Loss::actor},  {7, Loss::partner}, {9, Loss::partner}, {9, Loss::actor}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", lost through " + name_of(c.loss));
    keys::write(world.store(), keys::coins, 0);
    play(c.level);
    scene.play->new_screen(0);
    lose(c.loss);
    frames(1);
    ASSERT_EQ(screen(), k_fail);
    EXPECT_TRUE(scene.levels->lost());
    const std::string objective = text();
    if (c.level != 9) meet_objective(c.level);
    seconds(5);
    EXPECT_EQ(screen(), k_fail);
    EXPECT_EQ(counter(), 0) << "an objective step ran after the loss";
    EXPECT_EQ(text(), objective);
    EXPECT_EQ(stored_level(), c.level);
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(lines("working"), 0u);
    EXPECT_FALSE(scene.levels->clearing());
    if (c.level == 5) {
      EXPECT_FALSE(scene.companion("Queen").IsWith_Player);
    }
    if (c.level == 9) {
      // The level still answers its loss: the snakes and the family are hidden.
      EXPECT_FALSE(scene.shown("L10Snake4"));
      EXPECT_FALSE(scene.shown("King"));
    }
    log.clear();
  }
}

// Met first, lost before the empty screen opened: the loss is the outcome, the scheduled clear
// opens nothing and pays nothing (the fights of levels 4 and 7 lost in their last second).
TEST_F(LevelOutcome, ALossBeforeTheEmptyScreenCancelsTheScheduledClear) {
  struct Case {
    int level;
    Loss loss;
    int after_frames;  // frames between the objective and the loss
  } cases[] = {{2, Loss::actor, 8},        {4, Loss::rabbit, 0},  {4, Loss::rabbit, 15}, {4, Loss::partner, 15},
               {7, Loss::partner, 15},     {7, Loss::screen, 15}, {5, Loss::actor, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", lost through " + name_of(c.loss) + " " +
                 std::to_string(c.after_frames) + " frames after the objective");
    keys::write(world.store(), keys::coins, 0);
    play(c.level);
    scene.play->new_screen(0);
    meet_objective(c.level);
    if (c.after_frames == 0) {
      lose(c.loss);  // in the very frame the objective is checked: the fail test runs first
      frames(1);
      EXPECT_EQ(counter(), 0);
    } else {
      frames(c.after_frames);
      ASSERT_EQ(counter(), final_step(c.level));
      lose(c.loss);
      frames(1);
    }
    ASSERT_EQ(screen(), k_fail);
    seconds(4);
    EXPECT_EQ(screen(), k_fail) << "the clear opened behind the fail screen";
    EXPECT_EQ(stored_level(), c.level);
    EXPECT_EQ(coins(), 0);
    log.clear();
  }
}

// The clear has begun (its empty screen is on); a companion or the rabbit beaten now loses nothing,
// and the level-clear screen opens and pays as written.
TEST_F(LevelOutcome, AClearThatHasBegunIsNeverLost) {
  struct Case {
    int level;
    float companion_fill;
    bool partner_conduct;  // the clan member's own fail rule runs too
    bool rabbit_down;
  } cases[] = {{3, 0.09f, false, false}, {3, 0.05f, true, false}, {4, 0.05f, true, true},
               {4, 0.1f, false, false},  {7, 0.05f, true, false}, {7, 0.09f, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", companion at " + std::to_string(c.companion_fill));
    keys::write(world.store(), keys::coins, 0);
    play(c.level);
    scene.play->new_screen(0);
    meet_objective(c.level);
    frames(1);
    ASSERT_EQ(counter(), final_step(c.level));
    seconds(1);
    ASSERT_EQ(screen(), k_empty);
    EXPECT_TRUE(scene.levels->clearing());
    companion_down(c.companion_fill, c.partner_conduct);
    if (c.rabbit_down) set_fill(scene.rabbit_bar, 0.05f);
    frames(2);
    EXPECT_EQ(screen(), k_empty);
    seconds(1);
    EXPECT_EQ(screen(), k_clear);
    EXPECT_EQ(stored_level(), c.level + 1);
    EXPECT_EQ(coins(), 100);
    // The old scene still plays the cleared level: the next level's fail test does not run in it.
    seconds(3);
    EXPECT_EQ(screen(), k_clear);
    EXPECT_FALSE(scene.levels->lost());
    EXPECT_EQ(stored_level(), c.level + 1);
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(scene.levels->scene_level(), c.level);
    log.clear();
  }
}

TEST_F(LevelOutcome, RetryAfterALossReplaysTheLostLevelAndItCanBeWonThere) {
  play(4);
  scene.play->new_screen(0);
  meet_objective(4);
  frames(8);
  set_fill(scene.rabbit_bar, 0.1f);
  seconds(3);
  ASSERT_EQ(screen(), k_fail);
  const std::size_t loads = source->built.size();
  scene.play->reload_scene();
  frames(1);  // loaded at the end of this frame; its set-up runs in the next
  ASSERT_EQ(source->built.size(), loads + 1);
  frames(1);
  EXPECT_EQ(record.text, " Save Your King From Enemies");
  EXPECT_EQ(screen(), 5);
  EXPECT_EQ(stored_level(), 4);
  EXPECT_FALSE(scene.levels->lost());
  // The new scene's outcome is open again.
  scene.play->new_screen(0);
  meet_objective(4);
  seconds(2.5);
  EXPECT_EQ(screen(), k_clear);
  EXPECT_EQ(stored_level(), 5);
  EXPECT_EQ(coins(), 100);
}

TEST_F(LevelOutcome, NextAfterAClearPlaysTheStoredNextLevel) {
  play(2);
  meet_objective(2);
  seconds(2.5);
  ASSERT_EQ(screen(), k_clear);
  ASSERT_EQ(stored_level(), 3);
  scene.levels->Next_Press();
  frames(3);
  EXPECT_EQ(source->built.back(), 1);
  frames(1);
  EXPECT_EQ(record.text, " Find Your King");
  EXPECT_EQ(scene.levels->scene_level(), 3);
  EXPECT_TRUE(scene.shown("King"));
}

// After level 1's clear "level" names level 2, but the scene still plays level 1: level 2's group
// (and its ant) stays hidden and its objective does not run until Next reloads the scene.
TEST_F(LevelOutcome, AfterLevelOnesClearTheAntOfLevelTwoStaysHiddenUntilNext) {
  play(1);
  hv::GameObject& ant = scene["Ant"];
  EXPECT_TRUE(scene.level_groups[1]->active_self());
  EXPECT_FALSE(ant.active_in_hierarchy());
  put("Rabbit", spot::clan_member + hv::Vec3(2.0f, 0.0f, 0.0f));
  frames(1);
  put("ClanMember", spot::home);
  frames(1);
  seconds(2);
  ASSERT_EQ(screen(), k_clear);
  ASSERT_EQ(stored_level(), 2);
  set_fill(scene.enemy("Ant").health_bar.get(), 0.0f);  // level 2's objective, met in level 1's scene
  seconds(4);
  EXPECT_FALSE(ant.active_in_hierarchy());
  EXPECT_TRUE(scene.level_groups[1]->active_self());
  EXPECT_FALSE(scene.level_groups[2]->active_self());
  EXPECT_EQ(stored_level(), 2);
  EXPECT_EQ(coins(), 100);
  EXPECT_EQ(screen(), k_clear);

  scene.levels->Next_Press();
  frames(4);
  EXPECT_EQ(record.text, " Kill  an Ant ");
  EXPECT_TRUE(scene["Ant"].active_in_hierarchy());
  EXPECT_FALSE(scene.level_groups[1]->active_self());
}

TEST_F(LevelOutcome, AClearOnAFullPurseLeavesTheLargestBalance) {
  constexpr std::int32_t k_max = std::numeric_limits<std::int32_t>::max();
  keys::write(world.store(), keys::coins, 2147483600);
  play(2);
  meet_objective(2);
  seconds(2.5);
  ASSERT_EQ(screen(), k_clear);
  EXPECT_EQ(coins(), k_max);
  EXPECT_EQ(stored_level(), 3);
  // Level 0 pays twice: at its objective and at its clear.
  keys::write(world.store(), keys::coins, k_max - 150);
  play(0);
  scene.play->new_screen(0);
  set_fill(scene.rabbit_bar, 1.0f);
  put("Rabbit", spot::home);
  frames(2);
  EXPECT_EQ(coins(), k_max - 50);
  seconds(2.5);
  EXPECT_EQ(coins(), k_max);
}

}  // namespace
