// The followers' scans on real physics: which rays hit, what a hit does to the foe and to the
// follower, and how each follower sweeps its rays.

#include <cmath>
#include <vector>

#include "follower_fixture.hpp"

namespace {

using follower_test::Follower;
using follower_test::FollowerWorld;

enum class Kind { partner, clan_member, escort };

const char* name_of(Kind k) {
  switch (k) {
    case Kind::partner: return "Partner";
    case Kind::clan_member: return "Clan_Member";
    case Kind::escort: return "EscortPartner";
  }
  return "?";
}

class FollowerScan : public FollowerWorld {
protected:
  /// Yaw of a ray about its own up axis, relative to its parent (degrees, -180..180).
  static float local_yaw(const hv::GameObject& ray) {
    const hv::Vec3 f = ray.transform().local_rotation() * hv::k_forward;
    return glm::degrees(std::atan2(f.x, f.z));
  }
};

TEST_F(FollowerScan, APartnerRayDealsTwoToTheSnakeItFacesAfterItsTurn) {
  // Every ray turns 10 degrees just before its cast: one set at -10 looks straight at the snake,
  // one set at 0 looks 10 degrees past its edge.
  struct Case {
    std::vector<float> yaws;
    float health_after;
    bool engaged;
  };
  const Case cases[] = {
      {{-10.0f}, 98.0f, true},
      {{-10.0f, -10.0f}, 96.0f, true},
      {{0.0f}, 100.0f, false},
      {{-10.0f, 0.0f}, 98.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.yaws.size() << " rays, first at " << c.yaws[0]);
    Follower<Partner> p = follower<Partner>({0.0f, 0.0f, -10.0f});
    for (float yaw : c.yaws) add_ray(p, yaw);
    kitten_enemy& s = snake(p.position() + hv::Vec3(0.0f, 0.0f, 5.0f));
    world.step();
    EXPECT_FLOAT_EQ(s.health, c.health_after);
    EXPECT_FLOAT_EQ(s.healthbar->fill_amount(), c.health_after / 100.0f);
    EXPECT_EQ(p.follower->attack_enemy, c.engaged);
    EXPECT_EQ(p.follower->enemy.get(), c.engaged ? &s.game_object() : nullptr);
    EXPECT_EQ(p.anim("attack"), c.engaged);
    world.destroy(*p.object);
    world.destroy(s.game_object());
    world.step();
  }
}

TEST_F(FollowerScan, AnEngagedPartnerStopsScanningFromTheNextFrameAndChases) {
  Follower<Partner> p = follower<Partner>();
  hv::GameObject& left = add_ray(p, -10.0f);
  add_ray(p, -10.0f);
  kitten_enemy& s = snake(p.position() + hv::Vec3(0.0f, 0.0f, 5.0f));

  world.step();
  ASSERT_FLOAT_EQ(s.health, 96.0f);
  ASSERT_TRUE(p.follower->attack_enemy);

  world.step();
  EXPECT_FLOAT_EQ(s.health, 96.0f);
  EXPECT_NEAR(local_yaw(left), 0.0f, 1e-3f) << "an engaged partner's rays stay put";
  // 5 away: beyond the attack band, so it runs at the snake with its bar hidden.
  EXPECT_TRUE(p.anim("run"));
  EXPECT_FALSE(p.anim("idle"));
  EXPECT_FALSE(p.canvas->active_self());
  EXPECT_NEAR(p.agent->destination().z, s.transform().position().z, 0.5f);
  EXPECT_FALSE(p.agent->is_stopped());
}

TEST_F(FollowerScan, AMeleeEnemyIsHurtAndHeldButLeavesThePartnerDisengaged) {
  Follower<Partner> p = follower<Partner>();
  add_ray(p, -10.0f);
  Enemy& e = melee(p.position() + hv::Vec3(0.0f, 0.0f, 5.0f));
  world.step();
  EXPECT_FLOAT_EQ(e.health, 98.0f);
  EXPECT_EQ(p.follower->enemy.get(), &e.game_object());
  EXPECT_FALSE(p.follower->attack_enemy);
  EXPECT_FALSE(p.anim("attack"));
}

TEST_F(FollowerScan, APartnerTurnsAFoeSweptToATenthOrBelowIntoARagdoll) {
  // Compared in double precision: a foe left at exactly the float 0.1 lives on.
  struct Case {
    bool is_snake;
    float health;
    bool dies;
  };
  const Case cases[] = {
      {true, 12.0f, false},
      {true, 11.9f, true},
      {false, 12.0f, false},
      {false, 11.9f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.is_snake ? "snake" : "melee enemy") << " at " << c.health);
    Follower<Partner> p = follower<Partner>({0.0f, 0.0f, -10.0f});
    add_ray(p, -10.0f);
    const hv::Vec3 at = p.position() + hv::Vec3(0.0f, 0.0f, 5.0f);
    hv::GameObject& foe = c.is_snake ? snake(at, c.health).game_object() : melee(at, c.health).game_object();
    world.step();
    EXPECT_EQ(foe.active_self(), !c.dies);
    EXPECT_EQ(ragdolls(), c.dies ? 1 : 0);
    // A killed foe stays the held target: it is inactive, not gone.
    EXPECT_EQ(p.follower->enemy.get(), &foe);
    std::vector<hv::GameObject*> spent{p.object, &foe};
    for (hv::GameObject* o : world.objects())
      if (o->name() == "FollowerRagdoll") spent.push_back(o);
    for (hv::GameObject* o : spent) world.destroy(*o);
    world.step();
  }
}

