/*
 * Runs one set of walking and waiting tests over two patrol types, PatrolBehavior and Patrol,
 * which have to behave alike. A Pasture holds a world with physics and animation and builds an
 * animal with its clips, body and list of points. Tests mostly follow the animal by stepping until
 * it leaves a given state, so they move from arrival to departure without assuming how many frames
 * each takes. Waiting times are drawn at random, but the world's seed is fixed unless a test
 * passes its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/wildlife/patrol.hpp"
#include "enemies/wildlife/patrol_behavior.hpp"
#include "enemies/wildlife/register.hpp"
#include "engine/anim/animation.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/register.hpp"
#include "engine/physics/rigidbody.hpp"

namespace {

// Passed to the world as its step, so speeds and times below can be turned into distances and
// frames.
constexpr float k_dt = 1.0f / 60.0f;

// A world with physics and animation, and a patrol animal of type P standing at the origin.
template <class P>
struct Pasture {
  explicit Pasture(std::uint64_t seed = 0x5EED) : world(hv::WorldSettings{k_dt, 0.1f, seed}) {
    hv::register_physics_types();
    hv::register_anim_types();
    register_wildlife_types();
    physics = std::make_unique<hv::PhysicsWorld>(world);
    animation = std::make_unique<hv::AnimationSystem>(world);
  }
  // Runs before the members are destroyed, so the objects are unloaded while physics and animation
  // still exist.
  ~Pasture() { world.unload_all(); }

  // The component is added first and its points and clip lists are filled in afterwards, so this
  // has to be finished before the world is stepped. With an empty list of points the animal has
  // nowhere to go.
  P& animal(std::vector<hv::Vec3> points, hv::Vec3 at = hv::k_zero3) {
    auto& go = world.create_object("Deer");
    go.transform().set_position(at);
    auto& clips = go.add_component<hv::Animation>();
    for (const char* name : {"walk", "trot", "graze", "look"}) {
      hv::AnimationClipSettings clip;
      clip.name = name;
      clip.wrap = hv::AnimationWrap::loop;
      clips.clips.push_back(clip);
    }
    go.add_component<hv::Rigidbody>();
    P& patrol = go.template add_component<P>();
    for (std::size_t i = 0; i < points.size(); ++i) {
      auto& point = world.create_object("Point" + std::to_string(i));
      point.transform().set_position(points[i]);
      patrol.patrolPoints.emplace_back(&point);
    }
    patrol.patrolWalkAnimationList = {"walk", "trot"};
    patrol.patrolIdleAnimationList = {"graze", "look"};
    return patrol;
  }

  // Steps until the animal's state differs from `from`; the frames taken, or -1 after `limit`.
  int frames_until_not(const P& patrol, typename P::PatrolBehaviorState from, int limit = 6000) {
    // It steps before it looks, so the result is at least 1, and 1 means the state changed in the
    // very next frame. The default limit is 100 seconds; callers assert a result above 0 to turn
    // the -1 into a failure.
    for (int i = 1; i <= limit; ++i) {
      world.step();
      if (patrol.state() != from) return i;
    }
    return -1;
  }

  hv::World world;
  std::unique_ptr<hv::PhysicsWorld> physics;
  std::unique_ptr<hv::AnimationSystem> animation;
};

// Only quiets the log. Each test makes its own Pasture, since some need a special seed or several
// worlds.
template <class P>
class Patrolling : public ::testing::Test {
protected:
  void SetUp() override { hv::set_log_to_stderr(false); }
  void TearDown() override { hv::set_log_to_stderr(true); }
};

using Kinds = ::testing::Types<PatrolBehavior, Patrol>;
TYPED_TEST_SUITE(Patrolling, Kinds);

// The state is looked up through the type under test, so one test body serves both kinds.
template <class P>
constexpr auto moving = P::PatrolBehaviorState::MovingToNextPatrolPoint;
template <class P>
constexpr auto waiting = P::PatrolBehaviorState::WaitingForNextMove;

TYPED_TEST(Patrolling, StopsWithinItsArrivalRadiusOfEachPoint) {
  Pasture<TypeParam> p;
  auto& animal = p.animal({{0, 0, 20}, {30, 0, 20}});
  const float radius = TypeParam::k_arrival_radius;
  const float step = animal.patrolWalkSpeed * k_dt;
  for (int point = 0; point < 2; ++point) {
    ASSERT_GT(p.frames_until_not(animal, moving<TypeParam>), 0);
    const hv::Vec3 target = animal.patrolPoints[static_cast<std::size_t>(point)]->transform().position();
    const float distance = glm::distance(animal.transform().position(), target);
    EXPECT_LT(distance, radius);
    // In the frame before, the animal was still at the radius or beyond, and one frame brings it
    // at most one step closer.
    EXPECT_GE(distance, radius - step - 1e-4f);  // the first frame inside, not later
    ASSERT_GT(p.frames_until_not(animal, waiting<TypeParam>), 0);
  }
}

TYPED_TEST(Patrolling, VisitsThePointsInOrderAndStartsOverFromTheFirst) {
  Pasture<TypeParam> p;
  auto& animal = p.animal({{0, 0, 12}, {12, 0, 12}, {12, 0, 0}});
  std::vector<int> visited;
  for (int stop = 0; stop < 5; ++stop) {
    ASSERT_GT(p.frames_until_not(animal, moving<TypeParam>), 0);
    // Read during the stop, when the index still names the point just reached; the first entry is
    // therefore 0, and after 2 it wraps back to 0.
    visited.push_back(animal.point_index());
    ASSERT_GT(p.frames_until_not(animal, waiting<TypeParam>), 0);
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 0, 1}));
}

TYPED_TEST(Patrolling, AStopLastsTheDrawnTimePlusAtMostOneFrame) {
  struct Limits {
    float min, max;
  };
  // Equal limits of 1 and 1 leave a single possible draw, and a minimum of 0 allows a stop with
  // next to no waiting.
  for (Limits limits : {Limits{2.0f, 5.0f}, Limits{1.0f, 1.0f}, Limits{0.0f, 0.5f}}) {
    SCOPED_TRACE(limits.max);
    Pasture<TypeParam> p;
    auto& animal = p.animal({{0, 0, 12}, {0, 0, -12}});
    animal.delayAtPatrolPointMin = limits.min;
    animal.delayAtPatrolPointMax = limits.max;
    for (int stop = 0; stop < 6; ++stop) {
      ASSERT_GT(p.frames_until_not(animal, moving<TypeParam>), 0);
      const float drawn = animal.time_to_wait();
      EXPECT_GE(drawn, limits.min);
      EXPECT_LE(drawn, limits.max);
      // The state is only checked once a frame, so a stop ends on the first frame at or past its
      // drawn time. A draw of 1 second may take 60 or 61 frames.
      const float lasted = static_cast<float>(p.frames_until_not(animal, waiting<TypeParam>)) * k_dt;
      EXPECT_GT(lasted, drawn - 1e-4f);
      EXPECT_LE(lasted, drawn + k_dt + 1e-4f);
    }
  }
}

// The animal is already within the radius of its only point when it sets off again, so it arrives
// anew after a single frame of walking. The new draw is told apart by its differing from the one
// before.
TYPED_TEST(Patrolling, WithOnePointItStopsStepsOnceAndStopsAgainWithANewDraw) {
  Pasture<TypeParam> p;
  auto& animal = p.animal({{0, 0, 8}});
  ASSERT_GT(p.frames_until_not(animal, moving<TypeParam>), 0);
  float previous_wait = animal.time_to_wait();
  for (int stop = 0; stop < 4; ++stop) {
    ASSERT_GT(p.frames_until_not(animal, waiting<TypeParam>), 0);
    const hv::Vec3 before = animal.transform().position();
    EXPECT_EQ(p.frames_until_not(animal, moving<TypeParam>), 1);  // one frame's step, then a stop
    EXPECT_NEAR(glm::distance(before, animal.transform().position()), animal.patrolWalkSpeed * k_dt, 1e-4f);
    EXPECT_EQ(animal.point_index(), 0);
    EXPECT_NE(animal.time_to_wait(), previous_wait);
    previous_wait = animal.time_to_wait();
  }
}

// The point lies as far up as ahead, so height and depth must grow equally, and the forward
// vector's y and z are both the square root of a half, about 0.707. The 30 frames must give 30
// full steps, so none is lost at the start.
TYPED_TEST(Patrolling, WalksStraightAtAHigherPointWithItsForwardTiltedUp) {
  Pasture<TypeParam> p;
  auto& animal = p.animal({{0, 40, 40}});
  p.world.step_frames(30);
  const hv::Vec3 at = animal.transform().position();
  EXPECT_NEAR(at.y, at.z, 1e-3f);
  EXPECT_NEAR(at.x, 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(at), 30 * animal.patrolWalkSpeed * k_dt, 1e-3f);
  const hv::Vec3 forward = animal.transform().forward();
  EXPECT_NEAR(forward.y, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(forward.z, std::sqrt(0.5f), 1e-4f);
}

TYPED_TEST(Patrolling, KeepsGravityOffSoALevelLoopStaysLevel) {
  Pasture<TypeParam> p;
  auto& animal = p.animal({{0, 2, 10}, {10, 2, 10}}, {0, 2, 0});
  auto* body = animal.game_object().template get_component<hv::Rigidbody>();
  // Four seconds, long enough for gravity to show as a clear drop. The start and both points are
  // at height 2, so walking itself adds no change in height.
  p.world.step_frames(240);
  EXPECT_FALSE(body->use_gravity);
  EXPECT_FLOAT_EQ(animal.transform().position().y, 2.0f);
}

TYPED_TEST(Patrolling, PlaysAWalkClipWhileWalkingAndAnIdleClipWhileStopped) {
  Pasture<TypeParam> p;
  auto& animal = p.animal({{0, 0, 10}, {0, 0, -10}});
  auto* clips = animal.game_object().template get_component<hv::Animation>();
  // Counts how many of the named clips are playing, so that two walk clips at once would fail as
  // much as none.
  auto playing = [&](std::initializer_list<const char*> names) {
    int n = 0;
    for (const char* name : names) n += clips->is_playing(name) ? 1 : 0;
    return n;
  };
  p.world.step_frames(30);
  EXPECT_EQ(playing({"walk", "trot"}), 1);
  EXPECT_EQ(playing({"graze", "look"}), 0);
  ASSERT_GT(p.frames_until_not(animal, moving<TypeParam>), 0);
  // The 18 frames take 0.3 seconds, which must outlast the fade and still fall within the stop.
  // After a shorter draw the animal might be walking again, so the check is left out.
  if (animal.time_to_wait() > 0.5f) {
    p.world.step_frames(18);  // past the 0.2 s cross-fade
    EXPECT_EQ(playing({"graze", "look"}), 1);
    EXPECT_EQ(playing({"walk", "trot"}), 0);
  }
}

// Positions after 20 seconds are compared exactly. The seed reaches them through the random
// waiting times, which decide how far along the loop the animal has come.
TYPED_TEST(Patrolling, TheSameSeedRepeatsTheSameWalk) {
  auto run = [](std::uint64_t seed) {
    Pasture<TypeParam> p(seed);
    auto& animal = p.animal({{0, 0, 6}, {6, 0, 6}, {6, 0, 0}});
    p.world.step_frames(1200);
    return animal.transform().position();
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TYPED_TEST(Patrolling, WithoutPointsItStandsStillAndWarnsOnce) {
  // Created before the pasture, so messages logged while that is being built are captured too.
  hv::LogCapture log;
  Pasture<TypeParam> p;
  auto& animal = p.animal({});
  p.world.step_frames(60);
  EXPECT_EQ(animal.transform().position(), hv::k_zero3);
  int warnings = 0;
  for (const auto& line : log.lines()) warnings += line.message.find("patrol point") != std::string::npos;
  // Sixty frames without points must give one warning in total, not one a frame.
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(log.count(hv::LogLevel::error), 0u);
}

}  // namespace
