// Ray casts through PhysicsWorld against the same rays on a bare Bullet world holding the same boxes,
// so the engine's overhead shows as a ratio; plus the cost of a sync after one object moved, and of a
// step of a scene with resting bodies and triggers.
//
// Run: ./build/bench/hopvale_bench --benchmark_filter='Raycast|PhysicsStep'
// Ray after a write: ./build/bench/hopvale_bench --benchmark_filter=RaycastAfterWriteOverhead

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace {

constexpr float k_half_field = 100.0f;  // boxes stand on a 200 x 200 ground
constexpr int k_ray_count = 4096;

struct Ray {
  hv::Vec3 origin, direction;
};

// The same scattered boxes and rays for both worlds, from a fixed seed.
struct Scatter {
  std::vector<hv::Vec3> boxes;
  std::vector<Ray> rays;
};

Scatter make_scatter(int boxes) {
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);  // [0, 1)
  };
  Scatter s;
  for (int i = 0; i < boxes; ++i)
    s.boxes.push_back({(next() * 2.0f - 1.0f) * k_half_field, 0.5f, (next() * 2.0f - 1.0f) * k_half_field});
  for (int i = 0; i < k_ray_count; ++i) {
    hv::Vec3 origin{(next() * 2.0f - 1.0f) * k_half_field, 10.0f, (next() * 2.0f - 1.0f) * k_half_field};
    hv::Vec3 direction = glm::normalize(hv::Vec3{next() - 0.5f, -3.0f, next() - 0.5f});
    s.rays.push_back({origin, direction});
  }
  return s;
}

struct EngineScene {
  hv::World world;
  hv::PhysicsWorld physics{world};
  std::vector<hv::GameObject*> boxes;

  explicit EngineScene(const Scatter& s) {
    hv::GameObject& ground = world.create_object("Ground");
    ground.transform().set_position({0.0f, -0.5f, 0.0f});
    ground.add_component<hv::BoxCollider>().set_size({2.0f * k_half_field, 1.0f, 2.0f * k_half_field});
    for (hv::Vec3 p : s.boxes) {
      hv::GameObject& box = world.create_object("Box");
      box.transform().set_position(p);
      box.add_component<hv::BoxCollider>();
      boxes.push_back(&box);
    }
    physics.sync_transforms();
  }
};

struct BulletScene {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
  btBoxShape ground{btVector3(k_half_field, 0.5f, k_half_field)};
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  explicit BulletScene(const Scatter& s) {
    add(ground, {0.0f, -0.5f, 0.0f});
    for (hv::Vec3 p : s.boxes) add(box, p);
  }
  ~BulletScene() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  void add(btCollisionShape& shape, hv::Vec3 p) {
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(&shape);
    object->getWorldTransform().setOrigin(btVector3(p.x, p.y, p.z));
    world.addCollisionObject(object.get());
    objects.push_back(std::move(object));
  }
  bool cast(const Ray& r, float length, float& distance) {
    const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
    const hv::Vec3 end = r.origin + r.direction * length;
    const btVector3 to(end.x, end.y, end.z);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    world.rayTest(from, to, callback);
    distance = callback.m_closestHitFraction * length;
    return callback.hasHit();
  }
};

