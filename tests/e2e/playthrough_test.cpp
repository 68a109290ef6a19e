// The story levels of scene 1 played from start to level clear, headless and in-process, by a
// player bot that only holds the stick and taps the on-screen buttons. Each level starts from a
// store that holds it; one run plays the whole story from a fresh store, reloading the scene at
// every Next. Level 9 has no clear: it is played until it is lost.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "player_bot.hpp"
#include "support/host_settings.hpp"

namespace {

using e2e::PlayerBot;
using e2e::Vec3;
using hv::Json;
using Texts = std::vector<std::string>;

// Frames per second of the headless frame clock; budgets below are in seconds of play.
constexpr int k_fps = 60;

// The creatures, goals and markers a player recognises in scene 1, by where they stand in it (the
// bot has no eyes; see player_bot.hpp).
const std::string k_home = "Home_Cube";  // the home, its glow over it
const std::string k_clan_member = "clan_member";
const std::string k_ant = "Levels/Level2/ant";
const std::string k_king = "King_Rabit";
const std::string k_king_feet = "King_Rabit/king_Cube";  // the king's marker, at his feet
const std::string k_turtle = "general_enemy/turtle";
const std::string k_spider = "general_enemy/spider";
const std::string k_snake = "general_enemy/snake";
const std::string k_queens_enemy = "queens_enemy";
const std::string k_queen = "Rabit_queen";
const std::string k_king_food = "king_food";  // the food laid out by the king's place
const std::string k_snake1 = "king_enemy/snake1";
const std::string k_snake2 = "king_enemy/snake2";
const std::string k_shelter = "shelter_cube";  // the shelter, its glow over it
const std::string k_cave = "cave_cube";        // a spot in the cave, nothing drawn on it
const std::string k_l10snake4 = "Levels/Level9/L10snake4";
const std::string k_l10snake5 = "Levels/Level9/L10snake5";
const std::string k_l10snake6 = "Levels/Level9/L10snake6";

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

  // Beaten: dead (its object deactivated by the ragdoll) or the bar over its head at the level's limit.
  std::function<bool()> beaten(const std::string& path, float limit) {
    return [this, path, limit] { return !bot.shown(path) || bot.health_over(path) <= limit; };
  }

  // Eats the player's food, nearest first, until the health fill reaches `target`. In level 0 the
  // rabbit stops eating above 0.9, so a meal that would leave it between 0.9 and 0.99 is passed over
  // for one that carries it past 0.99 (a carrot gives 0.25, a banana 0.12).
  ::testing::AssertionResult eat_until(float target) {
    for (int item = 0; item < 12 && bot.health() < target; ++item) {
      std::string food = nearest_food(bot.health());
      if (food.empty()) return ::testing::AssertionFailure() << "no food left with health at " << bot.health();
      auto eaten = bot.pick_and_eat(food);
      if (!eaten && clearing()) return ::testing::AssertionSuccess();  // met while the rabbit went to eat
      if (!eaten) return eaten;
    }
    if (bot.health() < target) return ::testing::AssertionFailure() << "health only " << bot.health();
    return ::testing::AssertionSuccess();
  }
  std::string nearest_food(float health = 0.0f, const std::string& under = std::string()) {
    std::vector<std::string> food;
    for (auto [tag, gain] : {std::pair{"carrot", 0.25f}, std::pair{"banana", 0.12f}}) {
      const float after = health + gain;
      if (after > 0.89f && after < 0.995f) continue;
      for (const std::string& path : bot.find("tag", tag))
        if (under.empty() || path.rfind(under + "/", 0) == 0) food.push_back(path);
    }
    return nearest(food);
  }
  // The nearest of `paths` that is shown and not in the rabbit's mouth, or "".
  std::string nearest(const std::vector<std::string>& paths) {
    std::string best;
    float best_dist = 1e9f;
    const Vec3 me = bot.position("Rabbit");
    for (const std::string& path : paths) {
      if (path.rfind("Rabbit/", 0) == 0 || !bot.shown(path)) continue;
      const float d = e2e::flat_distance(me, bot.position(path));
      if (d < best_dist) best_dist = d, best = path;
    }
    return best;
  }

  // Whether the current level has shown its first `count` objective messages.
  bool told(std::size_t count) const { return bot.objectives_seen().size() - m_level_first >= count; }

