/*
 * Walks agents over a flat mesh with a box on it and checks where they end, how fast they go and
 * what they report. Sixty world steps count as one second, so a bound such as 60 * 10 is a time
 * limit. The usual path is to place an agent, set a destination, step until it rests and measure
 * the flat distance left; the crowd tests also measure the gaps between agents. Tests that make
 * their own World and NavSystem do so to choose the crowd's settings, or when the mesh and the
 * system come and go.
 */
#include "engine/nav/nav_mesh_agent.hpp"

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "nav_fixture.hpp"

namespace hv {
namespace {

using test::flat_distance;
using test::inside_box;
using test::NavWorld;

TEST(NavAgentWalk, ReachesADestinationBehindTheObstacleWithoutEnteringIt) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-6, 0, 0.3f});
  ASSERT_TRUE(agent.is_on_navmesh());
  ASSERT_TRUE(agent.set_destination({6, 0, -0.3f}));
  EXPECT_TRUE(agent.has_path());
  EXPECT_FALSE(agent.path_pending());
  // The ends are about 12.01 apart in a straight line, so the route must be at least that long.
  EXPECT_GT(agent.remaining_distance(), 12.0f);  // longer than the straight line through the box

  bool arrived = false;
  for (int i = 0; i < 60 * 10 && !arrived; ++i) {
    w.world.step();
    const Vec3 p = agent.transform().position();
    // Checked on each frame, since an agent that cut through the box could still end at the right
    // place.
    ASSERT_FALSE(inside_box(p, 0.3f)) << "frame " << i << " at " << p.x << ", " << p.z;
    // Both parts are needed: velocity may be zero before the agent sets off, and it may pass near
    // the goal while still moving.
    arrived = glm::length(agent.velocity()) == 0.0f && flat_distance(p, {6, 0, -0.3f}) < 0.1f;
  }
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(agent.has_path());
  EXPECT_LT(agent.remaining_distance(), 0.1f);
}

TEST(NavAgentWalk, StopsAtTheStoppingDistance) {
  for (float stopping : {0.0f, 1.0f, 2.5f}) {
    NavWorld w;
    NavMeshAgent& agent = w.agent_at({-10, 0, 8});
    agent.stopping_distance = stopping;
    agent.set_destination({10, 0, 8});
    w.walk(agent, 12.0f);
    const float gap = flat_distance(agent.transform().position(), {10, 0, 8});
    // For a stopping distance of 2.5 the gap must lie between 2.35 and 2.501. For 0 the upper
    // bound is 0.051 and the lower one is negative, so it holds by itself.
    EXPECT_LE(gap, std::max(stopping, 0.05f) + 1e-3f) << stopping;
    EXPECT_GE(gap, stopping - 0.15f) << stopping;
    EXPECT_EQ(agent.velocity(), Vec3{0.0f});
    EXPECT_NEAR(agent.remaining_distance(), gap, 0.05f);
    // It stays there.
    const Vec3 stopped_at = agent.transform().position();
    w.world.step_frames(30);
    // Exact equality on purpose: a resting agent may not drift, even slightly, over 30 frames.
    EXPECT_EQ(agent.transform().position(), stopped_at);
  }
}

TEST(NavAgentWalk, MovesAtItsSpeedAndTakesASpeedChangeAtOnce) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-18, 0, 10});
  agent.set_destination({18, 0, 10});
  auto distance_in_one_second = [&] {
    const Vec3 from = agent.transform().position();
    w.world.step_frames(60);
    return flat_distance(agent.transform().position(), from);
  };
  // The first second is left out of the measurement because it includes the speeding up.
  w.world.step_frames(60);  // up to speed
  // The test has not set a speed, so 3.5 is the agent's default.
  EXPECT_NEAR(distance_in_one_second(), 3.5f, 0.05f);
  EXPECT_NEAR(glm::length(agent.velocity()), 3.5f, 0.01f);

  agent.speed = 1.5f;
  // At 100 units per second squared, dropping from 3.5 to 1.5 takes 0.02 s, well within the 10
  // frames allowed.
  agent.acceleration = 100.0f;
  w.world.step_frames(10);
  EXPECT_NEAR(distance_in_one_second(), 1.5f, 0.05f);
}

