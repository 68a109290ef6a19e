// The rabbit's controller on real physics: reach rays, carrying, eating, the bite, the shelter
// report, follow and stay, and what happens when a target is missing or gone.

#include <gtest/gtest.h>

#include <cmath>

#include "companions/partner.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten_enemy.hpp"
#include "levelflow/levels_rabit.hpp"
#include "rabbit_fixture.hpp"
#include "savekeys/keys.hpp"

namespace {

using hv::Vec3;

// On the ground in front of the reach ray (within 1) and the bite rays (within 3), its trigger clear
// of the rabbit.
constexpr Vec3 k_ahead{0.0f, 0.15f, 0.9f};

// Held at the mouth: the solid box (0.3 x scale) just clear of the capsule's front, the trigger
// (radius 0.5 x scale) overlapping it.
Vec3 touching(float scale) { return {0.0f, 0.25f, 0.35f + 0.15f * scale}; }

class RabbitController : public rabbit_test::RabbitWorld {
protected:
  // Built as a scene load builds it, with a ragdoll template for whatever the bite kills.
  void SetUp() override {
    world.begin_staging();
    ground();
    hv::GameObject& t = spawn("Ragdoll");
    t.set_layer(hv::k_ignore_raycast_layer);  // a fresh body must not shield what stands behind it
    box_collider(t, hv::Vec3(0.5f));
    t.add_component<hv::Rigidbody>();
    world.make_template(t);
    r = rabbit({0.0f, 0.02f, 0.0f}, 50.0f, 0.5f);
    world.commit_staging(1, "test");
    fixed_steps(5);  // started, settled on the ground
  }

  int lines(std::string_view message) const {
    int n = 0;
    for (const auto& line : log.lines()) n += line.message == message ? 1 : 0;
    return n;
  }

  DamageManager& with_ragdoll(hv::GameObject& o) {
    auto& d = o.add_component<DamageManager>();
    d.deadbody.emplace_back(world.find_template("Ragdoll"));
    return d;
  }

  // Eats `item` with the eat control held; returns how many physics steps showed it shrunk.
  int eat_until_gone(hv::GameObject& item, int max_steps = 600) {
    hv::Ref<hv::GameObject> ref = &item;
    const float start = item.transform().local_scale().x;
    r.scr->Eat_on();
    int shrunk_steps = 0;
    for (int i = 0; i < max_steps && !ref.is_null(); ++i) {
      fixed_steps(1);
      if (!ref.is_null() && ref->transform().local_scale().x < start) ++shrunk_steps;
    }
    EXPECT_TRUE(ref.is_null()) << "still not eaten after " << max_steps << " steps";
    return shrunk_steps;
  }

