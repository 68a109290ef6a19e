// The melee enemy: scanners that bite whatever rabbit they touch, the walk to its clan member while
// the rabbit is near, the attack when it is close, the fail screen and its own death.

#include <gtest/gtest.h>

#include "fight_fixture.hpp"

namespace {

using fight_test::Options;
using hv::Vec3;

class MeleeEnemy : public fight_test::FightWorld {
protected:
  void step() { world.step(0.02f); }

  // Scanners that face the enemy's forward (+z) once they have made their first turn.
  static Options ahead(int scanners) {
    return Options{true, std::vector<float>(static_cast<std::size_t>(scanners), -Enemy::k_scan_step)};
  }
};

TEST_F(MeleeEnemy, BetweenFiveAndThirtyUnitsItWalksToItsClanMember) {
  for (float distance : {5.5f, 12.0f, 29.9f}) {
    SCOPED_TRACE(distance);
    auto ant = melee({-10.0f, 0.0f, -10.0f}, 5.0f);
    auto& clan = companion<Partner>({6.0f, 0.0f, -10.0f}, 100.0f);
    ant.scr->clan_member = &clan.game_object();
    hv::GameObject& rabbit = marker_rabbit(ant.object->transform().position() + Vec3(0.0f, 0.0f, distance));
    step();
    EXPECT_EQ(ant.scr->player, &rabbit);
    EXPECT_FLOAT_EQ(ant.scr->distance, distance);
    EXPECT_TRUE(ant.animator->get_bool("walk"));
    EXPECT_FALSE(ant.animator->get_bool("attack"));
    EXPECT_FALSE(ant.agent->is_stopped());
    // The clan member's destination replaced the rabbit's.
    EXPECT_NEAR(ant.agent->destination().x, 6.0f, 0.2f);
    EXPECT_NEAR(ant.agent->destination().z, -10.0f, 0.2f);
    world.destroy(*ant.object);
    world.destroy(clan.game_object());
    world.destroy(rabbit);
    step();
  }
}

TEST_F(MeleeEnemy, AChaseWalksItOverTheNavigationMeshTowardsTheClanMember) {
  auto ant = melee({-10.0f, 0.0f, -10.0f}, 5.0f);
  auto& clan = companion<Partner>({6.0f, 0.0f, -10.0f}, 100.0f);
  ant.scr->clan_member = &clan.game_object();
  marker_rabbit({-10.0f, 0.0f, 5.0f});
  for (int i = 0; i < 150; ++i) step();  // 3 s at 2 units a second
  EXPECT_NEAR(ant.object->transform().position().x, -4.0f, 1.0f);
  EXPECT_NEAR(ant.object->transform().position().z, -10.0f, 0.3f);
}

TEST_F(MeleeEnemy, WithinFiveUnitsItChasesAndEndsTheFrameAttacking) {
  for (float distance : {0.5f, 4.0f, 5.0f}) {
    SCOPED_TRACE(distance);
    auto ant = melee({0.0f, 0.0f, 0.0f}, 5.0f);
    auto& clan = companion<Partner>({8.0f, 0.0f, 0.0f}, 100.0f);
    ant.scr->clan_member = &clan.game_object();
    hv::GameObject& rabbit = marker_rabbit(ant.object->transform().position() + Vec3(0.0f, 0.0f, distance));
    step();
    EXPECT_FALSE(ant.animator->get_bool("walk"));
    EXPECT_TRUE(ant.animator->get_bool("attack"));
    EXPECT_FALSE(ant.agent->is_stopped());
    EXPECT_NEAR(ant.agent->destination().x, 8.0f, 0.2f);
    world.destroy(*ant.object);
    world.destroy(clan.game_object());
    world.destroy(rabbit);
    step();
  }
}

TEST_F(MeleeEnemy, FromThirtyUnitsOnItNeitherWalksNorAttacks) {
  auto ant = melee({-15.0f, 0.0f, -15.0f}, 5.0f);
  ant.scr->clan_member = &companion<Partner>({0.0f, 0.0f, 0.0f}, 100.0f).game_object();
  marker_rabbit(ant.object->transform().position() + Vec3(0.0f, 0.0f, 30.0f));
  const hv::Quat facing = ant.object->transform().rotation();
  step();
  EXPECT_FALSE(ant.animator->get_bool("walk"));
  EXPECT_FALSE(ant.animator->get_bool("attack"));
  EXPECT_FALSE(ant.agent->has_path());
  EXPECT_EQ(ant.object->transform().rotation(), facing);
}

TEST_F(MeleeEnemy, EveryScannerThatTouchesTheRabbitBitesIt) {
  // Two scanners facing the rabbit and one facing away: two bites in the frame.
  Options options = ahead(2);
  options.scanner_yaws.push_back(170.0f);
  auto ant = melee({0.0f, 0.0f, 0.0f}, 5.0f, options);
  auto r = rabbit({0.0f, 0.0f, 1.0f}, 100.0f, 1.0f);
  step();
  EXPECT_FLOAT_EQ(r.scr->health, 90.0f);
  EXPECT_FLOAT_EQ(r.health_bar->fill_amount(), 0.9f);
  // Each scanner made its fixed turn of the frame.
  for (hv::GameObject* s : ant.scanners)
    EXPECT_NEAR(hv::quat_angle(s->transform().local_rotation(), hv::k_identity),
                s == ant.scanners.back() ? 180.0f : 0.0f, 0.01f);
}

TEST_F(MeleeEnemy, ABiteThatLeavesTheRabbitAtATenthOpensTheFailScreen) {
  struct Case {
    float health;  // of 100, the fill the same
    bool fails;
  };
  for (const Case c : {Case{15.0f, true}, Case{16.0f, false}, Case{12.0f, true}}) {
    SCOPED_TRACE(c.health);
    log.clear();
    screens->number = 5;
    auto ant = melee({0.0f, 0.0f, 0.0f}, 5.0f, ahead(1));
    auto r = rabbit({0.0f, 0.0f, 1.0f}, c.health, c.health / 100.0f);
    with_ragdoll(*r.object);
    step();
    EXPECT_FLOAT_EQ(r.scr->health, c.health - 5.0f);
    EXPECT_EQ(screens->number, c.fails ? 3 : 5);
    EXPECT_EQ(log.contains("health 0"), c.fails);
    // The bite makes nobody fall.
    EXPECT_TRUE(r.object->active_self());
    EXPECT_EQ(ragdolls(), 0);
    world.destroy(*ant.object);
    world.destroy(*r.object);
    step();
  }
}

TEST_F(MeleeEnemy, ABiteThatLeavesTheCompanionAtATenthOpensTheFailScreenQuietly) {
  auto ant = melee({0.0f, 0.0f, 0.0f}, 5.0f, ahead(1));
  auto& clan = companion<Partner>({0.0f, 0.0f, 1.0f}, 15.0f);
  ant.scr->clan_member = &clan.game_object();
  marker_rabbit({0.0f, 0.0f, -12.0f});
  step();
  EXPECT_FLOAT_EQ(clan.Health, 10.0f);
  EXPECT_EQ(screens->number, 3);
  EXPECT_FALSE(log.contains("health 0"));
  EXPECT_TRUE(clan.game_object().active_self());
  EXPECT_EQ(ragdolls(), 0);
}

TEST_F(MeleeEnemy, DiesBelowATenthOfItsHealthButNotAtIt) {
  struct Case {
    float damage;
    bool dies;
  };
  for (const Case c : {Case{90.0f, false}, Case{93.0f, true}, Case{130.0f, true}}) {
    SCOPED_TRACE(c.damage);
    auto ant = melee({0.0f, 0.0f, 0.0f}, 5.0f);
    marker_rabbit({0.0f, 0.0f, 35.0f});
    step();
    ant.scr->Power(c.damage);
    EXPECT_FLOAT_EQ(ant.scr->health, 100.0f - c.damage);
    step();
    EXPECT_EQ(ant.object->active_self(), !c.dies);
    EXPECT_EQ(ragdolls(), c.dies ? 1 : 0);
    world.destroy(*ant.object);
    for (int i = 0; i < 600; ++i) step();  // the ragdoll goes after 10 s
  }
}

TEST_F(MeleeEnemy, MissingPiecesSkipTheirStepsWithoutACrash) {
  // No agent, no controller, no clan member, a destroyed scanner, and a "Player" and a
  // "Clan_Member" in front of the scanners that carry no behaviour to bite.
  auto ant = melee({0.0f, 0.0f, 0.0f}, 5.0f, Options{false, {-10.0f, -10.0f, 80.0f}});
  ant.scr->enemy = nullptr;
  world.destroy(*ant.scanners[1]);
  hv::GameObject& stand_in = marker_rabbit({0.0f, 0.0f, 1.0f});
  box_collider(stand_in, Vec3(0.6f)).set_center({0.0f, 0.3f, 0.0f});
  hv::GameObject& fake_clan = spawn("FakeClan", {1.0f, 0.0f, 0.2f});
  fake_clan.set_tag("Clan_Member");
  box_collider(fake_clan, Vec3(0.6f)).set_center({0.0f, 0.3f, 0.0f});
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(screens->number, 5);
  EXPECT_TRUE(ant.object->active_self());
  EXPECT_FLOAT_EQ(ant.scr->distance, 1.0f);
}

}  // namespace