TEST(NavAgentWalk, AutoBrakingSlowsIntoTheEndWhileWithoutItTheAgentRunsToTheStop) {
  for (bool braking : {true, false}) {
    NavWorld w;
    NavMeshAgent& agent = w.agent_at({-10, 0, 8});
    agent.auto_braking = braking;
    agent.set_destination({5, 0, 8});
    // Speed in the last frame it moved.
    float last_speed = 0.0f;
    for (int i = 0; i < 60 * 8; ++i) {
      w.world.step();
      const float speed = glm::length(agent.velocity());
      // A zero on the first frame may only mean it has not set off. Leaving before the assignment
      // below keeps the last speed that was not zero.
      if (speed == 0.0f && i > 0) break;
      last_speed = speed;
    }
    EXPECT_LT(flat_distance(agent.transform().position(), {5, 0, 8}), braking ? 0.06f : 0.1f);
    if (braking) {
      EXPECT_LT(last_speed, 0.5f);
    } else {
      // Close to the default 3.5: without braking it goes from nearly full speed to rest within
      // one frame.
      EXPECT_GT(last_speed, 3.0f);
    }
  }
}

TEST(NavAgentWalk, TurnsTowardsItsMotionAtItsAngularSpeed) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-10, 0, 8});
  // Reaches full speed almost at once, so the direction of motion is settled and only the turning
  // takes time.
  agent.acceleration = 1000.0f;
  agent.set_destination({-10, 0, -8});  // straight back along -z, half a turn from its forward
  w.world.step_frames(30);               // half a second at 120 degrees per second
  // Half a second turns it 60 of the 180 degrees, leaving 120. The next full second covers those
  // 120.
  EXPECT_NEAR(angle_between(agent.transform().forward(), k_back), 120.0f, 5.0f);
  w.world.step_frames(60);
  EXPECT_LT(angle_between(agent.transform().forward(), k_back), 1.0f);
}

TEST(NavAgentWalk, StoppedAgentBrakesKeepsItsPathAndGoesOnWhenResumed) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-10, 0, 8});
  agent.set_destination({10, 0, 8});
  w.world.step_frames(60);
  agent.set_stopped(true);
  w.world.step_frames(60);
  const Vec3 held = agent.transform().position();
  EXPECT_EQ(agent.velocity(), Vec3{0.0f});
  EXPECT_TRUE(agent.has_path());
  // The way ahead is straight, so the path length left equals the flat distance from where it
  // halted.
  EXPECT_NEAR(agent.remaining_distance(), flat_distance(held, {10, 0, 8}), 0.05f);
  w.world.step_frames(30);
  EXPECT_EQ(agent.transform().position(), held);

  // No destination is set again: the walk has to go on with the path kept while stopped.
  agent.set_stopped(false);
  w.walk(agent, 10.0f);
  EXPECT_LT(flat_distance(agent.transform().position(), {10, 0, 8}), 0.06f);
}

TEST(NavAgentEnable, DisabledAgentStaysAndKeepsItsDestinationForWhenItIsEnabled) {
  NavWorld w;
  GameObject& go = w.world.create_object("Sleeper");
  go.transform().set_position({-10, 0, 8});
  // The object is inactive while the component is added and disabled, so the agent is never
  // enabled before the test wants it.
  go.set_active(false);
  NavMeshAgent& agent = go.add_component<NavMeshAgent>();
  agent.set_enabled(false);
  go.set_active(true);
  EXPECT_FALSE(agent.is_on_navmesh());
  // A disabled agent accepts the destination and answers true, unlike an enabled one that is off
  // the mesh.
  EXPECT_TRUE(agent.set_destination({10, 0, 8}));
  w.world.step_frames(60);
  EXPECT_EQ(agent.transform().position(), (Vec3{-10, 0, 8}));
  EXPECT_EQ(agent.destination(), (Vec3{10, 0, 8}));
  EXPECT_EQ(agent.velocity(), Vec3{0.0f});

  agent.set_enabled(true);
  // Asked before any step: enabling alone has to make the stored destination count as a path.
  EXPECT_TRUE(agent.has_path());
  w.walk(agent, 10.0f);
  EXPECT_LT(flat_distance(agent.transform().position(), {10, 0, 8}), 0.06f);
}