  rabbit_test::Rabbit r;
};

TEST_F(RabbitController, StartsWithFoodOnAndTheEatAndDropControlsHidden) {
  EXPECT_TRUE(r.scr->food);
  EXPECT_FALSE(r.eating_sound->enabled());
  EXPECT_FALSE(r.eat_btn->active_self());
  EXPECT_FALSE(r.drop_btn->active_self());
}

TEST_F(RabbitController, PickTogglePicksWhatTheReachRayTouchesIntoTheMouth) {
  hv::GameObject& carrot = food("carrot", k_ahead);
  fixed_steps(2);
  EXPECT_TRUE(r.pick_btn->active_self());
  EXPECT_TRUE(r.scr->object_picked.is_null());

  r.scr->Pickup_btn();
  world.step();
  ASSERT_EQ(r.scr->object_picked.get(), &carrot);
  EXPECT_EQ(carrot.transform().parent(), &r.slot->transform());
  EXPECT_EQ(carrot.transform().local_position(), hv::k_zero3);
  EXPECT_FALSE(carrot.get_component<hv::BoxCollider>()->enabled());
  EXPECT_TRUE(carrot.get_component<hv::SphereCollider>()->enabled());
  auto* body = carrot.get_component<hv::Rigidbody>();
  EXPECT_TRUE(body->is_kinematic);
  EXPECT_FALSE(body->use_gravity);
  EXPECT_TRUE(log.contains("RayCast Hit"));
  EXPECT_EQ(audio_backend.play_count("pick"), 1u);

  // Carried: the mouth is full, so a banana in reach is not picked as well.
  hv::GameObject& banana = food("banana", k_ahead);
  fixed_steps(10);
  EXPECT_EQ(r.scr->object_picked.get(), &carrot);
  EXPECT_EQ(banana.transform().parent(), nullptr);
  EXPECT_EQ(audio_backend.play_count("pick"), 1u);
}

TEST_F(RabbitController, DropsTheItemAtTheFirstMissAfterTheToggleGoesOff) {
  hv::GameObject& carrot = food("carrot", k_ahead);
  r.scr->Pickup_btn();
  fixed_steps(2);
  ASSERT_EQ(r.scr->object_picked.get(), &carrot);
  fixed_steps(10);  // rays miss while the toggle is on: it stays in the mouth
  EXPECT_EQ(r.scr->object_picked.get(), &carrot);
  EXPECT_TRUE(r.drop_btn->active_self());  // the carried carrot's trigger step shows it

  r.scr->Pickup_btn();
  EXPECT_FALSE(r.drop_btn->active_self());
  world.step();
  EXPECT_TRUE(r.scr->object_picked.is_null());
  EXPECT_EQ(carrot.transform().parent(), nullptr);
  EXPECT_TRUE(carrot.get_component<hv::BoxCollider>()->enabled());
  auto* body = carrot.get_component<hv::Rigidbody>();
  EXPECT_FALSE(body->is_kinematic);
  EXPECT_TRUE(body->use_gravity);
  EXPECT_EQ(audio_backend.play_count("drop"), 1u);

  const float height = carrot.transform().position().y;
  fixed_steps(20);
  EXPECT_LT(carrot.transform().position().y, height);  // it falls where it was let go
}

TEST_F(RabbitController, AReachRayOnSomethingWithoutARigidBodyPicksNothing) {
  hv::GameObject& rock = spawn("Rock", k_ahead);
  box_collider(rock, Vec3(0.5f));
  r.scr->Pickup_btn();
  fixed_steps(5);
  EXPECT_TRUE(r.scr->object_picked.is_null());
  EXPECT_EQ(rock.transform().parent(), nullptr);
  EXPECT_FALSE(log.contains("RayCast Hit"));
  EXPECT_EQ(audio_backend.play_count("pick"), 0u);
}

struct FoodRuleCase {
  int level;
  float fill;
  bool handles_food;
};

TEST_F(RabbitController, InLevelZeroFoodIsHandledOnlyWhileTheFillIsAtMostNineTenths) {
  const FoodRuleCase cases[] = {
      {0, 0.9f, true},
      {0, std::nextafter(0.9f, 1.0f), false},
      {0, 0.2f, true},
      {4, 1.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", fill " << c.fill);
    world.store().set_int("level", c.level);
    r.health_bar->set_fill_amount(c.fill);
    r.pick_btn->set_active(true);
    // In reach and touching: picked and eaten at once when food is handled.
    hv::GameObject& banana = food("banana", touching(1.5f), 1.5f, true);
    r.scr->Pickup_btn();
    r.scr->Eat_on();
    fixed_steps(3);
    EXPECT_EQ(r.scr->food, c.handles_food);
    EXPECT_EQ(r.scr->object_picked.get() == &banana, c.handles_food);
    EXPECT_EQ(banana.transform().local_scale().x < 1.5f, c.handles_food);
    // With rays cast, the ray from inside the banana now in the mouth misses and hides the control;
    // with none cast, it keeps the visibility it had.
    EXPECT_EQ(r.pick_btn->active_self(), !c.handles_food);

    // Clear the stage for the next case.
    if (hv::GameObject* held = r.scr->object_picked.get()) r.scr->pickobj_(held);
    r.scr->Pickup = false;
    r.scr->Eat_off();
    world.destroy(banana);
    world.step();
  }
}

TEST_F(RabbitController, ABananaAlreadySmallIsFinishedInItsFirstEatingStep) {
  hv::GameObject& banana = food("banana", touching(1.0f), 1.0f, true);
  fixed_steps(2);
  EXPECT_EQ(eat_until_gone(banana), 0);
  EXPECT_FLOAT_EQ(r.health_bar->fill_amount(), 0.62f);
  EXPECT_FALSE(r.scr->eat_);
  EXPECT_FALSE(r.scr->Pickup);
  EXPECT_FALSE(r.eat_btn->active_self());
  EXPECT_FALSE(r.pick_btn->active_self());
  EXPECT_FALSE(r.animator->get_bool("eat"));
  EXPECT_TRUE(log.contains("eating"));
}

TEST_F(RabbitController, ALargerBananaShrinksUntilItWasAtMostOneBeforeTheStep) {
  hv::GameObject& banana = food("banana", touching(1.05f), 1.05f, true);
  hv::Ref<hv::GameObject> ref = &banana;
  r.scr->Eat_on();
  float last_seen = 1.05f;
  for (int i = 0; i < 100 && !ref.is_null(); ++i) {
    last_seen = ref->transform().local_scale().x;
    fixed_steps(1);
  }
  ASSERT_TRUE(ref.is_null());
  EXPECT_LE(last_seen, 1.0f);
  EXPECT_GT(last_seen, 0.98f);  // finished at the first step that found it at 1 or below
}

TEST_F(RabbitController, ACarrotAtTheFloatNearestATenthTimesTwoNeedsOneMoreStep) {
  // 0.2 in single precision lies above the double 0.2: the first eating step only shrinks it.
  hv::GameObject& carrot = food("carrot", touching(0.2f), 0.2f, true);
  fixed_steps(2);
  EXPECT_EQ(eat_until_gone(carrot), 1);
  EXPECT_FLOAT_EQ(r.health_bar->fill_amount(), 0.75f);
  EXPECT_TRUE(r.eating_sound->enabled());  // on while the carrot was eaten
  EXPECT_FALSE(r.drop_btn->active_self());
  EXPECT_FALSE(r.scr->eat_);
}

TEST_F(RabbitController, WhatWasEatenIsKeptByTheNextHit) {
  const float before = r.health_bar->fill_amount();
  hv::GameObject& carrot = food("carrot", touching(0.3f), 0.3f, true);
  eat_until_gone(carrot);
  EXPECT_FLOAT_EQ(r.health_bar->fill_amount(), before + 0.25f);
  r.scr->power(1.0f);
  EXPECT_FLOAT_EQ(r.health_bar->fill_amount(), before + 0.25f - 1.0f / r.scr->maxhealth);

  hv::GameObject& banana = food("banana", touching(0.5f), 0.5f, true);
  eat_until_gone(banana);
  EXPECT_FLOAT_EQ(r.health_bar->fill_amount(), before + 0.25f - 0.01f + 0.12f);
  r.scr->power(1.0f);
  EXPECT_FLOAT_EQ(r.health_bar->fill_amount(), before + 0.25f - 0.02f + 0.12f);
}

TEST_F(RabbitController, StoppingEatingLeavesTheFoodAndSilencesTheChewing) {
  hv::GameObject& carrot = food("carrot", touching(0.9f), 0.9f, true);
  r.scr->Eat_on();
  fixed_steps(5);
  EXPECT_TRUE(r.eating_sound->enabled());
  const Vec3 scale = carrot.transform().local_scale();
  r.scr->Eat_off();
  EXPECT_FALSE(r.eating_sound->enabled());
  fixed_steps(5);
  EXPECT_EQ(carrot.transform().local_scale(), scale);
  EXPECT_FALSE(r.animator->get_bool("eat"));
}

TEST_F(RabbitController, TwoAttackRaysOnOneSnakeDealSix) {
  auto& snake = fighter<kitten_enemy>("Snake", {0.0f, 0.25f, 1.5f});
  snake.health = 100.0f;
  snake.healthbar = &image("SnakeBar", 1.0f);
  world.step();
  log.clear();

  r.scr->Attack();
  EXPECT_FLOAT_EQ(snake.health, 94.0f);
  EXPECT_FLOAT_EQ(snake.healthbar->fill_amount(), 0.94f);
  EXPECT_EQ(audio_backend.play_count("bite"), 2u);
  EXPECT_EQ(lines("snakew"), 4);  // both casts of both rays touch it; only the snake's counts
  EXPECT_TRUE(r.animator->get_bool("Attack"));
  r.scr->Attackoff();
  EXPECT_FALSE(r.animator->get_bool("Attack"));
}

struct KillCase {
  float health_before;
  bool dies;
};

TEST_F(RabbitController, ABittenEnemyDiesBelowATenthInDoublePrecision) {
  r.scr->Rays = {r.bite_left};  // one ray: 3 damage per bite
  const KillCase cases[] = {{13.0f, false}, {12.0f, true}};  // 10 of 100 is the float 0.1: above the double
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.health_before);
    auto& ant = fighter<Enemy>("enemy", {0.0f, 0.25f, 1.5f});
    ant.health = c.health_before;
    ant.health_bar = &image("AntBar", c.health_before / 100.0f);
    with_ragdoll(ant.game_object());
    auto& viper = fighter<kitten_enemy>("Snake", {0.0f, 0.25f, 2.5f});  // behind the ant
    viper.health = 100.0f;
    world.step();