void PhysicsRaycast(benchmark::State& state) {
  const Scatter scatter = make_scatter(static_cast<int>(state.range(0)));
  EngineScene scene(scatter);
  hv::RaycastHit hit;
  std::size_t i = 0;
  for (auto _ : state) {
    const Ray& r = scatter.rays[i++ & (k_ray_count - 1)];
    benchmark::DoNotOptimize(scene.physics.raycast(r.origin, r.direction, 20.0f, hit));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(PhysicsRaycast)->Arg(100)->Arg(1000)->Arg(10000);

void BulletRaycast(benchmark::State& state) {
  const Scatter scatter = make_scatter(static_cast<int>(state.range(0)));
  BulletScene scene(scatter);
  float distance = 0.0f;
  std::size_t i = 0;
  for (auto _ : state) {
    const Ray& r = scatter.rays[i++ & (k_ray_count - 1)];
    benchmark::DoNotOptimize(scene.cast(r, 20.0f, distance));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BulletRaycast)->Arg(100)->Arg(1000)->Arg(10000);

// Both worlds in one run, batch by batch in turn, so both see the same machine state; the counters give
// rays per second of each and the engine's time per ray over Bullet's.
void RaycastOverhead(benchmark::State& state) {
  const Scatter scatter = make_scatter(static_cast<int>(state.range(0)));
  EngineScene engine(scatter);
  BulletScene bullet(scatter);
  using Clock = std::chrono::steady_clock;
  Clock::duration engine_time{}, bullet_time{};
  std::int64_t rays = 0;
  hv::RaycastHit hit;
  float distance = 0.0f;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const Ray& r : scatter.rays) benchmark::DoNotOptimize(engine.physics.raycast(r.origin, r.direction, 20.0f, hit));
    const auto t1 = Clock::now();
    for (const Ray& r : scatter.rays) benchmark::DoNotOptimize(bullet.cast(r, 20.0f, distance));
    const auto t2 = Clock::now();
    engine_time += t1 - t0;
    bullet_time += t2 - t1;
    rays += k_ray_count;
  }
  const double engine_s = std::chrono::duration<double>(engine_time).count();
  const double bullet_s = std::chrono::duration<double>(bullet_time).count();
  state.counters["engine_rays_per_s"] = static_cast<double>(rays) / engine_s;
  state.counters["bullet_rays_per_s"] = static_cast<double>(rays) / bullet_s;
  state.counters["overhead"] = engine_s / bullet_s;
}
BENCHMARK(RaycastOverhead)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A behaviour moves one object, then casts: the cast pays for one scan of the colliders' transform stamps.
void PhysicsRaycastAfterMove(benchmark::State& state) {
  const Scatter scatter = make_scatter(static_cast<int>(state.range(0)));
  EngineScene scene(scatter);
  hv::RaycastHit hit;
  std::size_t i = 0;
  hv::Transform& mover = scene.boxes.front()->transform();
  for (auto _ : state) {
    mover.set_position({static_cast<float>(i & 7), 0.5f, 0.0f});
    const Ray& r = scatter.rays[i++ & (k_ray_count - 1)];
    benchmark::DoNotOptimize(scene.physics.raycast(r.origin, r.direction, 20.0f, hit));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(PhysicsRaycastAfterMove)->Arg(100)->Arg(1000)->Arg(10000);

// A behaviour moves one object, then casts, in both worlds batch by batch in turn: the engine writes the
// transform and its next ray syncs the mirror; on the bare Bullet world the same box is moved as a Bullet
// user would move it (new pose, then its box in the broadphase) before the same ray. `overhead` is the
// engine's time per move-and-ray over Bullet's; `vs_bare_ray` is the engine's over a bare Bullet ray
// with nothing moved.
void RaycastAfterWriteOverhead(benchmark::State& state) {
  const Scatter scatter = make_scatter(static_cast<int>(state.range(0)));
  EngineScene engine(scatter);
  BulletScene bullet(scatter);
  using Clock = std::chrono::steady_clock;
  Clock::duration engine_time{}, bullet_time{}, bare_time{};
  std::int64_t rays = 0;
  hv::RaycastHit hit;
  float distance = 0.0f;
  hv::Transform& mover = engine.boxes.front()->transform();
  btCollisionObject& bullet_mover = *bullet.objects[1];
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::size_t i = 0;
    for (const Ray& r : scatter.rays) {
      mover.set_position({static_cast<float>(i++ & 7), 0.5f, 0.0f});
      benchmark::DoNotOptimize(engine.physics.raycast(r.origin, r.direction, 20.0f, hit));
    }
    const auto t1 = Clock::now();
    i = 0;
    for (const Ray& r : scatter.rays) {
      bullet_mover.getWorldTransform().setOrigin(btVector3(static_cast<float>(i++ & 7), 0.5f, 0.0f));
      bullet.world.updateSingleAabb(&bullet_mover);
      benchmark::DoNotOptimize(bullet.cast(r, 20.0f, distance));
    }
    const auto t2 = Clock::now();
    for (const Ray& r : scatter.rays) benchmark::DoNotOptimize(bullet.cast(r, 20.0f, distance));
    const auto t3 = Clock::now();
    engine_time += t1 - t0;
    bullet_time += t2 - t1;
    bare_time += t3 - t2;
    rays += k_ray_count;
  }
  const double engine_s = std::chrono::duration<double>(engine_time).count();
  const double bullet_s = std::chrono::duration<double>(bullet_time).count();
  const double bare_s = std::chrono::duration<double>(bare_time).count();
  state.counters["engine_rays_per_s"] = static_cast<double>(rays) / engine_s;
  state.counters["bullet_rays_per_s"] = static_cast<double>(rays) / bullet_s;
  state.counters["overhead"] = engine_s / bullet_s;
  state.counters["vs_bare_ray"] = engine_s / bare_s;
}
BENCHMARK(RaycastAfterWriteOverhead)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One fixed step of a settled scene: bodies resting on the ground, a third of them in trigger volumes.
void PhysicsStep(benchmark::State& state) {
  hv::World world;
  hv::PhysicsWorld physics(world);
  hv::GameObject& ground = world.create_object("Ground");
  ground.transform().set_position({0.0f, -0.5f, 0.0f});
  ground.add_component<hv::BoxCollider>().set_size({200.0f, 1.0f, 200.0f});
  const int bodies = static_cast<int>(state.range(0));
  for (int i = 0; i < bodies; ++i) {
    const float x = static_cast<float>(i % 20) * 3.0f - 30.0f, z = static_cast<float>(i / 20) * 3.0f - 30.0f;
    hv::GameObject& crate = world.create_object("Crate");
    crate.transform().set_position({x, 0.5f, z});
    crate.add_component<hv::BoxCollider>();
    crate.add_component<hv::Rigidbody>();
    if (i % 3 == 0) {
      hv::GameObject& zone = world.create_object("Zone");
      zone.transform().set_position({x, 1.0f, z});
      auto& volume = zone.add_component<hv::BoxCollider>();
      volume.set_trigger(true);
      volume.set_size(hv::Vec3{2.0f});
    }
  }
  for (int i = 0; i < 200; ++i) physics.on_fixed_step(0.02f);
  for (auto _ : state) physics.on_fixed_step(0.02f);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(PhysicsStep)->Arg(100)->Arg(400);

}  // namespace
