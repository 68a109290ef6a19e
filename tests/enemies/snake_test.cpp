// The snake and the scorpion: distance bands while not hunting, the hunt of a target found by the
// scanners or preset, one strike per cooldown, giving a target up, and their own death rules.

#include <gtest/gtest.h>

#include "fight_fixture.hpp"

namespace {

using fight_test::Options;
using hv::Vec3;

class Snake : public fight_test::FightWorld {
protected:
  void step() { world.step(0.02f); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }

  // A frame with the rabbit far away, then the rabbit `distance` straight ahead of the snake as the
  // agent placed it, so the distance is exact.
  template <class S>
  void place(const fight_test::Fighter<S>& s, hv::GameObject& rabbit, float distance) {
    rabbit.transform().set_position(s.object->transform().position() + Vec3(0.0f, 0.0f, distance));
  }

  static bool frozen(const hv::Rigidbody& b) {
    return b.freeze_position_x && b.freeze_position_y && b.freeze_position_z && b.freeze_rotation_x &&
           b.freeze_rotation_y && b.freeze_rotation_z;
  }
};

TEST_F(Snake, StartReadiesTheStrikeAndSetsUpItsClips) {
  auto s = snake({0.0f, 0.0f, 0.0f}, 6.0f, 10.0f);
  hv::GameObject& rabbit = marker_rabbit({0.0f, 0.0f, 15.0f});
  step();
  EXPECT_TRUE(s.scr->firerate);
  EXPECT_EQ(s.scr->maxhealth, 100.0f);
  EXPECT_EQ(s.scr->player, &rabbit);
  EXPECT_EQ(s.scr->rig, s.body);
  // Looping clips: the idle one is still playing long after its length.
  steps(150);
  EXPECT_TRUE(s.clips->is_playing("idle"));
}

TEST_F(Snake, WithoutATargetTheRabbitsDistanceDecides) {
  struct Case {
    float distance;
    const char* clip;  // playing after the frame; null: none
    bool canvas;       // shown after the frame
  };
  // The canvas starts shown, the clips stopped; 3.2 to 3.5 is a dead band.
  for (const Case c : {Case{5.0f, "run", true}, Case{5.01f, "idle", false}, Case{3.6f, "run", true},
                       Case{3.5f, nullptr, true}, Case{3.3f, nullptr, true}, Case{3.2f, nullptr, true},
                       Case{3.1f, "strike", true}}) {
    SCOPED_TRACE(c.distance);
    auto s = snake({0.0f, 0.0f, 0.0f}, 6.0f, 10.0f);
    hv::GameObject& rabbit = marker_rabbit({0.0f, 0.0f, 0.0f});
    place(s, rabbit, c.distance);
    step();
    EXPECT_FLOAT_EQ(s.scr->distance, c.distance);
    for (const char* clip : {"idle", "run", "strike"})
      EXPECT_EQ(s.clips->is_playing(clip), c.clip != nullptr && std::string_view(clip) == c.clip) << clip;
    EXPECT_EQ(s.canvas->active_self(), c.canvas);
    EXPECT_EQ(frozen(*s.body), std::string_view(c.clip ? c.clip : "") == "idle");
    EXPECT_EQ(s.agent->has_path(), std::string_view(c.clip ? c.clip : "") == "run");
    EXPECT_FALSE(s.scr->Enemy_insight);
    world.destroy(*s.object);
    world.destroy(rabbit);
    step();
  }
}

TEST_F(Snake, AStrikeCostsItsVictimOncePerCooldown) {
  auto s = snake({0.0f, 0.0f, 0.0f}, 2.0f, 10.0f);  // scanners too short to take the rabbit
  auto r = rabbit({0.0f, 0.0f, 3.0f}, 100.0f, 1.0f);
  step();
  EXPECT_FLOAT_EQ(r.scr->health, 90.0f);
  EXPECT_FALSE(s.scr->firerate);
  // The strike clip is 1 s long: it goes on playing and turning the snake, harmlessly, until then.
  steps(45);
  EXPECT_FLOAT_EQ(r.scr->health, 90.0f);
  EXPECT_TRUE(s.clips->is_playing("strike"));
  steps(10);  // 1.12 s
  EXPECT_FLOAT_EQ(r.scr->health, 80.0f);
  steps(50);  // 2.12 s
  EXPECT_FLOAT_EQ(r.scr->health, 70.0f);
  EXPECT_TRUE(s.canvas->active_self());
}

TEST_F(Snake, AStrikeCoolingWhenTheSnakeWasHiddenCoolsDownAfreshOnceShown) {
  auto s = snake({0.0f, 0.0f, 0.0f}, 2.0f, 10.0f);
  auto r = rabbit({0.0f, 0.0f, 3.0f}, 100.0f, 1.0f);
  step();
  EXPECT_FLOAT_EQ(r.scr->health, 90.0f);
  s.object->set_active(false);  // ends its cooldown routine
  steps(10);
  s.object->set_active(true);
  steps(45);
  EXPECT_FALSE(s.scr->firerate);
  steps(10);
  EXPECT_FLOAT_EQ(r.scr->health, 80.0f);
  // Switching only the behaviour off and on replaces the running cooldown: one strike a second.
  s.scr->set_enabled(false);
  s.scr->set_enabled(true);
  steps(60);
  EXPECT_FLOAT_EQ(r.scr->health, 70.0f);
}

TEST_F(Snake, ItsScannersTakeTheFirstRabbitOrCompanionTheyTouchAsTarget) {
  struct Case {
    bool companion_first;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.companion_first);
    // Two scanners: the first faces +z, the second -z once turned.
    auto s = snake({0.0f, 0.0f, 0.0f}, 6.0f, 10.0f, Options{true, {-10.0f, 170.0f}});
    auto& clan = companion<Partner>({0.0f, 0.0f, c.companion_first ? 4.5f : -4.5f}, 100.0f);
    hv::GameObject& rabbit = marker_rabbit({0.0f, 0.0f, c.companion_first ? -4.5f : 4.5f});
    auto& rabbit_box = box_collider(rabbit, Vec3(0.6f));
    rabbit_box.set_center({0.0f, 0.3f, 0.0f});
    step();
    EXPECT_TRUE(s.scr->Enemy_insight);
    EXPECT_EQ(s.scr->Enemy, c.companion_first ? &clan.game_object() : &rabbit);
    // Hunting: the scanners stand still.
    const hv::Quat turned = s.scanners[0]->transform().local_rotation();
    step();
    EXPECT_EQ(s.scanners[0]->transform().local_rotation(), turned);
    world.destroy(*s.object);
    world.destroy(clan.game_object());
    world.destroy(rabbit);
    step();
  }
}

