// The enemies' members other code relies on: the melee enemy's turn-to-attack step, the maximum the
// snake and the scorpion take at start, and scenes refused for a maximum the damage rule cannot use.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "enemies/enemy.hpp"
#include "enemies/kitten.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/register.hpp"
#include "enemies/scorpion.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/anim/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/ui/register.hpp"
#include "support/process.hpp"

namespace {

class EnemyMembers : public ::testing::Test {
protected:
  EnemyMembers() {
    hv::register_anim_types();
    hv::register_ui_types();
    register_enemies_types();
    hv::set_log_to_stderr(false);
  }
  ~EnemyMembers() override { hv::set_log_to_stderr(true); }

  hv::AnimatorController& controller() {
    auto made = std::make_unique<hv::AnimatorController>();
    std::string error;
    const hv::Json file = {
        {"format", 1},
        {"name", "Ant"},
        {"parameters", {{{"name", "walk"}, {"type", "bool"}, {"default", true}}, {{"name", "attack"}, {"type", "bool"}}}},
        {"layers", {{{"name", "Base"}, {"states", {{{"name", "Idle"}}}}}}}};
    EXPECT_TRUE((error = hv::AnimatorController::from_json(file, *made).text()).empty()) << error;
    return static_cast<hv::AnimatorController&>(world.add_asset(std::move(made)));
  }

  // An ant facing along +x, its animated model a child at its own position.
  Enemy& ant() {
    hv::GameObject& o = world.create_object("Ant");
    o.transform().set_rotation(hv::look_rotation(hv::k_right));
    hv::GameObject& model = world.create_object("Model", &o.transform());
    auto& animator = model.add_component<hv::Animator>();
    animator.controller = &controller();
    auto& e = o.add_component<Enemy>();
    e.enemy = &animator;
    return e;
  }

  hv::GameObject& at(std::string_view name, hv::Vec3 position) {
    hv::GameObject& o = world.create_object(name);
    o.transform().set_position(position);
    return o;
  }

  // The player's rabbit, which the enemy finds by tag at start; far enough that it does not chase.
  hv::GameObject& rabbit_at(hv::Vec3 position) {
    hv::GameObject& o = at("Rabbit", position);
    o.set_tag("Player");
    return o;
  }

  hv::World world;
};

TEST_F(EnemyMembers, AttackEnemyTurnsTowardsItsTargetsAndSwitchesToTheAttackAnimation) {
  Enemy& e = ant();
  rabbit_at({0.0f, 0.0f, 40.0f});  // 90 degrees to the left
  world.step(0.02f);
  e.attack_enemy();
  // One step of 3 x 0.02 of the way: 5.4 degrees of the 90.
  EXPECT_NEAR(hv::angle_between(e.transform().forward(), hv::k_right), 5.4f, 0.05f);
  EXPECT_GT(e.transform().forward().z, 0.0f);
  EXPECT_TRUE(e.enemy->get_bool("attack"));
  EXPECT_FALSE(e.enemy->get_bool("walk"));

  e.clan_member = &at("Clan", {10.0f, 0.0f, 0.0f});  // straight ahead: the second turn leans back
  const float before = hv::angle_between(e.transform().forward(), hv::k_right);
  e.attack_enemy();
  EXPECT_LT(hv::angle_between(e.transform().forward(), hv::k_right), before + 5.4f);
}

TEST_F(EnemyMembers, AttackEnemyFacingItsTargetStaysPutAndIgnoresMissingTargets) {
  Enemy& e = ant();
  rabbit_at({40.0f, 0.0f, 0.0f});
  world.step(0.02f);
  for (int i = 0; i < 20; ++i) e.attack_enemy();
  // Its own model stands where it stands: no pull towards world forward.
  EXPECT_LT(hv::angle_between(e.transform().forward(), hv::k_right), 0.01f);

  Enemy& lone = world.create_object("Lone").add_component<Enemy>();
  const hv::Quat facing = lone.transform().rotation();
  lone.attack_enemy();
  EXPECT_EQ(lone.transform().rotation(), facing);
}

TEST_F(EnemyMembers, TheSnakeAndTheScorpionTakeTheirMaximumFromTheirHealthAtStart) {
  auto& snake = world.create_object("Snake").add_component<kitten_enemy>();
  snake.health = 40.0f;
  auto& scorpion = world.create_object("Scorpion").add_component<Scorpion>();
  scorpion.health = 40.0f;
  auto& bar = world.create_object("Bar").add_component<hv::Image>();
  snake.healthbar = &bar;
  scorpion.healthbar = &bar;
  world.step();
  EXPECT_EQ(snake.maxhealth, 40.0f);
  snake.power(10.0f);
  EXPECT_FLOAT_EQ(bar.fill_amount(), 0.75f);
  bar.set_fill_amount(1.0f);
  scorpion.power(10.0f);
  EXPECT_FLOAT_EQ(bar.fill_amount(), 0.75f);  // 30 of 40: the bar's full 1 was 40 points
}

TEST_F(EnemyMembers, ScenesWithAMaximumTheDamageRuleCannotUseAreRefused) {
  test_support::TempDir dir;
  std::ofstream(dir / "build.json") << R"({"format": 1, "scenes": ["fight.json"]})";
  std::ofstream(dir / "fight.json") << R"({"format": 1, "name": "fight", "objects": [
    {"name": "Ant", "components": [{"class": "Enemy", "fields": {"max_health": 0}}]},
    {"name": "Kitten", "components": [{"class": "kitten", "fields": {"max_health": -3}}]},
    {"name": "Snake", "components": [{"class": "kitten_enemy"}]},
    {"name": "Scorpion", "components": [{"class": "Scorpion", "fields": {"health": 0}}]},
    {"name": "Spider", "components": [{"class": "Enemy"}]}]})";
  world.set_scene_source(std::make_unique<hv::SceneLoader>(dir.path()));
  std::string error;
  ASSERT_FALSE((error = world.load_scene_now(0).text()).empty());
  // One line per refused component, naming it; the spider keeps its constructed 100.
  for (const char* line : {"/objects/0/components/0: max_health must be positive",
                           "/objects/1/components/0: max_health must be positive",
                           "/objects/2/components/0: health must be positive",
                           "/objects/3/components/0: health must be positive"})
    EXPECT_NE(error.find(line), std::string::npos) << line << " in\n" << error;
  EXPECT_EQ(error.find("/objects/4/"), std::string::npos) << error;
}

}  // namespace
