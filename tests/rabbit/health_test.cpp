// The damage rule every fighting actor shares, run on all eight classes, and the two threshold helpers.

#include <gtest/gtest.h>

#include <cmath>

#include "actors/health.hpp"
#include "companions/clan_member.hpp"
#include "companions/escort_partner.hpp"
#include "companions/partner.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/scorpion.hpp"
#include "rabbit_fixture.hpp"

namespace {

// How each class names its health members. `prepare` sets 100 of 100 the way the class gets it:
// authored, constructed, or copied from the current health at start.
template <class T>
struct Members;

template <>
struct Members<player_scr> {
  static void prepare(player_scr& a, hv::Image& bar) {
    a.health = 100.0f;
    a.maxhealth = 100.0f;
    a.healthbar = &bar;
  }
  static float current(const player_scr& a) { return a.health; }
  static void hit(player_scr& a, float damage) { a.power(damage); }
};

template <class Follower>
struct FollowerMembers {
  static void prepare(Follower& a, hv::Image& bar) {
    a.Health = 100.0f;
    a.Maxhealth = 100.0f;
    a.Phealthbar = &bar;
  }
  static float current(const Follower& a) { return a.Health; }
  static void hit(Follower& a, float damage) { a.Power(damage); }
};
template <>
struct Members<Partner> : FollowerMembers<Partner> {};
template <>
struct Members<Clan_Member> : FollowerMembers<Clan_Member> {};
template <>
struct Members<EscortPartner> : FollowerMembers<EscortPartner> {};

template <class Fighter>
struct ConstructedMembers {
  static void prepare(Fighter& a, hv::Image& bar) { a.health_bar = &bar; }  // 100 of 100 from construction
  static float current(const Fighter& a) { return a.health; }
  static void hit(Fighter& a, float damage) { a.Power(damage); }
};
template <>
struct Members<Enemy> : ConstructedMembers<Enemy> {};
template <>
struct Members<kitten> : ConstructedMembers<kitten> {};

template <class Fighter>
struct StartMaximumMembers {
  static void prepare(Fighter& a, hv::Image& bar) {
    a.health = 100.0f;  // becomes the maximum at start
    a.healthbar = &bar;
  }
  static float current(const Fighter& a) { return a.health; }
  static void hit(Fighter& a, float damage) { a.power(damage); }
};
template <>
struct Members<kitten_enemy> : StartMaximumMembers<kitten_enemy> {};
template <>
struct Members<Scorpion> : StartMaximumMembers<Scorpion> {};

template <class T>
class DamageRule : public rabbit_test::RabbitWorld {
protected:
  using M = Members<T>;

  // An actor at 100 of 100 with a full bar, started (so a maximum copied at start is in place).
  void SetUp() override {
    bar = &image("Bar", 1.0f);
    actor = &spawn("Actor").template add_component<T>();
    M::prepare(*actor, *bar);
    world.step();
  }

  float current() const { return M::current(*actor); }
  void hit(float damage) { M::hit(*actor, damage); }

  hv::Image* bar = nullptr;
  T* actor = nullptr;
};

using AllFighters =
    ::testing::Types<player_scr, Partner, Clan_Member, EscortPartner, Enemy, kitten, kitten_enemy, Scorpion>;
TYPED_TEST_SUITE(DamageRule, AllFighters);

TYPED_TEST(DamageRule, LowersHealthAndSetsTheFillToItsShare) {
  this->hit(30.0f);
  EXPECT_FLOAT_EQ(this->current(), 70.0f);
  EXPECT_FLOAT_EQ(this->bar->fill_amount(), 0.7f);
}

TYPED_TEST(DamageRule, ClampsTheFillButNotTheFloat) {
  this->hit(30.0f);
  this->hit(80.0f);
  EXPECT_FLOAT_EQ(this->current(), -10.0f);
  EXPECT_EQ(this->bar->fill_amount(), 0.0f);
  this->hit(5.0f);  // the empty bar still agrees with the negative float: no re-sync
  EXPECT_FLOAT_EQ(this->current(), -15.0f);
}

TYPED_TEST(DamageRule, NegativeDamageHealsPastTheFullBar) {
  this->hit(-5.0f);
  EXPECT_FLOAT_EQ(this->current(), 105.0f);
  EXPECT_EQ(this->bar->fill_amount(), 1.0f);
  this->hit(10.0f);  // a full bar agrees with 105 of 100, so the heal is kept
  EXPECT_FLOAT_EQ(this->current(), 95.0f);
  EXPECT_FLOAT_EQ(this->bar->fill_amount(), 0.95f);
}

TYPED_TEST(DamageRule, StartsFromTheFillTheLevelScriptWrote) {
  this->bar->set_fill_amount(0.15f);  // level 0's starting fill
  this->hit(1.0f);
  EXPECT_FLOAT_EQ(this->bar->fill_amount(), 0.14f);
  EXPECT_FLOAT_EQ(this->current(), 14.0f);
}

TYPED_TEST(DamageRule, KeepsWhatEatingAddedToTheFill) {
  this->hit(50.0f);
  this->bar->set_fill_amount(this->bar->fill_amount() + 0.25f);
  this->hit(1.0f);
  EXPECT_FLOAT_EQ(this->bar->fill_amount(), 0.74f);
  EXPECT_FLOAT_EQ(this->current(), 74.0f);
}

TYPED_TEST(DamageRule, AfterItsBarIsDestroyedOnlyTheFloatChanges) {
  this->world.destroy(this->bar->game_object());
  this->bar = nullptr;
  this->world.step();
  this->hit(30.0f);
  EXPECT_FLOAT_EQ(this->current(), 70.0f);
}

struct ThresholdCase {
  float fill;
  double limit;
  bool single, dbl;
};

TEST(FillThresholds, SingleAndDoublePrecisionDisagreeAtTheConstantItself) {
  const ThresholdCase cases[] = {
      {0.1f, 0.1, true, false},   // the float nearest 0.1 lies just above the double 0.1
      {0.07f, 0.07, true, false},
      {0.05f, 0.05, true, false},
      {0.15f, 0.15, true, false},
      {0.2f, 0.2, true, false},
      {0.12f, 0.12, true, true},  // this float lies just below its double
      {std::nextafter(0.1f, 0.0f), 0.1, true, true},
      {std::nextafter(0.1f, 1.0f), 0.1, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(health::at_or_below_single(c.fill, static_cast<float>(c.limit)), c.single) << c.fill;
    EXPECT_EQ(health::at_or_below_double(c.fill, c.limit), c.dbl) << c.fill;
  }
}

TEST(HealthRule, ANonPositiveMaximumChangesNothing) {
  hv::set_log_to_stderr(false);
  hv::World world;
  hv::GameObject& actor = world.create_object("Actor");
  auto& bar = world.create_object("Bar").add_component<hv::Image>();
  bar.set_fill_amount(0.5f);
  float current = 50.0f;
  health::apply_damage(current, 0.0f, &bar, 10.0f, actor);
  EXPECT_EQ(current, 50.0f);
  EXPECT_EQ(bar.fill_amount(), 0.5f);
  hv::set_log_to_stderr(true);
}

}  // namespace
