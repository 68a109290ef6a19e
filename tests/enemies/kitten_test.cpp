// The kitten: one point per touching scanner ray and frame, the victim's fall and the fail screen at
// a tenth, the short chase band and its own death.

#include <gtest/gtest.h>

#include "fight_fixture.hpp"

namespace {

using fight_test::Options;
using hv::Vec3;

class Kitten : public fight_test::FightWorld {
protected:
  void step() { world.step(0.02f); }

  static Options ahead(int scanners) {
    return Options{true, std::vector<float>(static_cast<std::size_t>(scanners), -kitten::k_scan_step)};
  }
};

TEST_F(Kitten, ChasesOnlyBetweenOneAndTwoUnitsAndAttacksWithinOne) {
  struct Case {
    float distance;
    bool walks, attacks;
  };
  for (const Case c : {Case{0.5f, false, true}, Case{1.0f, false, true}, Case{1.5f, true, false},
                       Case{2.0f, false, false}, Case{2.5f, false, false}}) {
    SCOPED_TRACE(c.distance);
    auto cat_ = cat({0.0f, 0.0f, 0.0f});
    // Measured from where the agent placed it on the mesh, so the distance is exact.
    hv::GameObject& rabbit = marker_rabbit(cat_.object->transform().position() + Vec3(0.0f, 0.0f, c.distance));
    step();
    EXPECT_FLOAT_EQ(cat_.scr->distance, c.distance);
    EXPECT_EQ(cat_.animator->get_bool("walk"), c.walks);
    EXPECT_EQ(cat_.animator->get_bool("attack"), c.attacks);
    EXPECT_EQ(cat_.agent->has_path(), c.walks);
    if (c.walks) {
      EXPECT_NEAR(cat_.agent->destination().z, c.distance, 0.2f);
    }
    world.destroy(*cat_.object);
    world.destroy(rabbit);
    step();
  }
}

TEST_F(Kitten, EveryTouchingScannerScratchesOnePointAFrame) {
  auto cat_ = cat({0.0f, 0.0f, 0.0f}, ahead(2));
  auto r = rabbit({0.0f, 0.0f, 2.5f}, 100.0f, 1.0f);
  step();
  EXPECT_FLOAT_EQ(r.scr->health, 98.0f);
  // Each bite switches to the attack, and the companion test of the same ray switches it back off.
  EXPECT_FALSE(cat_.animator->get_bool("attack"));
}

TEST_F(Kitten, AHitOnSomethingUntaggedOnlySwitchesTheAttackOff) {
  auto cat_ = cat({0.0f, 0.0f, 0.0f}, ahead(1));
  hv::GameObject& rock = spawn("Rock", {0.0f, 0.0f, 2.0f});
  auto& box = box_collider(rock, {2.0f, 0.6f, 0.6f});
  box.set_center({0.0f, 0.3f, 0.0f});
  marker_rabbit({0.0f, 0.0f, -10.0f});
  step();
  cat_.animator->set_bool("attack", true);
  step();
  EXPECT_FALSE(cat_.animator->get_bool("attack"));
  EXPECT_EQ(screens->number, 5);
  EXPECT_TRUE(rock.active_self());
}

TEST_F(Kitten, AScratchToATenthFellsTheVictimAndOpensTheFailScreen) {
  struct Case {
    bool companion;
    float health;  // of 100, the fill the same
    bool falls;
  };
  for (const Case c : {Case{false, 11.0f, true}, Case{false, 12.0f, false}, Case{true, 11.0f, true},
                       Case{true, 12.0f, false}}) {
    SCOPED_TRACE(testing::Message() << (c.companion ? "companion " : "rabbit ") << c.health);
    screens->number = 5;
    auto cat_ = cat({0.0f, 0.0f, 0.0f}, ahead(1));
    hv::GameObject* victim = nullptr;
    hv::GameObject* far_rabbit = nullptr;
    if (c.companion) {
      victim = &companion<Partner>({0.0f, 0.0f, 2.0f}, c.health).game_object();
      far_rabbit = &marker_rabbit({0.0f, 0.0f, -12.0f});
    } else {
      victim = rabbit({0.0f, 0.0f, 2.0f}, c.health, c.health / 100.0f).object;
      with_ragdoll(*victim);
    }
    step();
    EXPECT_EQ(victim->active_self(), !c.falls);
    EXPECT_EQ(ragdolls(), c.falls ? 1 : 0);
    EXPECT_EQ(screens->number, c.falls ? 3 : 5);
    world.destroy(*cat_.object);
    world.destroy(*victim);
    if (far_rabbit != nullptr) world.destroy(*far_rabbit);
    for (int i = 0; i < 600; ++i) step();  // the ragdoll goes after 10 s
  }
}

TEST_F(Kitten, DiesBelowATenthOfItsHealthButNotAtIt) {
  for (const auto& [damage, dies] : {std::pair{90.0f, false}, std::pair{91.0f, true}}) {
    SCOPED_TRACE(damage);
    auto cat_ = cat({0.0f, 0.0f, 0.0f});
    marker_rabbit({0.0f, 0.0f, 10.0f});
    step();
    cat_.scr->Power(damage);
    step();
    EXPECT_EQ(cat_.object->active_self(), !dies);
    world.destroy(*cat_.object);
    for (int i = 0; i < 600; ++i) step();
  }
}

}  // namespace