TEST(NavAgentEnable, DisablingMidWayHaltsTheAgentAndEnablingResumesTheWalk) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-10, 0, 8});
  agent.set_destination({10, 0, 8});
  w.world.step_frames(60);
  // Here the whole object is switched off instead of the component, and the destination has to
  // survive that as well.
  agent.game_object().set_active(false);
  const Vec3 halted = agent.transform().position();
  w.world.step_frames(60);
  EXPECT_EQ(agent.transform().position(), halted);
  agent.game_object().set_active(true);
  w.walk(agent, 10.0f);
  EXPECT_LT(flat_distance(agent.transform().position(), {10, 0, 8}), 0.06f);
}

TEST(NavAgentEnable, SnapsOntoTheMeshWithinTwoUnitsElseWarnsOnceAndStaysPut) {
  struct Case {
    Vec3 start;
    bool on_mesh;
  };
  // The limit lies between the heights 1.5, which snaps, and 3.0, which does not. The last two
  // cases try the same sideways.
  const Case cases[] = {
      {{-8, 1.5f, 3}, true},   // above the ground: snaps down
      {{20.8f, 0, 3}, true},   // just past the eroded edge
      {{-8, 3.0f, 3}, false},  // too high
      {{30, 0, 3}, false},     // far beyond the edge
  };
  for (const Case& c : cases) {
    NavWorld w;
    LogCapture log;
    NavMeshAgent& agent = w.agent_at(c.start, "Stray");
    agent.set_destination({8, 0, 8});
    // Thirty frames, so a warning repeated on each frame would show up as a count far above one.
    w.world.step_frames(30);
    EXPECT_EQ(agent.is_on_navmesh(), c.on_mesh) << c.start.x << ", " << c.start.y;
    const Vec3 p = agent.transform().position();
    if (c.on_mesh) {
      EXPECT_NEAR(p.y, 0.0f, 0.25f);
      EXPECT_EQ(log.count(LogLevel::warning), 0u);
    } else {
      // Compared exactly: an agent that finds no mesh must leave its object's position untouched.
      EXPECT_EQ(p, c.start);
      EXPECT_EQ(log.count(LogLevel::warning), 1u);
      EXPECT_TRUE(log.contains(LogLevel::warning, "nav: agent Stray is off the mesh; it stays where it is"));
      EXPECT_EQ(agent.velocity(), Vec3{0.0f});
      EXPECT_FALSE(agent.has_path());
    }
  }
}

TEST(NavAgentWarp, PositionWrittenByCodeWarpsTheAgentWhichWalksOnFromThere) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-10, 0, 8});
  agent.set_destination({10, 0, 8});
  w.world.step_frames(30);
  agent.transform().set_position({5, 1.0f, -10});  // a metre up: snapped to the ground
  // The written position is taken up during the step; before it, the transform still holds the
  // height of 1.
  w.world.step();
  const Vec3 p = agent.transform().position();
  EXPECT_LT(flat_distance(p, {5, 0, -10}), 0.2f);
  EXPECT_NEAR(p.y, 0.0f, 0.25f);
  // The warp replaces the position but not the destination, so the walk goes on without a new
  // call.
  EXPECT_TRUE(agent.has_path());
  w.walk(agent, 10.0f);
  EXPECT_LT(flat_distance(agent.transform().position(), {10, 0, 8}), 0.06f);

  // A rotation written by code is not a warp.
  const Vec3 before = agent.transform().position();
  agent.transform().set_euler_angles({0, 45, 0});
  w.world.step();
  EXPECT_EQ(agent.transform().position(), before);
}

TEST(NavAgentWarp, NudgedByCodeEveryFrameTheAgentKeepsItsPace) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-15, 0, 8});
  agent.set_destination({15, 0, 8});
  w.world.step_frames(60);
  const Vec3 from = agent.transform().position();
  for (int i = 0; i < 60; ++i) {
    // Only 0.12 units sideways in all. If each write stopped the agent as a fresh placement, it
    // would start from rest 60 times and fall far short of 3.5.
    agent.transform().set_position(agent.transform().position() + Vec3{0, 0, 0.002f});
    w.world.step();
  }
  EXPECT_NEAR(flat_distance(agent.transform().position(), from), 3.5f, 0.2f);
}

