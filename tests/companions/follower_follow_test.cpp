// The followers walking after the player on the navigation mesh: when they follow, how fast, and
// what staying does to their agents.

#include "follower_fixture.hpp"

namespace {

using follower_test::Follower;
using follower_test::FollowerWorld;

// Adds nothing to the shared fixture. gtest builds a new instance for each test, so tests do not
// share a world, but the table test below runs all its cases in one world and has to clear up
// between them.
class FollowerFollowing : public FollowerWorld {};

TEST_F(FollowerFollowing, FollowsFromItsThresholdAndRunsFastOnlyBeyondSix) {
  struct Case {
    int kind;  // 0 Partner, 1 Clan_Member, 2 EscortPartner
    float distance;
    bool follows;
    float speed;
  };
  const Case cases[] = {
      {0, 3.0f, true, 2.0f},  {0, 2.99f, false, 2.0f}, {0, 6.0f, true, 2.0f}, {0, 6.01f, true, 3.0f},
      {1, 3.0f, true, 2.0f},  {1, 2.99f, false, 2.0f}, {1, 6.0f, true, 2.0f}, {1, 6.01f, true, 5.0f},
      {2, 5.0f, true, 2.0f},  {2, 4.99f, false, 2.0f}, {2, 6.0f, true, 2.0f}, {2, 6.01f, true, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.distance);
    hv::GameObject* object = nullptr;
    hv::GameObject* rabbit = nullptr;
    // Generic because each follower class gives a different Follower<F>. Taking `f` by value
    // copies only pointers, and the object is kept outside the lambda so that the loop can destroy
    // it.
    auto run = [&](auto f, const char* moving) {
      object = f.object;
      f.follower->IsWith_Player = true;
      // Hidden first, so that the last check can tell a follower that shows its bar from one that
      // leaves it alone.
      f.canvas->set_active(false);
      rabbit = &player(f.position() + hv::Vec3(0.0f, 0.0f, c.distance));
      world.step();
      EXPECT_FLOAT_EQ(f.follower->Distance, c.distance);
      EXPECT_FLOAT_EQ(f.agent->speed, c.speed);
      EXPECT_EQ(f.anim(moving), c.follows);
      EXPECT_FALSE(f.anim("attack"));
      if (c.follows) {
        EXPECT_NEAR(f.agent->destination().z, rabbit->transform().position().z, 0.5f);
      }
      // The clan member and the escort show their bar while they follow; the partner leaves it.
      EXPECT_EQ(f.canvas->active_self(), c.kind != 0);
    };
    const hv::Vec3 at(0.0f, 0.0f, -10.0f);
    if (c.kind == 0) run(follower<Partner>(at), "walk");
    if (c.kind == 1) run(follower<Clan_Member>(at), "walk");
    if (c.kind == 2) run(follower<EscortPartner>(at), "run");
    // Both go before the next case, or its follower would find an earlier object tagged Player in
    // the world.
    world.destroy(*object);
    world.destroy(*rabbit);
    world.step();
  }
}

TEST_F(FollowerFollowing, APartnerWalksUpToThePlayerAndWaitsThere) {
  hv::GameObject& rabbit = player({0.0f, 0.0f, 6.0f});
  Follower<Partner> p = follower<Partner>({0.0f, 0.0f, -6.0f});
  p.follower->IsWith_Player = true;
  world.step();
  EXPECT_FLOAT_EQ(p.agent->speed, 3.0f) << "12 away: the fast speed";
  EXPECT_TRUE(p.anim("walk"));
  EXPECT_TRUE(p.anim("idle"));
  // Ten seconds at 60 frames each leave time to spare: 6 units at speed 3 and 3 more at speed 2
  // take about 3.5 seconds.
  world.step_frames(60 * 10);
  const hv::Vec3 gap = rabbit.transform().position() - p.position();
  EXPECT_LT(glm::length(hv::Vec3(gap.x, 0.0f, gap.z)), 3.0f);
  EXPECT_FALSE(p.anim("walk")) << "within 3 it idles";
  EXPECT_FLOAT_EQ(p.agent->speed, 2.0f);
}

TEST_F(FollowerFollowing, AStayingPartnerIdlesAndKeepsItsAgentGoing) {
  // At 8 away a partner told to follow would walk, so only IsWith_Player being false keeps this
  // one idle.
  player({0.0f, 0.0f, 8.0f});
  Follower<Partner> p = follower<Partner>();
  // Both flags are raised by hand, so finding them false after the step shows that the follower
  // cleared them.
  p.animator->set_bool("walk", true);
  p.animator->set_bool("attack", true);
  world.step();
  EXPECT_FALSE(p.anim("walk"));
  EXPECT_FALSE(p.anim("attack"));
  EXPECT_TRUE(p.anim("idle"));
  EXPECT_FALSE(p.agent->is_stopped());
}

TEST_F(FollowerFollowing, AClanMemberStopsItsAgentWhileStayingAndResumesWhenToldToFollow) {
  hv::GameObject& rabbit = player({0.0f, 0.0f, 10.0f});
  Follower<Clan_Member> clan = follower<Clan_Member>();
  world.step();
  EXPECT_TRUE(clan.agent->is_stopped());
  EXPECT_FALSE(clan.anim("walk"));

  clan.follower->with_player(true);
  world.step();
  EXPECT_TRUE(clan.follower->IsWith_Player);
  EXPECT_FALSE(clan.agent->is_stopped());
  EXPECT_TRUE(clan.anim("walk"));
  EXPECT_NEAR(clan.agent->destination().z, rabbit.transform().position().z, 0.5f);
  world.step_frames(60);
  EXPECT_GT(clan.position().z, 1.0f) << "it walks on the mesh";
}

TEST_F(FollowerFollowing, AnEngagedFollowerIgnoresThePlayer) {
  // The player stands 10 behind and the foe 5 in front, so the sign of the destination's z shows
  // which one the partner chose. Being engaged is set by hand, so no scan ray is needed.
  player({0.0f, 0.0f, -10.0f});
  Follower<Partner> p = follower<Partner>();
  p.follower->IsWith_Player = true;
  hv::GameObject& foe = target("Snake", p.position() + hv::Vec3(0.0f, 0.0f, 5.0f));
  p.follower->enemy = &foe;
  p.follower->attack_enemy = true;
  world.step();
  EXPECT_FALSE(p.anim("walk"));
  EXPECT_NEAR(p.agent->destination().z, foe.transform().position().z, 0.5f);
}

}  // namespace
