// Steady frames of walking agents allocate nothing: counted at malloc, so Detour's own allocator
// is counted with operator new.

#include <gtest/gtest.h>

#include "nav_fixture.hpp"
#include "support/counting_allocator.hpp"

namespace hv {
namespace {

TEST(NavAllocation, FramesOfWalkingChasingAndWarpedAgentsAllocateNothing) {
  test::NavWorld w;
  std::vector<NavMeshAgent*> walkers;
  for (int i = 0; i < 12; ++i) {
    const float x = -15.0f + 2.5f * static_cast<float>(i);
    // Each destination is the start mirrored through the origin, so the straight line between them
    // crosses the box and the path has to bend.
    walkers.push_back(&w.agent_at({x, 0, -15}));
    walkers.back()->set_destination({-x, 0, 15});
  }
  NavMeshAgent& chaser = w.agent_at({-10, 0, 10}, "Chaser");
  NavMeshAgent& hopper = w.agent_at({10, 0, 10}, "Hopper");
  hopper.set_destination({10, 0, -10});
  w.world.step_frames(5);

  int frame = 0;
  auto run_frame = [&] {
    const float angle = static_cast<float>(frame) * 0.01f;
    chaser.set_destination({7.0f * std::cos(angle), 0, 7.0f * std::sin(angle)});
    // The landing spot varies between warps: frame 40 gives z = 10 - 40 % 7 = 5.
    if (frame % 20 == 0) hopper.transform().set_position({10, 0, 10.0f - static_cast<float>(frame % 7)});
    if (frame % 50 == 0) walkers[0]->speed = walkers[0]->speed == 3.5f ? 2.0f : 3.5f;
    for (NavMeshAgent* a : walkers) (void)a->remaining_distance();
    w.world.step();
    ++frame;
  };
  for (int i = 0; i < 30; ++i) run_frame();  // warm up

  // Created only after the warm-up, so buffers that grow to their working size there are not
  // counted. The frame number carries on, so frames 30 to 329 are counted, with fifteen warps and
  // six speed changes.
  test_support::ThreadAllocations counted;
  for (int i = 0; i < 300; ++i) run_frame();
  EXPECT_EQ(counted.count(), 0);
}

}  // namespace
}  // namespace hv