TEST(NavAgentWarp, WriteOffTheMeshWarnsOnceAndLeavesTheObjectWhereCodePutIt) {
  NavWorld w;
  LogCapture log;
  NavMeshAgent& agent = w.agent_at({-10, 0, 8}, "Hopper");
  agent.set_destination({10, 0, 8});
  w.world.step_frames(10);
  agent.transform().set_position({0, 40, 0});
  w.world.step_frames(60);
  EXPECT_EQ(agent.transform().position(), (Vec3{0, 40, 0}));
  EXPECT_FALSE(agent.is_on_navmesh());
  EXPECT_EQ(log.count(LogLevel::warning), 1u);

  // Off the mesh it cannot walk, but a new destination is kept; put back on the ground, it goes there.
  EXPECT_FALSE(agent.set_destination({10, 0, -8}));
  EXPECT_TRUE(agent.warp({-4, 0, 8}));
  w.walk(agent, 10.0f);
  EXPECT_LT(flat_distance(agent.transform().position(), {10, 0, -8}), 0.06f);
}

TEST(NavAgentDestination, RefusesAPointFarFromTheMeshAndKeepsItsPath) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-10, 0, 8});
  ASSERT_TRUE(agent.set_destination({10, 0, 8}));
  EXPECT_FALSE(agent.set_destination({10, 50, 8}));
  // The refused call must leave the earlier destination in place, not a point below the refused
  // one.
  EXPECT_LT(glm::length(agent.destination() - Vec3{10, 0, 8}), 0.01f);
  w.walk(agent, 10.0f);
  EXPECT_LT(flat_distance(agent.transform().position(), {10, 0, 8}), 0.06f);
}

TEST(NavAgentDestination, FollowsATargetThatMovesEveryFrame) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-10, 0, -10});
  agent.stopping_distance = 1.0f;
  // The target circles the box; the chaser is told where it is each frame.
  Vec3 target{};
  for (int i = 0; i < 60 * 12; ++i) {
    // The target turns at 0.3 radians per second on a circle of radius 6, 1.8 units per second, so
    // an agent at the default 3.5 can catch it.
    const float angle = static_cast<float>(i) / 60.0f * 0.3f;
    target = {6.0f * std::cos(angle), 0.0f, 6.0f * std::sin(angle)};
    agent.set_destination(target);
    w.world.step();
    ASSERT_FALSE(inside_box(agent.transform().position(), 0.3f)) << "frame " << i;
  }
  // The stopping distance of 1 plus some room for lag behind a target that never rests.
  EXPECT_LT(flat_distance(agent.transform().position(), target), 1.6f);
}

// The plan waits for the update, yet whatever code reads right after setting a destination is the
// new path's, however many were set before it in the frame.
TEST(NavAgentDestination, ReadsRightAfterSettingADestinationSeeTheNewPath) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-10, 0, 8});
  EXPECT_FALSE(agent.has_path());
  ASSERT_TRUE(agent.set_destination({10, 0, 8}));
  EXPECT_TRUE(agent.has_path());
  // No step has run yet: reading the distance must itself bring the new path up to date. From x =
  // -10 to 10 is 20 units.
  EXPECT_NEAR(agent.remaining_distance(), 20.0f, 0.2f);
  ASSERT_TRUE(agent.set_destination({-10, 0, -8}));
  EXPECT_LT(glm::length(agent.destination() - Vec3{-10, 0, -8}), 0.01f);
  // The second call replaces the first within the same frame: from z = 8 to -8 is 16 units.
  EXPECT_NEAR(agent.remaining_distance(), 16.0f, 0.2f);
  // Walking, then sent elsewhere: the distance left is the new one's at once.
  for (int i = 0; i < 60; ++i) w.world.step();
  ASSERT_TRUE(agent.set_destination({10, 0, 8}));
  const Vec3 at = agent.transform().position();
  // Only a lower bound, because a path can be longer than the straight line but not shorter, apart
  // from the small tolerance.
  EXPECT_GT(agent.remaining_distance(), flat_distance(at, {10, 0, 8}) - 0.2f);
  agent.reset_path();
  EXPECT_FALSE(agent.has_path());
  // Without a path the distance reads zero, so zero alone does not mean the agent has arrived;
  // has_path() tells the two apart.
  EXPECT_EQ(agent.remaining_distance(), 0.0f);
}

// A chaser retargets twice a frame (its prey, then its post): it walks to the one set last.
TEST(NavAgentDestination, TheLastDestinationSetInAFrameIsTheOneWalkedTo) {
  NavWorld w;
  NavMeshAgent& agent = w.agent_at({-10, 0, 8});
  for (int i = 0; i < 60 * 10; ++i) {
    // The first goal lies along +x and the second along -z, so any pull from the first would show
    // in where the agent ends.
    agent.set_destination({10, 0, 8});
    agent.set_destination({-10, 0, -8});
    w.world.step();
  }
  EXPECT_LT(flat_distance(agent.transform().position(), {-10, 0, -8}), 0.06f);
  EXPECT_LT(glm::length(agent.destination() - Vec3{-10, 0, -8}), 0.01f);
}