TEST_F(Snake, HuntingItRunsToItsTargetAndStrikesItFromCloseBy) {
  auto s = snake({0.0f, 0.0f, 0.0f}, 8.0f, 10.0f);
  marker_rabbit({0.0f, 0.0f, 15.0f});
  auto& clan = companion<Partner>({6.0f, 0.0f, 0.0f}, 100.0f);
  s.scr->Enemy = &clan.game_object();
  s.scr->Enemy_insight = true;
  step();
  EXPECT_FLOAT_EQ(s.scr->Dist_1, 6.0f);
  EXPECT_TRUE(s.clips->is_playing("run"));
  EXPECT_FALSE(s.canvas->active_self());
  EXPECT_NEAR(s.agent->destination().x, 6.0f, 0.2f);
  // It runs there over the mesh and strikes once within 3.5.
  for (int i = 0; i < 200 && clan.Health == 100.0f; ++i) step();
  EXPECT_FLOAT_EQ(clan.Health, 90.0f);
  EXPECT_LT(s.scr->Dist_1, 3.5f);
  EXPECT_TRUE(s.canvas->active_self());
  EXPECT_TRUE(s.scr->Enemy_insight);
}

TEST_F(Snake, GivesUpACompanionAtSixHundredthsInTheSameFrame) {
  struct Case {
    float health;  // before the strike of 4, of 100
    bool kept;
  };
  for (const Case c : {Case{10.0f, false}, Case{11.0f, true}}) {
    SCOPED_TRACE(c.health);
    auto s = snake({0.0f, 0.0f, 0.0f}, 8.0f, 4.0f);
    hv::GameObject& rabbit = marker_rabbit({0.0f, 0.0f, 15.0f});
    auto& clan = companion<Partner>({0.0f, 0.0f, 2.0f}, c.health);
    s.scr->Enemy = &clan.game_object();
    s.scr->Enemy_insight = true;
    step();
    EXPECT_FLOAT_EQ(clan.Health, c.health - 4.0f);
    EXPECT_EQ(s.scr->Enemy_insight, c.kept);
    EXPECT_EQ(s.scr->Enemy.is_null(), !c.kept);
    EXPECT_EQ(s.canvas->active_self(), c.kept);
    world.destroy(*s.object);
    world.destroy(clan.game_object());
    world.destroy(rabbit);
    step();
  }
}

