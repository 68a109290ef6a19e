// What the actors share across their folders: finding a fighter by its kind, each foe class's own
// beaten rule, and the level requests the level flow answers for the scene.

#include <gtest/gtest.h>

#include <string_view>

#include "actors/beaten.hpp"
#include "actors/fight.hpp"
#include "actors/fighter.hpp"
#include "actors/level_requests.hpp"
#include "companions/clan_member.hpp"
#include "companions/partner.hpp"
#include "companions/register.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/register.hpp"
#include "enemies/scorpion.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/register.hpp"
#include "levelflow/levels_rabit.hpp"
#include "levelflow/play_code.hpp"
#include "levelflow/register.hpp"

namespace {

constexpr int k_fail = 3;

class Actors : public ::testing::Test {
protected:
  Actors() {
    hv::register_ui_types();
    register_levelflow_types();
    register_companions_types();
    register_enemies_types();
    hv::set_log_to_stderr(false);
  }
  ~Actors() override { hv::set_log_to_stderr(true); }

  hv::World world;

  hv::Image& bar(float fill) {
    auto& i = world.create_object("Bar").add_component<hv::Image>();
    i.type = hv::ImageType::filled;
    i.set_fill_amount(fill);
    return i;
  }
};

TEST_F(Actors, AFighterIsFoundByItsKindNotByWhichBehaviourComesFirst) {
  hv::GameObject& pair = world.create_object("Pair");
  auto& clan = pair.add_component<Clan_Member>();
  auto& partner = pair.add_component<Partner>();
  EXPECT_EQ(actors::fighter_of(pair, actors::Kind::partner), static_cast<actors::Fighter*>(&partner));
  EXPECT_EQ(actors::fighter_of(pair, actors::Kind::clan_member), static_cast<actors::Fighter*>(&clan));
  EXPECT_EQ(actors::fighter_of(pair, actors::Kind::snake), nullptr);

  // A strike through the interface is the class's own damage operation, on its own bar.
  partner.Phealthbar = &bar(1.0f);
  partner.Health = partner.Maxhealth = 100.0f;
  actors::fighter_of(pair, actors::Kind::partner)->take_hit(25.0f);
  EXPECT_FLOAT_EQ(partner.Health, 75.0f);
  EXPECT_FLOAT_EQ(partner.Phealthbar->fill_amount(), 0.75f);

  world.destroy(partner);
  world.step();
  EXPECT_EQ(actors::fighter_of(pair, actors::Kind::partner), nullptr);
  EXPECT_EQ(actors::fighter_of(pair, actors::Kind::clan_member), static_cast<actors::Fighter*>(&clan));
}

// Each foe class keeps its own death fill and precision: at the float nearest the constant a
// double-precision rule does not count it, a single-precision one does.
TEST_F(Actors, EachFoeIsBeatenByItsOwnClassRule) {
  enum class Foe { melee_enemy, kitten, snake, scorpion };
  struct Case {
    Foe foe;
    float fill;
    bool beaten;
  };
  const Case cases[] = {
      {Foe::melee_enemy, 0.1f, false}, {Foe::melee_enemy, 0.09f, true}, {Foe::kitten, 0.1f, false},
      {Foe::kitten, 0.09f, true},      {Foe::snake, 0.1f, true},        {Foe::snake, 0.11f, false},
      {Foe::scorpion, 0.15f, false},   {Foe::scorpion, 0.14f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "foe " << static_cast<int>(c.foe) << " at " << c.fill);
    hv::GameObject& o = world.create_object("Foe");
    hv::Image& b = bar(c.fill);
    switch (c.foe) {
      case Foe::melee_enemy: o.add_component<Enemy>().health_bar = &b; break;
      case Foe::kitten: o.add_component<kitten>().health_bar = &b; break;
      case Foe::snake: o.add_component<kitten_enemy>().healthbar = &b; break;
      case Foe::scorpion: o.add_component<Scorpion>().healthbar = &b; break;
    }
    EXPECT_EQ(fight::beaten(o), c.beaten);
  }
  // Without a foe's behaviour (or its bar) an object is beaten only when inactive.
  hv::GameObject& plain = world.create_object("Plain");
  plain.add_component<Partner>().Phealthbar = &bar(0.0f);
  world.create_object("NoBar").add_component<Enemy>();
  EXPECT_FALSE(fight::beaten(plain));
  EXPECT_FALSE(fight::beaten(*world.find("NoBar")));
  plain.set_active(false);
  EXPECT_TRUE(fight::beaten(plain));
}

TEST_F(Actors, TheFailRequestReachesTheScreensEvenWithoutALevelScript) {
  actors::request_fail(world);  // no level flow at all: nothing
  hv::GameObject& controller = world.create_object("GameController");
  auto& play = controller.add_component<Play_code>();
  play.number = 0;
  fight::open_fail_screen(world);
  EXPECT_EQ(play.number, k_fail);

  // With a level script the request goes through it, whichever of the two the look-up meets first;
  // once its clear has begun the request is refused.
  play.number = 0;
  auto& levels = world.create_object("Levels").add_component<Levels_Rabit>();
  levels.clear_screen();
  const int clear_screen = play.number;
  actors::request_fail(world);
  EXPECT_EQ(play.number, clear_screen);
  EXPECT_FALSE(levels.lost());
}

}  // namespace