    r.scr->Attack();
    EXPECT_FLOAT_EQ(ant.health, c.health_before - 3.0f);
    EXPECT_EQ(!ant.game_object().active_self(), c.dies);
    EXPECT_EQ(r.animator->get_bool("Attack"), !c.dies);
    // The snake's cast comes second: it reaches the snake only once the ant is gone.
    EXPECT_FLOAT_EQ(viper.health, c.dies ? 97.0f : 100.0f);

    world.destroy(ant.game_object());
    world.destroy(viper.game_object());
    world.step();
  }
}

TEST_F(RabbitController, TaggedObjectsWithoutTheirBehaviourAndGoneTargetsAreSkipped) {
  hv::GameObject& fake_enemy = spawn("Stump", {-0.05f, 0.25f, 1.5f});
  fake_enemy.set_tag("enemy");
  box_collider(fake_enemy, Vec3(0.05f, 1.0f, 0.4f));
  hv::GameObject& fake_snake = spawn("Rope", {0.05f, 0.25f, 1.5f});
  fake_snake.set_tag("Snake");
  box_collider(fake_snake, Vec3(0.05f, 1.0f, 0.4f));
  world.step();
  r.scr->Attack();
  EXPECT_EQ(audio_backend.play_count("bite"), 0u);

  // A bite ray, the carried item and the health bar destroyed under the rabbit.
  hv::GameObject& carrot = food("carrot", k_ahead);
  r.scr->Pickup_btn();
  world.step();
  ASSERT_EQ(r.scr->object_picked.get(), &carrot);
  world.destroy(carrot);
  world.destroy(*r.bite_left);
  world.destroy(r.health_bar->game_object());
  world.step();
  r.scr->Attack();
  r.scr->power(5.0f);
  world.step();
  EXPECT_TRUE(r.scr->object_picked.is_null());
  EXPECT_FALSE(r.drop_btn->active_self());
  EXPECT_FLOAT_EQ(r.scr->health, 45.0f);
}