  // The objective is met: the empty or the level-clear screen is on.
  bool clearing() {
    const int on = bot.screen();
    return on == e2e::empty || on == e2e::level_clear;
  }

  // Waits for the level-clear screen after the objective was met.
  ::testing::AssertionResult wait_for_clear(int seconds) {
    return bot.wait_for([this] { return bot.screen() == e2e::level_clear; }, seconds * k_fps, "level clear");
  }

  // Plays the stored level `level` from its play view to its level-clear screen.
  void play(int level) {
    m_level_first = bot.objectives_seen().empty() ? 0 : bot.objectives_seen().size() - 1;
    switch (level) {
      case 0: return play_level0();
      case 1: return play_level1();
      case 2: return play_level2();
      case 3: return play_level3();
      case 4: return play_level4();
      case 5: return play_level5();
      case 6: return play_level6();
      case 7: return play_level7();
      case 8: return play_level8();
      default: FAIL() << "level " << level << " has no clear";
    }
  }

  void play_level0() {
    ASSERT_TRUE(bot.jump());
    ASSERT_TRUE(eat_until(0.99f));
    ASSERT_TRUE(bot.jump());  // and walks on after landing
    ASSERT_TRUE(bot.walk_to(k_home, 1.5f, 60 * k_fps));
    ASSERT_TRUE(wait_for_clear(4));
  }

  void play_level1() {
    const std::string clan = k_clan_member, home = k_home;
    ASSERT_TRUE(bot.jump());
    ASSERT_TRUE(bot.walk_to(clan, 2.5f, 60 * k_fps));
    ASSERT_TRUE(bot.wait_for([this] { return told(2); }, k_fps, "the clan member's welcome"));
    ASSERT_TRUE(bot.follow());
    ASSERT_TRUE(bot.jump());
    ASSERT_TRUE(bot.lead(clan, [&] { return bot.position(home); }, 2.9f, 120 * k_fps, "lead the clan member home"));
    ASSERT_TRUE(wait_for_clear(4));
  }

  void play_level2() {
    const std::string ant = k_ant;
    ASSERT_TRUE(bot.walk_to(ant, 2.0f, 60 * k_fps));
    ASSERT_TRUE(bot.fight(ant, beaten(ant, 0.1f), 60 * k_fps));
    ASSERT_TRUE(wait_for_clear(4));
  }

  void play_level3() {
    const std::string king = k_king, king_cube = k_king_feet, home = k_home;
    ASSERT_TRUE(bot.walk_to(king, 1.2f, 60 * k_fps));
    ASSERT_TRUE(bot.wait_for([this] { return told(2); }, k_fps, "the king's greeting"));
    // The king follows on his own now; lead him home.
    ASSERT_TRUE(bot.lead(king_cube, [&] { return bot.position(home); }, 2.5f, 120 * k_fps, "lead the king home"));
    ASSERT_TRUE(bot.wait_for([this] { return told(3); }, 2 * k_fps, "the king at home"));
    // Bring him a carrot in the mouth and stand by him while he eats it.
    const std::string carrot = nearest(bot.find("tag", "carrot"));
    ASSERT_FALSE(carrot.empty()) << "no carrot for the king";
    ASSERT_TRUE(bot.pick(carrot));
    ASSERT_TRUE(bot.walk_to(king, 0.9f, 60 * k_fps, 2.0f));
    ASSERT_TRUE(wait_for_clear(6));
  }

  // Levels 4 and 7: each foe down to the objective's 0.15, eating in between when hurt.
  void beat_all(std::initializer_list<const std::string*> foes) {
    for (const std::string* each : foes) {
      const std::string& foe = *each;
      const std::string& name = foe;
      ASSERT_TRUE(bot.exists(foe)) << name;
      if (beaten(foe, 0.15f)()) continue;  // the companions may have got there first
      if (bot.health() < 0.35f) {
        ASSERT_TRUE(eat_until(0.6f)) << "healing before the " << name;
        if (clearing()) break;
      }
      ASSERT_TRUE(bot.fight(foe, beaten(foe, 0.15f), 60 * k_fps)) << name;
    }
    ASSERT_TRUE(wait_for_clear(4));
  }
  void play_level4() { beat_all({&k_turtle, &k_spider, &k_snake}); }

