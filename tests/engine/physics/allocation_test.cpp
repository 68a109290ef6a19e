// Per-frame physics allocates nothing once a scene runs: queries, steps with contacts and trigger
// stays, and a sync after something moved. Counts this thread's allocations at malloc, Bullet's own
// among them, while the measured code runs.

#include "physics_fixture.hpp"
#include "support/counting_allocator.hpp"

namespace hv::test {
namespace {

template <class F>
long allocations_of(F&& f) {
  test_support::ThreadAllocations counted;
  f();
  return counted.count();
}

// Counts hooks without storing anything, so the test measures the engine and not itself.
class StayCounter : public Behaviour {
public:
  void on_trigger_stay(Collider&) override { ++stays; }
  int stays = 0;
};

TEST(PhysicsAllocation, QueriesAndStepsOfARunningSceneAllocateNothing) {
  {
    PhysicsScene s;
    GameObject& ground = s.spawn("Ground");
    ground.transform().set_local_scale({4.0f, 1.0f, 4.0f});
    ground.add_component<MeshCollider>().set_mesh("plane");
    for (int i = 0; i < 20; ++i) s.body_box("Crate", {static_cast<float>(i % 5) * 2.0f - 4.0f, 0.5f, static_cast<float>(i / 5) * 2.0f - 4.0f});
    auto& zone = s.box("Zone", {0.0f, 1.0f, 0.0f}, {6.0f, 2.0f, 6.0f}, true).add_component<StayCounter>();
    Rigidbody& rabbit = s.body_box("Rabbit", {8.0f, 0.5f, 8.0f});
    rabbit.freeze_rotation(true);
    GameObject& mouth = s.box("Mouth", {8.0f, 0.5f, 8.6f}, Vec3{0.3f}, true);
    mouth.transform().set_parent(&rabbit.transform());
    s.fixed_steps(300);  // settle, and let Bullet size its pools and arrays
    ASSERT_GT(zone.stays, 0);

    std::vector<Collider*> found;
    found.reserve(64);
    RaycastHit hit;
    auto queries = [&] {
      for (int i = 0; i < 50; ++i) s.physics.raycast({static_cast<float>(i % 10) - 5.0f, 5.0f, 0.0f}, k_down, 10.0f, hit);
      for (int i = 0; i < 10; ++i) s.physics.spherecast({0.0f, 5.0f, static_cast<float>(i) - 5.0f}, 0.3f, k_down, hit, 10.0f);
      for (int i = 0; i < 10; ++i) s.physics.overlap_sphere({0.0f, 0.5f, 0.0f}, 2.0f, found);
    };
    queries();
    EXPECT_EQ(allocations_of(queries), 0) << "queries";

    auto moving_frame = [&] {
      rabbit.set_velocity({1.0f, 0.0f, 0.0f});
      rabbit.transform().rotate(k_up, 2.0f);  // turning by its transform, as the rabbit does
      s.physics.raycast(rabbit.transform().position() + Vec3{0.0f, 0.1f, 0.0f}, k_down, 0.3f, hit);
      s.fixed_steps(1);
    };
    for (int i = 0; i < 20; ++i) moving_frame();
    EXPECT_EQ(allocations_of(moving_frame), 0) << "a step with contacts, triggers and a turning body";
    EXPECT_EQ(allocations_of([&] { s.fixed_steps(10); }), 0) << "steps with sleeping bodies";
  }
}

}  // namespace
}  // namespace hv::test