struct ShelterCase {
  int counter_before;
  int counter_after;
};

TEST_F(RabbitController, TheShelterReportMovesTheCounterOnlyFromZeroAndRetagsTheShelter) {
  // A level outside the story keeps the script's own tracker idle: only the shelter moves the counter.
  keys::write(world.store(), keys::level, 10);
  auto& levels = spawn("LevelScript").add_component<Levels_Rabit>();
  const ShelterCase cases[] = {{0, 1}, {3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.counter_before);
    levels.Level_Counter = c.counter_before;
    hv::GameObject& shelter = spawn("Shelter", {0.0f, 0.5f, 0.0f});
    shelter.set_tag("Shelter_cube");
    box_collider(shelter, Vec3(2.0f), true);
    fixed_steps(3);
    EXPECT_EQ(levels.Level_Counter, c.counter_after);
    EXPECT_TRUE(shelter.compare_tag("Untagged"));
    levels.Level_Counter = 0;  // later overlaps with the retagged trigger report nothing
    fixed_steps(3);
    EXPECT_EQ(levels.Level_Counter, 0);
    world.destroy(shelter);
    world.step();
  }
}

TEST_F(RabbitController, TheShelterIsRetaggedEvenWithoutALevelScript) {
  hv::GameObject& shelter = spawn("Shelter", {0.0f, 0.5f, 0.0f});
  shelter.set_tag("Shelter_cube");
  box_collider(shelter, Vec3(2.0f), true);
  fixed_steps(3);
  EXPECT_TRUE(shelter.compare_tag("Untagged"));
}

TEST_F(RabbitController, FollowAndStayReachTheScenesPartner) {
  hv::GameObject& particle = spawn("PartnerParticle");
  r.scr->partner_particle = &particle;
  r.scr->follow();
  r.scr->unfollow();
  EXPECT_TRUE(particle.active_self());  // no Partner in the scene: nothing at all

  auto& partner = spawn("Partner").add_component<Partner>();
  r.scr->follow();
  EXPECT_TRUE(partner.IsWith_Player);
  EXPECT_FALSE(particle.active_self());
  r.scr->unfollow();
  EXPECT_FALSE(partner.IsWith_Player);
}

}  // namespace

