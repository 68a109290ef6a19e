// Steady frames of fighting enemies allocate nothing: a melee enemy biting the rabbit while it
// walks to its clan member, a kitten scratching a companion, a snake chasing the rabbit and a
// scorpion running after its target, with their scanners sweeping.

#include <gtest/gtest.h>

#include "fight_fixture.hpp"
#include "support/counting_allocator.hpp"

namespace {

using fight_test::Options;

class EnemyAllocation : public fight_test::FightWorld {};

TEST_F(EnemyAllocation, FramesOfScanningChasingAndBitingAllocateNothing) {
  auto r = rabbit({0.0f, 0.0f, 1.0f}, 1000.0f, 1.0f);
  r.scr->maxhealth = 1000.0f;
  auto ant = melee({0.0f, 0.0f, 0.0f}, 0.01f, Options{true, {-10.0f, 0.0f, 120.0f}});
  auto& clan = companion<Partner>({-6.0f, 0.0f, 0.0f}, 1.0e6f, 1.0e6f);
  ant.scr->clan_member = &clan.game_object();
  auto kit = cat({-6.0f, 0.0f, -2.0f}, Options{true, {-10.0f, 60.0f}});
  auto s = snake({4.5f, 0.0f, 1.0f}, 2.0f, 1.0f, Options{true, {90.0f, 270.0f}});
  auto sc = scorpion({-12.0f, 0.0f, 8.0f}, 12.0f, 1.0f, Options{true, {0.0f}});
  auto& prey = companion<Clan_Member>({-12.0f, 0.0f, 17.0f}, 100.0f);
  sc.scr->Enemy = &prey.game_object();
  sc.scr->Enemy_insight = true;
  // Slow enough that nobody reaches a strike (whose cooldown routine is made once per strike).
  ant.agent->speed = 0.2f;
  s.agent->speed = 0.0f;
  sc.agent->speed = 0.5f;

  for (int i = 0; i < 30; ++i) world.step(0.02f);  // every warning said, every buffer grown
  const float rabbit_health = r.scr->health;
  test_support::g_allocations = 0;
  test_support::g_counting = true;
  for (int i = 0; i < 60; ++i) world.step(0.02f);
  test_support::g_counting = false;
  EXPECT_EQ(test_support::g_allocations.load(), 0);
  // The frames did the work: bites landed and the snake ran.
  EXPECT_LT(r.scr->health, rabbit_health);
  EXPECT_TRUE(s.clips->is_playing("run"));
  EXPECT_TRUE(sc.clips->is_playing("run"));
}

}  // namespace