TEST_F(Snake, GivesUpAHuntedRabbitThatWalksOutOfRange) {
  auto s = snake({0.0f, 0.0f, 0.0f}, 6.0f, 10.0f);
  auto r = rabbit({0.0f, 0.0f, 4.0f}, 100.0f, 1.0f);
  s.scr->Enemy = r.object;
  s.scr->Enemy_insight = true;
  step();
  EXPECT_TRUE(s.clips->is_playing("run"));
  r.object->transform().set_position({0.0f, 0.0f, 6.5f});
  step();
  EXPECT_FALSE(s.scr->Enemy_insight);
  EXPECT_TRUE(s.scr->Enemy.is_null());
  EXPECT_FALSE(s.canvas->active_self());
  // Back to the rabbit's distance: beyond 5 it idles.
  step();
  EXPECT_TRUE(frozen(*s.body));
  EXPECT_TRUE(s.clips->is_playing("idle"));
}

TEST_F(Snake, GivesUpADestroyedTargetAndWaitsWhenHuntingNothing) {
  auto s = snake({0.0f, 0.0f, 0.0f}, 8.0f, 4.0f);
  marker_rabbit({0.0f, 0.0f, 15.0f});
  auto& clan = companion<Partner>({0.0f, 0.0f, 2.0f}, 100.0f);
  s.scr->Enemy = &clan.game_object();
  s.scr->Enemy_insight = true;
  step();
  world.destroy(clan.game_object());
  step();
  EXPECT_FALSE(s.scr->Enemy_insight);
  EXPECT_FALSE(s.canvas->active_self());

  // A hunt switched on with no target at all: only the health checks run.
  auto idle = snake({5.0f, 0.0f, 5.0f}, 8.0f, 4.0f);
  idle.scr->Enemy_insight = true;
  steps(3);
  EXPECT_TRUE(idle.scr->Enemy_insight);
  EXPECT_FALSE(idle.clips->is_playing());
  idle.scr->power(95.0f);
  step();
  EXPECT_FALSE(idle.object->active_self());
}

TEST_F(Snake, StrikesNothingThatCarriesNoHealth) {
  // A rabbit stand-in without the player's controller, in front of the strike ray and as a target.
  auto s = snake({0.0f, 0.0f, 0.0f}, 8.0f, 4.0f);
  hv::GameObject& stand_in = marker_rabbit({0.0f, 0.0f, 3.0f});
  auto& box = box_collider(stand_in, Vec3(0.6f));
  box.set_center({0.0f, 0.3f, 0.0f});
  steps(3);
  EXPECT_TRUE(s.scr->firerate);
  s.scr->Enemy = &stand_in;
  s.scr->Enemy_insight = true;
  steps(3);
  EXPECT_TRUE(s.scr->firerate);
  EXPECT_TRUE(s.scr->Enemy_insight);
}

TEST_F(Snake, MissingPiecesSkipTheirStepsWithoutACrash) {
  // No agent, clip player, rigid body, canvas or strike point; one scanner destroyed.
  auto s = snake({0.0f, 0.0f, 0.0f}, 8.0f, 4.0f, Options{false, {0.0f, 180.0f}});
  world.destroy(*s.clips);
  world.destroy(*s.body);
  world.destroy(*s.canvas);
  world.destroy(*s.point);
  world.destroy(*s.scanners[1]);
  hv::GameObject& rabbit = marker_rabbit({0.0f, 0.0f, 15.0f});
  for (float distance : {4.5f, 5.5f, 3.0f}) {
    place(s, rabbit, distance);
    steps(2);
  }
  // Hunting a companion: without the strike clip the cooldown lasts until the next frame's routines.
  auto& clan = companion<Partner>({0.0f, 0.0f, -2.0f}, 100.0f);
  s.scr->Enemy = &clan.game_object();
  s.scr->Enemy_insight = true;
  steps(3);
  EXPECT_FLOAT_EQ(clan.Health, 92.0f);
  EXPECT_TRUE(s.object->active_self());
}

TEST_F(Snake, DiesAtATenthInSinglePrecision) {
  for (const auto& [damage, dies] : {std::pair{89.0f, false}, std::pair{90.0f, true}}) {
    SCOPED_TRACE(damage);
    auto s = snake({0.0f, 0.0f, 0.0f}, 6.0f, 10.0f);
    hv::GameObject& rabbit = marker_rabbit({0.0f, 0.0f, 15.0f});
    step();
    s.scr->power(damage);
    step();
    EXPECT_EQ(s.object->active_self(), !dies);
    EXPECT_EQ(s.scr->health, dies ? 0.0f : 100.0f - damage);
    world.destroy(*s.object);
    world.destroy(rabbit);
    steps(600);
  }
}