  void play_level5() {
    const std::string foe = k_queens_enemy, queen = k_queen, king = k_king;
    ASSERT_TRUE(bot.fight(foe, beaten(foe, 0.1f), 90 * k_fps));
    ASSERT_TRUE(bot.wait_for([this] { return told(2); }, k_fps, "the queen's plea"));
    // The queen follows; lead her to the king.
    ASSERT_TRUE(bot.lead(queen, [&] { return bot.position(king); }, 2.9f, 120 * k_fps, "lead the queen to the king"));
    ASSERT_TRUE(wait_for_clear(4));
  }

  void play_level6() {
    const std::string king = k_king;
    std::string food = nearest_food(0.0f, k_king_food);
    ASSERT_FALSE(food.empty()) << "no food for the couple";
    ASSERT_TRUE(bot.pick(food));
    ASSERT_TRUE(bot.walk_to(king, 0.7f, 60 * k_fps, 2.0f));
    ASSERT_TRUE(bot.wait_for([this] { return told(2); }, 2 * k_fps, "the king's meal"));
    ASSERT_TRUE(wait_for_clear(12));
  }

  void play_level7() { beat_all({&k_snake1, &k_snake2}); }

  void play_level8() {
    ASSERT_TRUE(bot.walk_to(k_shelter, 4.5f, 90 * k_fps));
    // The shelter's trigger may have counted first; then the cave is the rabbit's own walk.
    if (!bot.wait_for([this] { return told(2); }, k_fps / 2, "the cave")) {
      ASSERT_TRUE(bot.walk_to(k_cave, 2.5f, 60 * k_fps));
    }
    ASSERT_TRUE(wait_for_clear(6));
  }

  // On the level-clear screen: taps Next and waits for the reloaded scene's objective message.
  void press_next_into(int next_level) {
    const std::size_t loads = scene_loads();
    bot.set_close_messages(false);
    ASSERT_TRUE(bot.next()) << "Next is not on show";
    bot.step(1);
    EXPECT_EQ(bot.screen(), e2e::message);
    ASSERT_TRUE(wait_for_reload(loads)) << "no scene reload after Next";
    bot.set_close_messages(true);
    EXPECT_EQ(bot.objective(), objective_texts()[next_level].front());
    bot.step(2);
    EXPECT_EQ(bot.screen(), e2e::play_view);
  }

  std::size_t scene_loads() { return bot.ask({{"op", "services"}})["scene_loads"].size(); }
  // Steps (messages left open) until the scene has been loaded again after `loads` loads.
  bool wait_for_reload(std::size_t loads) {
    for (int frames = 0; frames < k_fps && scene_loads() <= loads; ++frames) bot.step(1);
    bot.forget_scene();
    bot.step(1);  // the new scene's behaviours start in its first frame
    return scene_loads() > loads;
  }

  // The objective texts seen since `from`, the level's own ones only.
  Texts seen_since(std::size_t from) const {
    const Texts& all = bot.objectives_seen();
    return Texts(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }

  hopvale::GameHost host{test_support::in_memory_host()};
  hopvale::Runner runner{host};
  PlayerBot bot{runner};
  std::size_t m_level_first = 0;  // index in objectives_seen() of the current level's opening text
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
    EXPECT_EQ(seen_since(m_level_first), objective_texts()[level]);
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
    ASSERT_TRUE(bot.jump());
    const Vec3 from = bot.position("Rabbit");
    bot.steer_along(round == 0 ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(-1.0f, 0.0f, 0.0f), 1.0f);
    ASSERT_TRUE(bot.wait_for([&] { return e2e::flat_distance(bot.position("Rabbit"), from) >= 2.0f; }, 5 * k_fps,
                             "walking 2 units after landing"));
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
  const std::size_t loads = scene_loads();
  bot.set_close_messages(false);
  ASSERT_TRUE(bot.retry()) << "no Retry on the fail screen";
  ASSERT_TRUE(wait_for_reload(loads)) << "no scene reload after Retry";
  EXPECT_EQ(bot.screen(), e2e::message);
  EXPECT_EQ(bot.objective(), objective_texts()[9].front());
  EXPECT_EQ(bot.stored("level"), 9);
}

}  // namespace