namespace {

// The feedback a player sees and hears: the bite's flash and its hit or miss sound, the health bar
// blinking on damage, the eating ring, and the follow sign over the companion.
class RabbitFeedback : public RabbitController {};

hv::Material& material(hv::World& world, const std::string& name, hv::Vec4 color) {
  auto m = std::make_unique<hv::Material>();
  m->set_name(name);
  m->color = color;
  return static_cast<hv::Material&>(world.add_asset(std::move(m)));
}

TEST_F(RabbitFeedback, ABiteThatLandsFlashesTheVictimBrieflyAndOneThatMissesSoundsAMiss) {
  hv::Material& fur = material(world, "SnakeScales", {0.3f, 0.5f, 0.1f, 1.0f});
  hv::Material& flash = material(world, "Flash", {1.0f, 0.3f, 0.3f, 1.0f});
  r.scr->hit_flash = &flash;
  auto& snake = fighter<kitten_enemy>("Snake", {0.0f, 0.25f, 1.5f});
  snake.health = 100.0f;
  snake.healthbar = &image("SnakeBar", 1.0f);
  auto& body = snake.game_object().add_component<hv::MeshRenderer>();
  body.set_material(&fur);
  auto& head = spawn("Head", {0.0f, 0.5f, 1.7f}, &snake.game_object()).add_component<hv::MeshRenderer>();
  head.set_material(&fur);
  world.step();

  r.scr->Attack();
  EXPECT_EQ(audio_backend.play_count("bite"), 2u);
  EXPECT_EQ(audio_backend.play_count("miss"), 0u);
  EXPECT_EQ(body.material(), &flash);
  EXPECT_EQ(head.material(), &flash);
  r.scr->Attackoff();
  for (int i = 0; i < 12; ++i) world.step(0.02f);  // 0.24 s
  EXPECT_EQ(body.material(), &fur);
  EXPECT_EQ(head.material(), &fur);

  snake.game_object().set_active(false);
  world.step();
  r.scr->Attack();
  EXPECT_EQ(audio_backend.play_count("miss"), 1u);
  EXPECT_EQ(audio_backend.play_count("bite"), 2u);
}

TEST_F(RabbitFeedback, DamageBlinksTheHealthBarAndLeavesItInItsOwnColour) {
  const hv::Vec4 own = r.health_bar->color;
  r.scr->hurt_color = {1.0f, 1.0f, 1.0f, 1.0f};
  world.step(0.02f);
  r.scr->power(5.0f);
  bool blinked = false;
  for (int i = 0; i < 30; ++i) {
    world.step(0.02f);
    blinked = blinked || r.health_bar->color == r.scr->hurt_color;
  }
  EXPECT_TRUE(blinked);
  EXPECT_EQ(r.health_bar->color, own);
}

TEST_F(RabbitFeedback, TheEatingRingFillsAsTheCarrotShrinksAndHidesWhenEatingStops) {
  hv::Image& ring = image("Ring", 0.0f);
  r.scr->eat_ring = &ring;
  hv::GameObject& carrot = food("carrot", touching(1.5f), 1.5f, true);
  fixed_steps(2);  // the overlap has begun
  EXPECT_FALSE(ring.game_object().active_self());
  r.scr->Eat_on();
  float last = 0.0f;
  for (int i = 0; i < 60; ++i) {
    fixed_steps(1);
    ASSERT_TRUE(ring.game_object().active_self()) << "step " << i;
    EXPECT_GE(ring.fill_amount(), last);
    last = ring.fill_amount();
  }
  // The share of the way from 1.5 down to the carrot's finishing 0.2 that the shrink has covered.
  EXPECT_NEAR(last, (1.5f - carrot.transform().local_scale().x) / (1.5f - 0.2f), 0.02f);
  EXPECT_GT(last, 0.1f);
  r.scr->Eat_off();
  fixed_steps(1);
  EXPECT_FALSE(ring.game_object().active_self());
  // Eating again goes on from where it stopped.
  r.scr->Eat_on();
  fixed_steps(1);
  EXPECT_GE(ring.fill_amount(), last);
}

TEST_F(RabbitFeedback, AfterFollowOrStayASignOverTheCompanionSaysWhich) {
  hv::GameObject& sign = spawn("FollowSign");
  auto& label = spawn("Label", hv::k_zero3, &sign).add_component<hv::Text>();
  r.scr->follow_sign = &sign;
  r.scr->follow_label = &label;
  hv::GameObject& companion = spawn("Companion", {2.0f, 0.0f, 3.0f});
  auto& partner = companion.add_component<Partner>();
  world.step();
  EXPECT_FALSE(sign.active_self()) << "shown before the companion was told anything";

  r.scr->follow();
  world.step();
  EXPECT_TRUE(sign.active_self());
  EXPECT_EQ(label.text(), "Following");
  EXPECT_NEAR(sign.transform().position().y, companion.transform().position().y + player_scr::k_sign_height, 1e-4f);
  EXPECT_NEAR(sign.transform().position().x, 2.0f, 1e-4f);
  r.scr->unfollow();
  world.step();
  EXPECT_EQ(label.text(), "Staying");
  EXPECT_FALSE(partner.IsWith_Player);
  companion.set_active(false);
  world.step();
  EXPECT_FALSE(sign.active_self());
}

}  // namespace
