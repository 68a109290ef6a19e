// The followers' fights: the partner's bite on its cooldown, when a target is let go, the health
// lines that fail the level or end a follower, and targets that vanish.

#include <type_traits>
#include <utility>
#include <vector>

#include "enemies/kitten.hpp"
#include "follower_fixture.hpp"

namespace {

using follower_test::Follower;
using follower_test::FollowerWorld;

// Adds two shortcuts to the shared follower world: game time turned into whole frames at 60 a
// second, rounded to the nearest (2.9 seconds is 174 frames), and an engagement set by hand for
// followers that have no ray to find a foe with.
class FollowerFight : public FollowerWorld {
protected:
  /// Steps frames for `seconds` of game time.
  void run_for(float seconds) { world.step_frames(static_cast<int>(seconds * 60.0f + 0.5f)); }

  /// Engages `f` on `target` the way a scan leaves it.
  template <class F>
  static void engage(Follower<F>& f, hv::GameObject& target) {
    // The target and the flag are separate state: a follower can drop the flag and still hold the
    // target, so an engagement needs both.
    f.follower->enemy = &target;
    f.follower->attack_enemy = true;
  }
};

// The snake's health tells the whole story: 100 - 2 for the scan - 10 for the bite is 88, then 78
// and 68 as each cooldown ends. The scan's 2 comes off once only, since an engaged partner does
// not scan its snake again.
TEST_F(FollowerFight, APartnerBitesItsSnakeOncePerThreeSeconds) {
  Follower<Partner> p = follower<Partner>();
  // True means the bite is ready; the bite itself clears it and starts the cooldown.
  p.follower->Fire_Rate = true;
  p.follower->Attack_power = 10.0f;
  add_ray(p, -10.0f);
  // A little to the side, so the bite has to turn the partner towards it.
  kitten_enemy& s = snake(p.position() + hv::Vec3(0.3f, 0.0f, 2.0f));

  world.step();  // the scan's 2, and engaged within the attack band the first bite in the same frame
  EXPECT_FLOAT_EQ(s.health, 88.0f);
  EXPECT_FALSE(p.follower->Fire_Rate);
  EXPECT_TRUE(p.anim("attack"));
  EXPECT_FALSE(p.anim("walk"));
  EXPECT_TRUE(p.canvas->active_self());

  // The two waits bracket the three seconds: nothing may happen by 2.9, and the second bite must
  // have landed by 3.1.
  run_for(2.9f);
  EXPECT_FLOAT_EQ(s.health, 88.0f);
  run_for(0.2f);
  EXPECT_FLOAT_EQ(s.health, 78.0f);
  run_for(3.1f);
  EXPECT_FLOAT_EQ(s.health, 68.0f);

  // Height is dropped from both directions, so only the turn about the up axis counts. The snake
  // starts about 8.5 degrees off straight ahead (0.3 across, 2 along), so a partner that did not
  // turn would miss the 1 degree limit.
  const hv::Vec3 to_snake = s.transform().position() - p.position();
  const hv::Vec3 facing = p.object->transform().forward();
  EXPECT_LT(glm::degrees(hv::angle_between(hv::Vec3(facing.x, 0.0f, facing.z), hv::Vec3(to_snake.x, 0.0f, to_snake.z))),
            1.0f);
}

// Fire_Rate is left unset. Only a bite starts the cooldown that makes the next bite ready, so a
// partner that starts unready stays so: in 7 seconds, room for two cooldowns, just the scan's 2
// comes off.
TEST_F(FollowerFight, APartnerWhoseAttackStartsUnreadyNeverBitesButItsScanStillHurts) {
  Follower<Partner> p = follower<Partner>();
  p.follower->Attack_power = 10.0f;
  add_ray(p, -10.0f);
  kitten_enemy& s = snake(p.position() + hv::Vec3(0.0f, 0.0f, 2.0f));
  run_for(7.0f);
  EXPECT_FLOAT_EQ(s.health, 98.0f);
  EXPECT_TRUE(p.follower->attack_enemy);
  EXPECT_FALSE(p.follower->Fire_Rate);
}

TEST_F(FollowerFight, APartnerLetsGoOfASnakeBittenToSixHundredths) {
  // The scan leaves the snake at 98; the bite takes it to the fill given. Double precision: the
  // float 0.06 lies just below the double 0.06, so it counts.
  struct Case {
    float attack_power;
    float fill_after;
    bool let_go;
  };
  // From the 98 left by the scan: a bite of 92 leaves 6, a fill of 0.06; 91.9 leaves 6.1, a fill
  // of 0.061, just over the limit; 98 empties the bar.
  const Case cases[] = {{92.0f, 0.06f, true}, {91.9f, 0.061f, false}, {98.0f, 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bite of " << c.attack_power);
    Follower<Partner> p = follower<Partner>({0.0f, 0.0f, -10.0f});
    p.follower->Fire_Rate = true;
    p.follower->Attack_power = c.attack_power;
    add_ray(p, -10.0f);
    kitten_enemy& s = snake(p.position() + hv::Vec3(0.0f, 0.0f, 2.0f));
    world.step();  // the scan engages, and the bite follows in the same frame
    EXPECT_NEAR(s.healthbar->fill_amount(), c.fill_after, 1e-6f);
    EXPECT_EQ(p.follower->enemy.get(), c.let_go ? nullptr : &s.game_object());
    EXPECT_EQ(p.follower->attack_enemy, !c.let_go);
    // Both go, and a step follows, before the next case puts its own pair on the same spots.
    world.destroy(*p.object);
    world.destroy(s.game_object());
    world.step();
  }
}

TEST_F(FollowerFight, APartnerHoldingAMeleeEnemyAttacksItWithoutDamage) {
  Follower<Partner> p = follower<Partner>();
  p.follower->Fire_Rate = true;
  p.follower->Attack_power = 10.0f;
  Enemy& e = melee(p.position() + hv::Vec3(0.0f, 0.0f, 2.0f));
  // With no ray there is no scan, so the engagement is set by hand and any loss of health could
  // only come from the attack. Four seconds leave room for a first attack and another after the
  // cooldown.
  engage(p, e.game_object());
  run_for(4.0f);
  EXPECT_FLOAT_EQ(e.health, 100.0f);
  EXPECT_TRUE(p.follower->attack_enemy);
  EXPECT_TRUE(p.anim("attack"));
}

TEST_F(FollowerFight, APartnerAtOrBelowSevenHundredthsFailsTheLevelAfterItsScan) {
  // Double precision: the float 0.07 lies just above the double 0.07 and fights on.
  struct Case {
    float fill;
    bool fails;
  };
  // The limit lies between neighbouring values, so the middle case pins the comparison's
  // precision: comparing in single precision would fail the level at 0.07 as well.
  const Case cases[] = {{0.069f, true}, {0.07f, false}, {0.071f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fill " << c.fill);
    Play_code& play = screens();
    hv::GameObject& rabbit = player({0.0f, 0.0f, 8.0f});
    Follower<Partner> p = follower<Partner>({0.0f, 0.0f, -10.0f});
    p.follower->IsWith_Player = true;
    p.bar->set_fill_amount(c.fill);
    add_ray(p, -10.0f);
    // At 5 units the snake is within the scan's reach but outside the attack band, so a partner
    // that passes the health test goes on to chase it, which the run flag then shows.
    kitten_enemy& s = snake(p.position() + hv::Vec3(0.0f, 0.0f, 5.0f));
    world.step();
    EXPECT_FLOAT_EQ(s.health, 98.0f) << "the scan runs before the health test";
    EXPECT_EQ(play.number, c.fails ? 3 : 5);
    EXPECT_TRUE(p.object->active_self()) << "a partner never becomes a ragdoll";
    EXPECT_EQ(ragdolls(), 0);
    // The step ends at the fail screen: no chase.
    EXPECT_EQ(p.anim("run"), !c.fails);
    // The screens and the rabbit are made anew for each case, so they have to go too, or the next
    // partner would share the world with two of each.
    std::vector<hv::GameObject*> spent{&play.game_object(), &rabbit, p.object, &s.game_object()};
    for (hv::GameObject* o : spent) world.destroy(*o);
    world.step();
  }
}

TEST_F(FollowerFight, ClanMemberAndEscortBecomeRagdollsAtOrBelowFiveHundredths) {
  // Double precision: a bar at exactly the float 0.05 lives on.
  struct Case {
    bool clan;
    float damage;
    bool dies;
  };
  // A hit for 95 leaves 5 of 100, a fill at the float 0.05, which lies just above the double 0.05;
  // a hit for 95.1 leaves a fill of about 0.049 and ends the follower.
  const Case cases[] = {{true, 95.0f, false}, {true, 95.1f, true}, {false, 95.0f, false}, {false, 95.1f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.clan ? "Clan_Member" : "EscortPartner") << " hit for " << c.damage);
    hv::GameObject* object = nullptr;
    if (c.clan) {
      Follower<Clan_Member> f = follower<Clan_Member>();
      f.follower->Power(c.damage);
      object = f.object;
    } else {
      Follower<EscortPartner> f = follower<EscortPartner>();
      f.follower->Power(c.damage);
      object = f.object;
    }
    // The damage is dealt before the step, and the step's own health test is what swaps the
    // follower for its ragdoll.
    world.step();
    EXPECT_EQ(object->active_self(), !c.dies);
    EXPECT_EQ(ragdolls(), c.dies ? 1 : 0);
    std::vector<hv::GameObject*> spent{object};
    // The ragdoll is an object the follower made itself, so it is found by name. Gathering first
    // and destroying afterwards keeps the destroys out of the walk over the world's own list.
    for (hv::GameObject* o : world.objects())
      if (o->name() == "FollowerRagdoll") spent.push_back(o);
    for (hv::GameObject* o : spent) world.destroy(*o);
    world.step();
  }
}

// The radius itself is already outside: 8.0 ends the engagement, 7.99 keeps it. Ending it clears
// attack_enemy but leaves enemy set, unlike the tests below where a spent or destroyed target is
// dropped altogether.
TEST_F(FollowerFight, ATargetAtTheEngagementRadiusEndsTheEngagementButStaysHeld) {
  struct Case {
    int kind;  // 0 Partner, 1 Clan_Member, 2 EscortPartner
    float distance;
    bool engaged;
  };
  const Case cases[] = {{0, 8.0f, false}, {0, 7.99f, true}, {1, 8.0f, false},
                        {1, 7.99f, true}, {2, 8.0f, false}, {2, 7.99f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.distance);
    hv::GameObject* object = nullptr;
    hv::GameObject* foe = nullptr;
    hv::GameObject* held = nullptr;
    hv::NavMeshAgent* agent = nullptr;
    bool engaged = false;
    float enmy_dist = 0.0f;
    // The three follower kinds are different types, so a generic lambda runs the case and copies
    // what it saw into plain locals that the shared checks below can read.
    auto run = [&](auto f) {
      object = f.object;
      agent = f.agent;
      foe = &target("enemy", f.position() + hv::Vec3(0.0f, 0.0f, c.distance));
      engage(f, *foe);
      world.step();
      held = f.follower->enemy.get();
      engaged = f.follower->attack_enemy;
      enmy_dist = f.follower->enmy_dist;
      if (engaged) {
        EXPECT_TRUE(f.anim("run")) << "it chases";
        EXPECT_FALSE(f.canvas->active_self());
      }
    };
    const hv::Vec3 at(0.0f, 0.0f, -10.0f);
    if (c.kind == 0) run(follower<Partner>(at));
    if (c.kind == 1) run(follower<Clan_Member>(at));
    if (c.kind == 2) run(follower<EscortPartner>(at));
    EXPECT_FLOAT_EQ(enmy_dist, c.distance);
    EXPECT_EQ(engaged, c.engaged);
    // Expected in both outcomes: the radius decides about the flag, not about the held target.
    EXPECT_EQ(held, foe);
    if (c.engaged) {
      EXPECT_NEAR(agent->destination().z, foe->transform().position().z, 0.5f);
    }
    world.destroy(*object);
    world.destroy(*foe);
    world.step();
  }
}

TEST_F(FollowerFight, ThePartnerAndClanMemberResumeTheirAgentWhenEngagedTheEscortLeavesItAlone) {
  Follower<Partner> p = follower<Partner>({-6.0f, 0.0f, 0.0f});
  Follower<Clan_Member> clan = follower<Clan_Member>({0.0f, 0.0f, 0.0f});
  Follower<EscortPartner> escort = follower<EscortPartner>({6.0f, 0.0f, 0.0f});
  engage(p, target("Snake", p.position() + hv::Vec3(0.0f, 0.0f, 5.0f)));
  engage(clan, target("Scorpion", clan.position() + hv::Vec3(0.0f, 0.0f, 5.0f)));
  engage(escort, target("enemy", escort.position() + hv::Vec3(0.0f, 0.0f, 5.0f)));
  // Stopped after the engagement is set and just before the step, so an agent found running again
  // can only have been resumed by its follower. All three foes are 5 units ahead, inside the
  // radius and outside the attack band.
  for (hv::NavMeshAgent* a : {p.agent, clan.agent, escort.agent}) a->set_stopped(true);
  world.step();
  EXPECT_FALSE(p.agent->is_stopped());
  EXPECT_FALSE(clan.agent->is_stopped());
  EXPECT_TRUE(escort.agent->is_stopped());
}

TEST_F(FollowerFight, AClanMemberPlaysItsAttackOnItsCooldownAndKeepsItsTarget) {
  Follower<Clan_Member> clan = follower<Clan_Member>();
  add_ray(clan, -30.0f);
  auto& scorpion = target("Scorpion", clan.position() + hv::Vec3(0.0f, 0.0f, 2.0f)).add_component<Scorpion>();
  // Disabled, so the scorpion's own behaviour does not act during the fight; it is only there to
  // have its health watched.
  scorpion.set_enabled(false);
  scorpion.health = 100.0f;
  world.step();
  EXPECT_EQ(clan.follower->enemy.get(), &scorpion.game_object());
  EXPECT_TRUE(clan.anim("attack"));
  EXPECT_FALSE(clan.anim("walk"));
  EXPECT_FALSE(clan.follower->Fire_Rate) << "the cooldown started";
  // Runs on for more than three seconds after the first attack. Unlike the partner, the clan
  // member takes nothing off its foe, neither by its scan nor by its attack, so the health must
  // still be the full 100.
  run_for(3.1f);
  EXPECT_TRUE(clan.follower->attack_enemy);
  EXPECT_EQ(clan.follower->enemy.get(), &scorpion.game_object());
  EXPECT_FLOAT_EQ(scorpion.health, 100.0f);
}

// The escort finds, attacks and forgets its foe within a single step, so between steps it holds no
// target; its turns are the only trace of the attacks.
TEST_F(FollowerFight, AnEscortForgetsItsTargetAfterEachAttackAndTurnsOnlyWhenASweepFindsItAgain) {
  Follower<EscortPartner> escort = follower<EscortPartner>();
  // Starting 30 degrees short, the ray points straight ahead after the first frame's sweep. A full
  // circle takes 360 / 30 = 12 frames, so it finds the foe in frames 1, 13 and 25, and 26 frames
  // cover three finds.
  add_ray(escort, -30.0f);
  Enemy& e = melee(escort.position() + hv::Vec3(0.3f, 0.0f, 2.0f));

  // One ray sweeping 30 degrees a frame crosses the foe once every twelve frames.
  std::vector<int> turned;
  hv::Quat before = escort.object->transform().rotation();
  for (int frame = 1; frame <= 26; ++frame) {
    world.step();
    EXPECT_EQ(escort.follower->enemy.get(), nullptr) << "frame " << frame;
    EXPECT_FALSE(escort.follower->attack_enemy) << "frame " << frame;
    const hv::Quat now = escort.object->transform().rotation();
    // The small threshold keeps rounding in the rotation from counting as a turn.
    if (hv::quat_angle(before, now) > 1e-4f) turned.push_back(frame);
    before = now;
  }
  EXPECT_EQ(turned, (std::vector<int>{1, 13, 25}));
  EXPECT_FLOAT_EQ(e.health, 100.0f);
  EXPECT_FALSE(escort.follower->Fire_Rate);
  // Out of every ray's reach: the last cooldown still runs out.
  e.transform().set_position(escort.position() + hv::Vec3(0.0f, 0.0f, -15.0f));
  // With the foe 15 units away no sweep can begin another attack, so the cooldown already running
  // has to finish with no target held.
  run_for(3.2f);
  EXPECT_TRUE(escort.follower->Fire_Rate) << "the cooldown outlives the engagement";
}

TEST_F(FollowerFight, ADestroyedTargetIsGivenUp) {
  struct Case {
    int kind;  // 0 Partner, 1 Clan_Member, 2 EscortPartner
    float distance;
  };
  // 2 units is inside the attack band and 5 is a chase, so the foe vanishes once in each state.
  // The escort has no case at 2: it forgets a foe it attacks, so there would be nothing left to
  // give up.
  const Case cases[] = {{0, 2.0f}, {0, 5.0f}, {1, 2.0f}, {1, 5.0f}, {2, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.distance);
    hv::GameObject* object = nullptr;
    // Both begin as true, so a case whose run did not happen would fail instead of passing by
    // default.
    bool engaged = true;
    bool held = true;
    auto run = [&](auto f) {
      object = f.object;
      // With the attack ready, a follower in the band can strike in the first step, so its foe
      // disappears while the cooldown is running.
      f.follower->Fire_Rate = true;
      hv::GameObject& foe = target("Snake", f.position() + hv::Vec3(0.0f, 0.0f, c.distance));
      foe.add_component<kitten_enemy>().set_enabled(false);
      engage(f, foe);
      // One step with the foe still there, so the destroy interrupts an engagement in progress and
      // not one that was merely set up.
      world.step();
      world.destroy(foe);
      world.step_frames(3);
      engaged = f.follower->attack_enemy;
      held = !f.follower->enemy.is_null();
    };
    const hv::Vec3 at(0.0f, 0.0f, -10.0f);
    if (c.kind == 0) run(follower<Partner>(at));
    if (c.kind == 1) run(follower<Clan_Member>(at));
    if (c.kind == 2) run(follower<EscortPartner>(at));
    EXPECT_FALSE(engaged);
    EXPECT_FALSE(held);
    world.destroy(*object);
    world.step();
  }
}

// A held target that is killed (inactive) or beaten by its own rule is let go at once, by every
// follower class, which then follows the player again; a foe just above its limit is kept.
TEST_F(FollowerFight, ASpentTargetIsLetGoAtOnceAndTheFollowerFollowsAgain) {
  enum class Foe { hidden_snake, melee_under, melee_at, snake_at, scorpion_at, scorpion_under, kitten_at, kitten_under };
  struct Case {
    Foe foe;
    const char* what;
    bool let_go;
  };
  // The melee enemy, kitten and scorpion compare in double precision (the float 0.1 lies just
  // above the double 0.1 and fights on); the snake in single precision (its float 0.1 counts).
  const Case cases[] = {{Foe::hidden_snake, "a killed snake", true},      {Foe::melee_under, "a melee enemy at 0.09", true},
                        {Foe::melee_at, "a melee enemy at 0.1", false},    {Foe::snake_at, "a snake at 0.1", true},
                        {Foe::scorpion_at, "a scorpion at 0.15", false},   {Foe::scorpion_under, "a scorpion at 0.149", true},
                        {Foe::kitten_at, "a kitten at 0.1", false},        {Foe::kitten_under, "a kitten at 0.05", true}};
  auto make_foe = [&](Foe kind, hv::Vec3 at) -> hv::GameObject& {
    // The component type is passed as an empty std::type_identity value, so the lambda can deduce
    // it from an ordinary argument. The component is disabled: only its bar matters here.
    auto fighter = [&](const char* tag, float fill, auto tag_type) -> hv::GameObject& {
      using T = typename decltype(tag_type)::type;
      hv::GameObject& o = target(tag, at);
      auto& b = o.add_component<T>();
      b.set_enabled(false);
      // The kitten's bar has a different field name. Because the condition depends on the lambda's
      // type parameter, the branch not taken is not compiled for that type, where its field would
      // not exist.
      if constexpr (std::is_same_v<T, kitten>)
        b.health_bar = &image("FoeBar", fill);
      else
        b.healthbar = &image("FoeBar", fill);
      return o;
    };
    switch (kind) {
      case Foe::hidden_snake: return snake(at).game_object();
      case Foe::melee_under: return melee(at, 9.0f).game_object();
      case Foe::melee_at: return melee(at, 10.0f).game_object();
      case Foe::snake_at: return snake(at, 10.0f).game_object();
      case Foe::scorpion_at: return fighter("Scorpion", 0.15f, std::type_identity<Scorpion>{});
      case Foe::scorpion_under: return fighter("Scorpion", 0.149f, std::type_identity<Scorpion>{});
      case Foe::kitten_at: return fighter("enemy", 0.1f, std::type_identity<kitten>{});
      default: return fighter("enemy", 0.05f, std::type_identity<kitten>{});
    }
  };
  // 22 units from the follower's start and beyond the foes, which stand 2 or 5 units ahead of it.
  // A heading within 0.5 of this point therefore cannot be a chase after the old target.
  const hv::Vec3 rabbit_at(0.0f, 0.0f, 12.0f);
  player(rabbit_at);
  for (const Case& c : cases) {
    // Each foe meets all three follower kinds, 8 * 3 = 24 runs, since every class has to apply the
    // same rule.
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(::testing::Message() << c.what << ", follower kind " << kind);
      hv::GameObject* object = nullptr;
      hv::GameObject* foe = nullptr;
      bool engaged = false, held = false, follows = false;
      hv::Vec3 heading{};
      auto run = [&](auto f) {
        object = f.object;
        f.follower->IsWith_Player = true;
        // Within the attack band; the escort, which forgets a foe it attacks, chases from farther.
        foe = &make_foe(c.foe, f.position() + hv::Vec3(0.0f, 0.0f, kind == 2 ? 5.0f : 2.0f));
        engage(f, *foe);
        // Hidden only after the engagement, so the follower holds an object that still exists but
        // is inactive, which is not the same as a destroyed one.
        if (c.foe == Foe::hidden_snake) foe->set_active(false);
        world.step();
        engaged = f.follower->attack_enemy;
        held = f.follower->enemy.get() == foe;
        // The escort follows at a run, the other two at a walk; the attack flag must be off as
        // well, or the follower would still be fighting.
        follows = f.anim(kind == 2 ? "run" : "walk") && !f.anim("attack");
        heading = f.agent->destination();
      };
      const hv::Vec3 at(0.0f, 0.0f, -10.0f);
      if (kind == 0) run(follower<Partner>(at));
      if (kind == 1) run(follower<Clan_Member>(at));
      if (kind == 2) run(follower<EscortPartner>(at));
      EXPECT_EQ(engaged, !c.let_go);
      EXPECT_EQ(held, !c.let_go);
      // A kept foe says nothing about following, so these checks apply only when the target was
      // let go.
      if (c.let_go) {
        EXPECT_TRUE(follows);
        EXPECT_LT(glm::distance(heading, rabbit_at), 0.5f) << "the agent does not head for the player";
      }
      world.destroy(*object);
      world.destroy(*foe);
      world.step();
    }
  }
}

// Passing means above all that the frames run to the end: first scanning and fighting, then
// following with no player to follow, then staying, each with the optional parts null.
TEST_F(FollowerFight, AFollowerMissingItsPartsGoesThroughEveryStepWithoutThem) {
  // No agent, controller, canvas, bar, ragdoll or player; a ray destroyed under it; a foe in reach.
  struct Parts {
    hv::GameObject* object;
    hv::GameObject* ray;
  };
  // The pointer passed in is still null and serves to name the component type: decltype only
  // inspects the expression and does not dereference it. The lambda then sets the pointer to the
  // new component.
  auto bare = [&](auto& f, hv::Vec3 at, float yaw) {
    hv::GameObject& o = spawn("Bare", at);
    f = &o.add_component<std::remove_reference_t<decltype(*f)>>();
    f->Maxhealth = 100.0f;
    f->Health = 100.0f;
    f->distance_for_enemy = 8.0f;
    f->Fire_Rate = true;
    f->IsWith_Player = true;
    hv::GameObject& ray = spawn("Ray", at + hv::Vec3(0.0f, 0.5f, 0.0f), &o);
    ray.transform().set_local_rotation(hv::angle_axis(yaw, hv::k_up));
    hv::GameObject& gone = spawn("GoneRay", at, &o);
    // The ray that is about to be destroyed comes first in the list, so the scan has to get past a
    // dead entry before it reaches the working one.
    f->Ray_rotater = {&gone, &ray};
    world.destroy(gone);
    return Parts{&o, &ray};
  };
  Partner* partner = nullptr;
  Clan_Member* clan = nullptr;
  EscortPartner* escort = nullptr;
  // The start angles match the add_ray calls in the tests above, where the first sweep finds a foe
  // straight ahead; here each foe stands 2 units in front of its follower.
  bare(partner, {-6.0f, 0.0f, 0.0f}, -10.0f);
  bare(clan, {0.0f, 0.0f, 0.0f}, -30.0f);
  bare(escort, {6.0f, 0.0f, 0.0f}, -30.0f);
  std::vector<hv::GameObject*> foes{&snake({-6.0f, 0.0f, 2.0f}).game_object(), &target("Scorpion", {0.0f, 0.0f, 2.0f}),
                                    &melee({6.0f, 0.0f, 2.0f}).game_object()};
  run_for(4.0f);
  EXPECT_TRUE(partner->attack_enemy);
  EXPECT_TRUE(clan->attack_enemy);
  // The escort is unengaged even with its foe in reach, because it forgets the target after each
  // attack.
  EXPECT_FALSE(escort->attack_enemy);
  // Foes gone: following without a player, then staying.
  for (hv::GameObject* foe : foes) world.destroy(*foe);
  run_for(1.0f);
  EXPECT_FALSE(partner->attack_enemy);
  EXPECT_FALSE(clan->attack_enemy);
  // The first second ran with the player flag on and no player in the world. Clearing it now sends
  // the same bare followers through the staying step.
  partner->IsWith_Player = false;
  clan->with_player(false);
  escort->with_player(false);
  run_for(1.0f);
  EXPECT_FALSE(escort->IsWith_Player);
}

}  // namespace
