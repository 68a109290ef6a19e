// Followers' frames allocate nothing on the heap once they run: scanning, chasing, attacking,
// following and staying, on real physics and navigation. This program counts every operator new.

#include <memory>

#include "follower_fixture.hpp"
#include "support/counting_allocator.hpp"

using test_support::g_allocations;
using test_support::g_counting;

namespace {

using follower_test::Follower;
using follower_test::FollowerWorld;

class FollowerFrames : public FollowerWorld {};

TEST_F(FollowerFrames, ScanningChasingAttackingAndFollowingAllocateNothing) {
  player({0.0f, 0.0f, 12.0f});
  // Sweeping, casting and following the player.
  Follower<Partner> walker = follower<Partner>({-8.0f, 0.0f, -8.0f});
  walker.follower->IsWith_Player = true;
  for (float yaw : {0.0f, 90.0f, 180.0f}) add_ray(walker, yaw);
  // Engaged on a snake it chases (its attack never ready, so no cooldown starts).
  Follower<Partner> hunter = follower<Partner>({8.0f, 0.0f, -8.0f});
  add_ray(hunter, -10.0f);
  snake(hunter.position() + hv::Vec3(0.0f, 0.0f, 6.0f));
  // Attacking a scorpion it holds, its cooldown already running.
  Follower<Clan_Member> clan = follower<Clan_Member>({-8.0f, 0.0f, 8.0f});
  add_ray(clan, -30.0f);
  target("Scorpion", clan.position() + hv::Vec3(0.0f, 0.0f, 2.0f));
  // Staying, sweeping past foes of other kinds.
  Follower<EscortPartner> escort = follower<EscortPartner>({8.0f, 0.0f, 8.0f});
  add_ray(escort, 0.0f);
  target("Snake", escort.position() + hv::Vec3(2.0f, 0.0f, 0.0f));

  world.step_frames(30);  // warm-up: starts, first paths, buffers reach their size
  ASSERT_TRUE(hunter.follower->attack_enemy);
  ASSERT_TRUE(clan.follower->attack_enemy);
  ASSERT_FALSE(clan.follower->Fire_Rate);

  g_allocations = 0;
  g_counting = true;
  auto probe = std::make_unique<int>(1);  // the counter does see allocations
  g_counting = false;
  ASSERT_EQ(g_allocations.load(), 1);
  g_allocations = 0;
  g_counting = true;
  world.step_frames(120);  // within the clan member's cooldown: no routine starts
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_TRUE(hunter.follower->attack_enemy);
}

}  // namespace