TEST_F(FollowerScan, EachFollowerEngagesOnlyOnItsOwnFoeTags) {
  struct Case {
    Kind kind;
    const char* tag;
    bool held;
    bool engaged;
  };
  const Case cases[] = {
      {Kind::partner, "Snake", true, true},      {Kind::partner, "enemy", true, false},
      {Kind::partner, "Scorpion", false, false}, {Kind::clan_member, "Scorpion", true, true},
      {Kind::clan_member, "Viper", true, true},  {Kind::clan_member, "Snake", false, false},
      {Kind::clan_member, "enemy", false, false}, {Kind::escort, "enemy", true, true},
      {Kind::escort, "Snake", false, false},     {Kind::escort, "Scorpion", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << name_of(c.kind) << " sees " << c.tag);
    // Each ray is set so that the follower's first turn points it straight at the target, 5 away.
    hv::GameObject* object = nullptr;
    hv::GameObject* held = nullptr;
    bool engaged = false;
    hv::GameObject& foe = target(c.tag, hv::Vec3(0.0f, 0.0f, -5.0f));
    auto run = [&](auto f, float yaw) {
      add_ray(f, yaw);
      object = f.object;
      world.step();
      held = f.follower->enemy.get();
      engaged = f.follower->attack_enemy;
    };
    const hv::Vec3 at(0.0f, 0.0f, -10.0f);
    if (c.kind == Kind::partner) run(follower<Partner>(at), -10.0f);
    if (c.kind == Kind::clan_member) run(follower<Clan_Member>(at), -30.0f);
    if (c.kind == Kind::escort) run(follower<EscortPartner>(at), -30.0f);
    EXPECT_EQ(held, c.held ? &foe : nullptr);
    EXPECT_EQ(engaged, c.engaged);
    world.destroy(*object);
    world.destroy(foe);
    world.step();
  }
}

TEST_F(FollowerScan, ClanMemberAndEscortSweepThirtyDegreesEveryFrameEvenWhileEngaged) {
  Follower<Clan_Member> clan = follower<Clan_Member>({-4.0f, 0.0f, 0.0f});
  hv::GameObject& clan_ray = add_ray(clan, -30.0f);
  hv::GameObject& scorpion = target("Scorpion", clan.position() + hv::Vec3(0.0f, 0.0f, 5.0f));
  Follower<EscortPartner> escort = follower<EscortPartner>({4.0f, 0.0f, 0.0f});
  hv::GameObject& escort_ray = add_ray(escort, 0.0f);

  world.step();
  ASSERT_EQ(clan.follower->enemy.get(), &scorpion);
  ASSERT_TRUE(clan.follower->attack_enemy);
  EXPECT_NEAR(local_yaw(escort_ray), 30.0f, 1e-3f);
  world.step();
  world.step();
  EXPECT_NEAR(local_yaw(clan_ray), 60.0f, 1e-3f);
  EXPECT_NEAR(local_yaw(escort_ray), 90.0f, 1e-3f);
  EXPECT_TRUE(clan.follower->attack_enemy) << "an engaged clan member does not scan, but its rays still turn";
}

TEST_F(FollowerScan, AHeldTargetIsNotSwappedForANewFoe) {
  // The clan member's target went out of reach: it stays held, and a new scorpion in front of a
  // ray does not take its place.
  Follower<Clan_Member> clan = follower<Clan_Member>();
  add_ray(clan, -30.0f);
  hv::GameObject& far_one = target("Scorpion", clan.position() + hv::Vec3(12.0f, 0.0f, 0.0f));
  clan.follower->enemy = &far_one;
  target("Scorpion", clan.position() + hv::Vec3(0.0f, 0.0f, 5.0f));
  world.step();
  EXPECT_EQ(clan.follower->enemy.get(), &far_one);
  EXPECT_FALSE(clan.follower->attack_enemy);
}

TEST_F(FollowerScan, AFollowerWithoutRaysNeverEngages) {
  Follower<Partner> p = follower<Partner>({-4.0f, 0.0f, 0.0f});
  Follower<Clan_Member> clan = follower<Clan_Member>({0.0f, 0.0f, 0.0f});
  Follower<EscortPartner> escort = follower<EscortPartner>({4.0f, 0.0f, 0.0f});
  snake(p.position() + hv::Vec3(0.0f, 0.0f, 2.0f));
  target("Scorpion", clan.position() + hv::Vec3(0.0f, 0.0f, 2.0f));
  melee(escort.position() + hv::Vec3(0.0f, 0.0f, 2.0f));
  world.step_frames(60);
  EXPECT_FALSE(p.follower->attack_enemy);
  EXPECT_FALSE(clan.follower->attack_enemy);
  EXPECT_FALSE(escort.follower->attack_enemy);
}

}  // namespace
