// The story levels of scene 1 played from start to level clear, headless and in-process, by a
// player bot that only holds the stick and taps the on-screen buttons (autoplay/: the bot and the
// level scripts the demo plays with). Each level starts from a store that holds it; one run plays
// the whole story from a fresh store, reloading the scene at every Next. Level 9 has no clear: it
// is played until it is lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "player_bot.hpp"
#include "support/host_settings.hpp"

namespace {

using e2e::k_clan_member;
using e2e::k_fps;
using e2e::k_king;
using e2e::k_l10snake4;
using e2e::k_l10snake5;
using e2e::k_l10snake6;
using e2e::k_queen;
using e2e::k_shelter;
using e2e::PlayerBot;
using e2e::Vec3;
using hv::Json;
using Texts = std::vector<std::string>;

/// What each level writes on the message screen, in the order a player meets it.
const std::vector<Texts>& objective_texts() {
  static const std::vector<Texts> texts = {
      {"Fill Health_Bar By Eating Food", "Go To Home"},
      {"Find Clan_Member ", "Welcome My Friend Let's Go For a Home"},
      {" Kill  an Ant "},
      {" Find Your King", "Move Your King To The Home", "Collect Food For The King"},
      {" Save Your King From Enemies"},
      {" Find My Lost  Queen And Save Her From Enemies ", "Bring Me Back To My Home"},
      {"Collect Food For Couple", "Time To Show Some Love"},
      {" Save Your King Family From Enemies"},
      {" Find Shelter For The King And His Family ", "Your New Home Is Found"},
      {" Save King And His Family From Enemies"},
  };
  return texts;
}

class Playthrough : public ::testing::Test {
protected:
  Playthrough() { hv::set_log_to_stderr(false); }
  ~Playthrough() override { hv::set_log_to_stderr(true); }

  // Set-up, not play: the store holds the level before the scene starts.
  void start_at(int level) {
    host.store().set_int("level", level);
    std::string error;
    ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
    bot.forget_scene();
    ASSERT_FALSE(bot.path_of_class("Levels_Rabit").empty()) << "scene 1 has no level script";
    bot.step(2);  // reads and closes the opening objective message
    ASSERT_EQ(bot.screen(), e2e::play_view);
  }

  // Plays the stored level `level` from its play view to its level-clear screen.
  void play(int level) { ASSERT_TRUE(e2e::passed(story.play(level))); }

  // On the level-clear screen: taps Next and waits for the reloaded scene's objective message.
  void press_next_into(int next_level) {
    const std::size_t loads = story.scene_loads();
    bot.set_close_messages(false);
    ASSERT_TRUE(bot.next()) << "Next is not on show";
    bot.step(1);
    EXPECT_EQ(bot.screen(), e2e::message);
    ASSERT_TRUE(story.wait_for_reload(loads)) << "no scene reload after Next";
    bot.set_close_messages(true);
    EXPECT_EQ(bot.objective(), objective_texts()[next_level].front());
    bot.step(2);
    EXPECT_EQ(bot.screen(), e2e::play_view);
  }