TEST(NavAgentCrowd, GrowsPastItsCapacityAndKeepsEveryAgentWalking) {
  World world;
  // Set up small, so that adding ten agents forces the crowd to grow while some are walking.
  NavSystem nav(world, NavSystemSettings{4, 2.0f});
  std::string error;
  ASSERT_TRUE((error = nav.build(test::ground_with_box(), {}).text()).empty()) << error;
  // An empty text means the build succeeded; it is kept in a variable so that a failure can print
  // it.
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 10; ++i) {
    GameObject& go = world.create_object("Agent");
    // Lanes are 3 units apart, from x = -15 to 12, and each agent's goal lies straight across from
    // its start.
    go.transform().set_position({-15.0f + 3.0f * static_cast<float>(i), 0, -12});
    agents.push_back(&go.add_component<NavMeshAgent>());
    agents.back()->set_destination({-15.0f + 3.0f * static_cast<float>(i), 0, 12});
    if (i == 2) world.step_frames(20);  // the first few are already walking when the crowd grows
  }
  EXPECT_GE(nav.agent_capacity(), 10);
  for (NavMeshAgent* a : agents) EXPECT_TRUE(a->is_on_navmesh());
  // agents[9] must not be used after this, which is why the loop below ends at 9. The others have
  // to keep walking once one has left.
  world.destroy(agents[9]->game_object());
  world.step_frames(60 * 12);
  for (int i = 0; i < 9; ++i)
    EXPECT_LT(flat_distance(agents[static_cast<std::size_t>(i)]->transform().position(),
                            {-15.0f + 3.0f * static_cast<float>(i), 0, 12}),
              0.3f)
        << i;
}

TEST(NavAgentCrowd, AgentsWalkingAtEachOtherPassWithoutOverlapping) {
  NavWorld w;
  NavMeshAgent& a = w.agent_at({-8, 0, 10}, "A");
  NavMeshAgent& b = w.agent_at({8, 0, 10}, "B");
  a.set_destination({8, 0, 10});
  b.set_destination({-8, 0, 10});
  // Starts above any real gap, as the two begin 16 apart, so the first frame replaces it.
  float closest = 100.0f;
  for (int i = 0; i < 60 * 8; ++i) {
    w.world.step();
    closest = std::min(closest, flat_distance(a.transform().position(), b.transform().position()));
  }
  // Two agents of radius 0.5 touch at 1.0; 0.8 allows a slight squeeze while passing.
  EXPECT_GT(closest, 0.8f);
  EXPECT_LT(flat_distance(a.transform().position(), {8, 0, 10}), 0.3f);
  EXPECT_LT(flat_distance(b.transform().position(), {-8, 0, 10}), 0.3f);
}

// An agent with nowhere to go stands: a walker passing close by leaves it where it is and goes
// round it, and one sent to its very spot ends beside it, touching, not inside it.
TEST(NavAgentCrowd, AnAgentWithNowhereToGoStandsWhileAWalkerGoesRoundOrEndsBesideIt) {
  NavWorld w;
  NavMeshAgent& idle = w.agent_at({0, 0, 10}, "Idle");
  // The walker's lane is 1.4 from the idle agent, more than the 1.0 at which they touch, so it can
  // pass without contact.
  NavMeshAgent& walker = w.agent_at({-8, 0, 11.4f}, "Walker");
  // One step lets the idle agent settle on the mesh before its place is recorded.
  w.world.step();
  const Vec3 stand = idle.transform().position();
  walker.set_destination({8, 0, 11.4f});
  float closest = 100.0f;
  for (int i = 0; i < 60 * 8; ++i) {
    w.world.step();
    closest = std::min(closest, flat_distance(idle.transform().position(), walker.transform().position()));
  }
  EXPECT_LT(flat_distance(idle.transform().position(), stand), 1e-4f) << "it stepped aside for a walker that never touched it";
  EXPECT_GT(closest, 0.9f);
  EXPECT_LT(flat_distance(walker.transform().position(), {8, 0, 11.4f}), 0.3f);

  walker.set_destination(stand);
  w.world.step_frames(60 * 8);
  const float apart = flat_distance(idle.transform().position(), walker.transform().position());
  // Near 1.0 on both sides: not inside the idle agent, yet close enough to count as having arrived
  // beside it.
  EXPECT_GT(apart, 0.9f);
  EXPECT_LT(apart, 1.3f);
}