// ---------------------------------------------------------------- the scorpion

using Scorpions = Snake;

TEST_F(Scorpions, ZeroesItsHealthAtTwoTenthsAndDiesOnlyBelowFifteenHundredths) {
  struct Case {
    float damage;
    float health_after;  // after its next frame
    bool dies;
  };
  for (const Case c : {Case{79.0f, 21.0f, false}, Case{80.0f, 0.0f, false}, Case{85.0f, 0.0f, false},
                       Case{86.0f, 0.0f, true}}) {
    SCOPED_TRACE(c.damage);
    auto s = scorpion({0.0f, 0.0f, 0.0f}, 6.0f, 10.0f);
    hv::GameObject& rabbit = marker_rabbit({0.0f, 0.0f, 15.0f});
    step();
    s.scr->power(c.damage);
    step();
    EXPECT_EQ(s.scr->health, c.health_after);
    EXPECT_EQ(s.object->active_self(), !c.dies);
    if (!c.dies && c.health_after == 0.0f) {
      // Its next hit of any size empties the bar, and it dies in the frame after.
      s.scr->power(0.01f);
      EXPECT_EQ(s.bar->fill_amount(), 0.0f);
      step();
      EXPECT_FALSE(s.object->active_self());
    }
    world.destroy(*s.object);
    world.destroy(rabbit);
    steps(600);
  }
}

TEST_F(Scorpions, ItsScannersTakeOnlyCompanionsYetItStillChasesAndStrikesTheRabbit) {
  auto s = scorpion({0.0f, 0.0f, 0.0f}, 6.0f, 10.0f, Options{true, {-20.0f}});
  auto r = rabbit({0.0f, 0.0f, 3.0f}, 100.0f, 1.0f);
  step();
  EXPECT_FALSE(s.scr->Enemy_insight);
  EXPECT_TRUE(s.scr->Enemy.is_null());
  EXPECT_FLOAT_EQ(r.scr->health, 90.0f);  // struck by distance
  r.object->transform().set_position({0.0f, 0.0f, 7.5f});
  step();
  EXPECT_TRUE(s.clips->is_playing("run"));  // chases from 8 down
  EXPECT_FALSE(frozen(*s.body));

  auto& clan = companion<Clan_Member>({0.0f, 0.0f, -4.0f}, 100.0f);
  steps(9);  // the scanner sweeps round to face it
  EXPECT_TRUE(s.scr->Enemy_insight);
  EXPECT_EQ(s.scr->Enemy, &clan.game_object());
}

TEST_F(Scorpions, ItsScannersTurnEveryFrameEvenWhileHunting) {
  auto s = scorpion({0.0f, 0.0f, 0.0f}, 6.0f, 10.0f, Options{true, {0.0f, 90.0f}});
  marker_rabbit({0.0f, 0.0f, 15.0f});
  auto& clan = companion<Clan_Member>({10.0f, 0.0f, 10.0f}, 100.0f);
  s.scr->Enemy = &clan.game_object();
  s.scr->Enemy_insight = true;
  step();
  step();
  EXPECT_NEAR(hv::quat_angle(s.scanners[0]->transform().local_rotation(), hv::k_identity), 40.0f, 0.01f);
  EXPECT_NEAR(hv::quat_angle(s.scanners[1]->transform().local_rotation(), hv::k_identity), 130.0f, 0.01f);
}

TEST_F(Scorpions, HuntingItStrikesAClanMemberButNotAPartner) {
  auto s = scorpion({0.0f, 0.0f, 0.0f}, 8.0f, 4.0f);
  marker_rabbit({0.0f, 0.0f, 15.0f});
  auto& clan = companion<Clan_Member>({0.0f, 0.0f, 2.0f}, 100.0f);
  s.scr->Enemy = &clan.game_object();
  s.scr->Enemy_insight = true;
  step();
  EXPECT_FLOAT_EQ(clan.Health, 96.0f);

  auto other = scorpion({8.0f, 0.0f, 8.0f}, 8.0f, 4.0f);
  auto& partner = companion<Partner>({8.0f, 0.0f, 10.0f}, 100.0f);
  other.scr->Enemy = &partner.game_object();
  other.scr->Enemy_insight = true;
  steps(2);
  EXPECT_FLOAT_EQ(partner.Health, 100.0f);
  EXPECT_TRUE(other.scr->firerate);
}

}  // namespace