  // The objective texts seen since `from`, the level's own ones only.
  Texts seen_since(std::size_t from) const {
    const Texts& all = bot.objectives_seen();
    return Texts(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }

  hopvale::GameHost host{test_support::in_memory_host()};
  e2e::HeadlessBot player{host};
  PlayerBot& bot = player.bot;
  e2e::Story& story = player.story;
};

class LevelPlaythrough : public Playthrough, public ::testing::WithParamInterface<int> {};

TEST_P(LevelPlaythrough, PlaysToTheLevelClearPaysAndNextOpensTheFollowingLevel) {
  const int level = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_at(level));
  ASSERT_NO_FATAL_FAILURE(play(level));
  EXPECT_EQ(bot.objectives_seen(), objective_texts()[level]);
  EXPECT_EQ(bot.stored("level"), level + 1);
  EXPECT_EQ(bot.stored("coins"), level == 0 ? 200 : 100);
  ASSERT_NO_FATAL_FAILURE(press_next_into(level + 1));
  EXPECT_EQ(bot.stored("level"), level + 1);
}

INSTANTIATE_TEST_SUITE_P(Story, LevelPlaythrough, ::testing::Range(0, 9),
                         [](const ::testing::TestParamInfo<int>& param) { return "Level" + std::to_string(param.param); });

TEST_F(Playthrough, AFreshStoreIsPlayedThroughEveryLevelToLevelNineWithAThousandCoins) {
  ASSERT_NO_FATAL_FAILURE(start_at(0));
  for (int level = 0; level <= 8; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    ASSERT_NO_FATAL_FAILURE(play(level));
    EXPECT_EQ(seen_since(story.level_first()), objective_texts()[level]);
    ASSERT_EQ(bot.stored("level"), level + 1);
    ASSERT_NO_FATAL_FAILURE(press_next_into(level + 1));
  }
  EXPECT_EQ(bot.stored("level"), 9);
  EXPECT_EQ(bot.stored("coins"), 1000);
}

TEST_F(Playthrough, AtLevelNinesStartTheRabbitIsGroundedAmongTheFamilyAndJumpsAndWalksAgain) {
  // The family stands pressed round the rabbit at the shelter and pushes it down into the ground.
  ASSERT_NO_FATAL_FAILURE(start_at(9));
  bot.step(k_fps);
  EXPECT_NE(bot.field("Rabbit", "RabbitRig", "pose"), "jump") << "not grounded at " << e2e::describe(bot.position("Rabbit"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ASSERT_TRUE(e2e::passed(bot.jump()));
    const Vec3 from = bot.position("Rabbit");
    bot.steer_along(round == 0 ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(-1.0f, 0.0f, 0.0f), 1.0f);
    ASSERT_TRUE(e2e::passed(bot.wait_for([&] { return e2e::flat_distance(bot.position("Rabbit"), from) >= 2.0f; },
                                         5 * k_fps, "walking 2 units after landing")));
    bot.stand_still();
  }
}

TEST_F(Playthrough, LevelNineStandsTheRabbitAtTheShelterAndLosingHidesTheSnakesAndTheFamily) {
  ASSERT_NO_FATAL_FAILURE(start_at(9));
  EXPECT_EQ(bot.objectives_seen(), objective_texts()[9]);
  // The set-up switched the capsule off; the rabbit must still stand on the ground.
  bool capsule_on = true;
  if (auto a = bot.inspect("Rabbit"))
    for (const Json& c : (*a)["components"])
      if (c["class"] == "CapsuleCollider") capsule_on = c["enabled"].get<bool>();
  EXPECT_FALSE(capsule_on);
  const Vec3 shelter = bot.position(k_shelter);
  bot.step(2 * k_fps);
  const Vec3 settled = bot.position("Rabbit");
  EXPECT_LT(e2e::flat_distance(settled, shelter), 1.5f) << e2e::describe(settled);
  bot.step(2 * k_fps);
  const Vec3 later = bot.position("Rabbit");
  EXPECT_NEAR(later.y, settled.y, 0.05f) << "the rabbit sinks: " << e2e::describe(settled) << " then "
                                         << e2e::describe(later);
  EXPECT_GT(later.y, shelter.y - 0.3f) << "the rabbit fell through the ground at " << e2e::describe(later);

  // Losing: the rabbit stays out of the fight, and the snakes beat the family.
  const std::vector<std::string> snakes = {k_l10snake4, k_l10snake5, k_l10snake6};
  int snakes_alive = 0;
  for (int frames = 0; bot.screen() != e2e::fail && frames < 90 * k_fps; frames += 10) {
    snakes_alive = 0;
    for (const std::string& snake : snakes) snakes_alive += bot.shown(snake) ? 1 : 0;
    bot.step(10);
  }
  ASSERT_EQ(bot.screen(), e2e::fail) << "level 9 was never lost; the rabbit's health is " << bot.health();
  EXPECT_GT(snakes_alive, 0) << "the snakes were all dead before the level was lost";
  bot.step(2);
  for (const std::string& path : {k_l10snake4, k_l10snake5, k_l10snake6, k_king, k_queen,
                                   std::string("king_childrens/king_child2"), std::string("king_childrens/king_child3"),
                                   k_clan_member}) {
    ASSERT_TRUE(bot.exists(path)) << path;
    EXPECT_FALSE(bot.shown(path)) << path << " is still shown after the level was lost";
  }
  // Retry replays the stored level from its set-up.
  EXPECT_EQ(bot.stored("level"), 9);
  const std::size_t loads = story.scene_loads();
  bot.set_close_messages(false);
  ASSERT_TRUE(bot.retry()) << "no Retry on the fail screen";
  ASSERT_TRUE(story.wait_for_reload(loads)) << "no scene reload after Retry";
  EXPECT_EQ(bot.screen(), e2e::message);
  EXPECT_EQ(bot.objective(), objective_texts()[9].front());
  EXPECT_EQ(bot.stored("level"), 9);
}

}  // namespace