// A crowd pressing on one spot keeps its agents apart: each stands at least about its radius from
// every other, none inside another, however many push from behind.
TEST(NavAgentCrowd, ACrowdPressingOnOneSpotKeepsItsAgentsApart) {
  NavWorld w;
  const Vec3 spot{0, 0, 10};
  // A 6 by 6 grid, 1.2 apart, so the 36 agents begin clear of each other and any overlap comes
  // from the pressing.
  std::vector<NavMeshAgent*> crowd;
  for (int x = 0; x < 6; ++x)
    for (int z = 0; z < 6; ++z)
      crowd.push_back(&w.agent_at({-11.0f + 1.2f * static_cast<float>(x), 0, 5.0f + 1.2f * static_cast<float>(z)}));
  w.world.step();
  for (int frame = 0; frame < 60 * 10; ++frame) {
    // Set again on each frame, so the agents keep pushing instead of giving up once the spot is
    // taken.
    for (NavMeshAgent* a : crowd) a->set_destination(spot);
    w.world.step();
  }
  float closest = 100.0f;
  for (std::size_t i = 0; i < crowd.size(); ++i) {
    EXPECT_TRUE(crowd[i]->is_on_navmesh());
    // Starting at i + 1 looks at each pair once, 630 pairs for 36 agents, and never measures an
    // agent against itself.
    for (std::size_t j = i + 1; j < crowd.size(); ++j)
      closest = std::min(closest, flat_distance(crowd[i]->transform().position(), crowd[j]->transform().position()));
  }
  EXPECT_GT(closest, 0.8f) << "agents of radius 0.5 pressed into each other";
  // And they did press in: the nearest stands at the spot.
  float nearest = 100.0f;
  for (const NavMeshAgent* a : crowd) nearest = std::min(nearest, flat_distance(a->transform().position(), spot));
  // Without this, a crowd that never came near the spot would pass the test of the gaps.
  EXPECT_LT(nearest, 1.0f);
}

TEST(NavAgentSystem, AgentsWaitForAMeshAndWarnOnceWhenThereIsNone) {
  World world;
  NavSystem nav(world);
  LogCapture log;
  GameObject& go = world.create_object("Early");
  go.transform().set_position({-10, 0, 8});
  NavMeshAgent& agent = go.add_component<NavMeshAgent>();
  agent.set_destination({10, 0, 8});
  // Five frames without a mesh, to show that the warning is not repeated.
  world.step_frames(5);
  EXPECT_EQ(log.count(LogLevel::warning), 1u);
  EXPECT_TRUE(log.contains("has no navigation mesh"));

  std::string error;
  ASSERT_TRUE((error = nav.build(test::ground_with_box(), {}).text()).empty()) << error;
  // Asked straight after the build with no step between: building has to take in agents that were
  // already waiting, along with their destinations.
  EXPECT_TRUE(agent.is_on_navmesh());
  EXPECT_TRUE(agent.has_path());
  for (int i = 0; i < 600; ++i) {
    world.step();
    if (i > 0 && glm::length(agent.velocity()) == 0.0f) break;
  }
  EXPECT_LT(flat_distance(go.transform().position(), {10, 0, 8}), 0.06f);
}

TEST(NavAgentSystem, SystemGoingFirstLeavesAgentsOffTheMesh) {
  World world;
  // Held by pointer so that the system can be destroyed while the world and its agent live on.
  auto nav = std::make_unique<NavSystem>(world);
  std::string error;
  ASSERT_TRUE((error = nav->build(test::ground_with_box(), {}).text()).empty());
  GameObject& go = world.create_object("Orphan");
  go.transform().set_position({-10, 0, 8});
  NavMeshAgent& agent = go.add_component<NavMeshAgent>();
  ASSERT_TRUE(agent.is_on_navmesh());
  nav.reset();
  EXPECT_FALSE(agent.is_on_navmesh());
  // Stepping, disabling and destroying must each work with the system gone. There is nothing left
  // to compare; getting to the end is the check.
  world.step();
  agent.set_enabled(false);
  world.destroy(go);
  world.step();
}

}  // namespace
}  // namespace hv
