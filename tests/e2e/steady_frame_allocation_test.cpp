// A steady-state frame of the gameplay scene allocates nothing on the heap: this program counts
// every allocation at malloc, in every thread, while frames run.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "support/counting_allocator.hpp"
#include "support/process.hpp"

namespace {

// Mallocs once in each update while armed: the frame hook a stray allocation would come from.
class MallocProbe final : public hv::Behaviour {
public:
  void update() override {
    if (!armed) return;
    void* volatile p = std::malloc(24);
    std::free(p);
  }
  bool armed = false;
};

TEST(SteadyFrame, GameplaySceneFramesAllocateNothing) {
  hv::set_log_to_stderr(false);
  test_support::TempDir data;
  hopvale::HostSettings settings;
  settings.scenes_dir = test_support::source_dir() / "scenes";
  settings.data_dir = data.path();
  hopvale::GameHost host(settings);
  std::string error;
  ASSERT_TRUE(host.start(1, error)) << error;
  auto& probe = host.world().create_object("Probe").add_component<MallocProbe>();
  host.world().step_frames(30);  // warm-up: starts, first commits, buffers reach their size
  {
    // The counter sees a malloc made in a frame hook, once a frame.
    probe.armed = true;
    test_support::ProcessAllocations counted;
    host.world().step_frames(10);
    probe.armed = false;
    EXPECT_EQ(counted.count(), 10) << "counted by " << test_support::counting_method();
  }
  test_support::ProcessAllocations counted;
  host.world().step_frames(120);
  EXPECT_EQ(counted.count(), 0) << "counted by " << test_support::counting_method();
  hv::set_log_to_stderr(true);
}

}  // namespace
