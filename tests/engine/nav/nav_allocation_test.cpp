// Steady frames of walking agents allocate nothing: neither through operator new nor through
// Detour's allocator. Counts both while a frame runs.

#include <cstdlib>
#include <new>

#include <gtest/gtest.h>
#include <recastnavigation/DetourAlloc.h>

#include "nav_fixture.hpp"

namespace {
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;

void* counting_dt_alloc(std::size_t size, dtAllocHint) {
  if (t_counting) ++t_allocations;
  return std::malloc(size);
}
void counting_dt_free(void* p) { std::free(p); }
}  // namespace

// Out of line, so the compiler does not pair the malloc inside with a delete it inlined.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace hv {
namespace {

TEST(NavAllocation, FramesOfWalkingChasingAndWarpedAgentsAllocateNothing) {
  dtAllocSetCustom(counting_dt_alloc, counting_dt_free);
  test::NavWorld w;
  std::vector<NavMeshAgent*> walkers;
  for (int i = 0; i < 12; ++i) {
    const float x = -15.0f + 2.5f * static_cast<float>(i);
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
    if (frame % 20 == 0) hopper.transform().set_position({10, 0, 10.0f - static_cast<float>(frame % 7)});
    if (frame % 50 == 0) walkers[0]->speed = walkers[0]->speed == 3.5f ? 2.0f : 3.5f;
    for (NavMeshAgent* a : walkers) (void)a->remaining_distance();
    w.world.step();
    ++frame;
  };
  for (int i = 0; i < 30; ++i) run_frame();  // warm up

  t_allocations = 0;
  t_counting = true;
  for (int i = 0; i < 300; ++i) run_frame();
  t_counting = false;
  EXPECT_EQ(t_allocations, 0u);
  dtAllocSetCustom(nullptr, nullptr);
}

}  // namespace
}  // namespace hv
