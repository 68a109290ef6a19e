// Ray casts, sphere casts and overlaps: what they hit, what they leave out, and that they see the
// scene as it is at the moment of the call.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics_fixture.hpp"

namespace hv::test {
namespace {

// Checks what ray casts, sphere casts and sphere overlaps report, against distances worked out by
// hand and, for a crowd of boxes, against an independent intersection routine. A test builds a
// PhysicsScene, changes it through components and transforms, and queries it, often with no step
// in between, so a query has to pick up pending changes by itself. Where a step or query comes
// first, it registers the colliders, so that a later change acts on something already known.
// Parameterised suites repeat one scenario across shapes, cast kinds and ways of leaving the
// world.
constexpr float k_eps = 1e-3f;

// ---------------------------------------------------------------- starting inside

enum class Cast { ray, sphere };
// The name becomes part of the test's name, so it must be unique in the suite and made of letters,
// digits or underscores.
struct InsideCase {
  const char* name;
  ShapeKind shape;
  Cast cast;
};

class CastFromInside : public ::testing::TestWithParam<InsideCase> {};

TEST_P(CastFromInside, SkipsTheColliderItStartsInAndHitsTheNextOne) {
  PhysicsScene s;
  GameObject& inner = s.spawn("Inner");
  switch (GetParam().shape) {
    case ShapeKind::box: inner.add_component<BoxCollider>(); break;
    case ShapeKind::sphere: inner.add_component<SphereCollider>(); break;
    default: inner.add_component<CapsuleCollider>(); break;
  }
  s.box("Wall", {3.0f, 0.0f, 0.0f});
  RaycastHit hit;
  // From the centre and from off-centre, as the rabbit's ground ray starts inside its own capsule.
  for (Vec3 origin : {Vec3{0.0f}, Vec3{0.2f, 0.3f, -0.1f}}) {
    // The two calls order their arguments differently: raycast takes the distance before the hit,
    // spherecast after it.
    const bool found = GetParam().cast == Cast::ray ? s.physics.raycast(origin, k_right, 10.0f, hit)
                                                    : s.physics.spherecast(origin, 0.2f, k_right, hit, 10.0f);
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.object->name(), "Wall");
    // The wall's near face is at 3 - 0.5 = 2.5. A sphere cast measures the travel of its centre,
    // so contact comes one radius sooner: from x = 0.2 the ray reports 2.3 and the sphere 2.1.
    const float expected = 2.5f - origin.x - (GetParam().cast == Cast::sphere ? 0.2f : 0.0f);
    EXPECT_NEAR(hit.distance, expected, 1e-2f);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CastFromInside,
                         ::testing::Values(InsideCase{"BoxRay", ShapeKind::box, Cast::ray},
                                           InsideCase{"SphereRay", ShapeKind::sphere, Cast::ray},
                                           InsideCase{"CapsuleRay", ShapeKind::capsule, Cast::ray},
                                           InsideCase{"BoxSphereCast", ShapeKind::box, Cast::sphere},
                                           InsideCase{"SphereSphereCast", ShapeKind::sphere, Cast::sphere},
                                           InsideCase{"CapsuleSphereCast", ShapeKind::capsule, Cast::sphere}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A body's compound is tested leaf by leaf: the leaf the cast starts in is skipped, the body's other
// leaves still count (the rabbit's headroom sphere starts in its capsule and may meet its foot box).
TEST(CastFromInside, SkipsOnlyTheLeafOfABodyItStartsInAndHitsTheBodysOtherCollider) {
  for (Cast cast : {Cast::ray, Cast::sphere}) {
    PhysicsScene s;
    GameObject& rabbit = s.spawn("Rabbit");
    auto& capsule = rabbit.add_component<CapsuleCollider>();
    capsule.set_radius(0.5f);
    capsule.set_height(2.0f);
    GameObject& foot = s.spawn("Foot", {2.0f, 0.0f, 0.0f}, &rabbit.transform());
    foot.add_component<BoxCollider>();
    auto& body = rabbit.add_component<Rigidbody>();
    body.is_kinematic = true;
    s.box("Wall", {5.0f, 0.0f, 0.0f});
    RaycastHit hit;
    const bool found = cast == Cast::ray ? s.physics.raycast({0.1f, 0.2f, 0.0f}, k_right, 10.0f, hit)
                                         : s.physics.spherecast({0.1f, 0.2f, 0.0f}, 0.2f, k_right, hit, 10.0f);
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.object->name(), "Foot");
    // The hit names the child object that carries the box, while the body is the one on its
    // parent.
    EXPECT_EQ(hit.rigidbody, &body);
    // The foot's near face is at 1.5, so from x = 0.1 the ray travels 1.4 and the sphere 1.2.
    // Skipping the whole body would give the wall at 4.4 for the ray.
    EXPECT_NEAR(hit.distance, 1.4f - (cast == Cast::sphere ? 0.2f : 0.0f), 1e-2f);
  }
}

TEST(SphereCast, SkipsEveryColliderTheSphereOverlapsAtItsStart) {
  PhysicsScene s;
  s.box("Touching", {0.0f, -0.45f, 0.0f}, {4.0f, 0.5f, 4.0f});  // overlaps the start sphere from below
  s.box("Far", {0.0f, 0.0f, 5.0f});
  RaycastHit hit;
  // The slab's top is at -0.45 + 0.25 = -0.2, so the sphere's centre starts above it while its
  // lower part reaches in. Overlap at the start is what counts, not whether the centre is inside.
  ASSERT_TRUE(s.physics.spherecast({0.0f, 0.0f, 0.0f}, 0.5f, k_forward, hit, 10.0f));
  EXPECT_EQ(hit.object->name(), "Far");
  // The far box's face is at 4.5. The centre stops 0.5 short of it, after 4.0, while the reported
  // point lies on the face.
  EXPECT_NEAR(hit.distance, 4.0f, 1e-2f);
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-2f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
}

TEST(SphereCast, SkipsAMeshItStartsInEvenWhereTheMeshLiesFurtherAlong) {
  PhysicsScene s;
  // A hollow box of triangles; the sphere starts on its floor and moves towards its wall.
  GameObject& room = s.spawn("Room", {0.0f, 2.0f, 0.0f});
  room.transform().set_local_scale(Vec3{4.0f});
  room.add_component<MeshCollider>().set_mesh("box");
  s.box("Outside", {0.0f, 0.5f, 4.0f});
  RaycastHit hit;
  // The room spans y from 0 to 4 and z from -2 to 2. The sphere's bottom is at -0.1, so it touches
  // the floor, and that leaves out the whole mesh, including the wall it would meet after 1.6
  // units.
  ASSERT_TRUE(s.physics.spherecast({0.0f, 0.3f, 0.0f}, 0.4f, k_forward, hit, 10.0f));
  EXPECT_EQ(hit.object->name(), "Outside");
}

// ---------------------------------------------------------------- what a hit holds

TEST(Raycast, ReportsTheClosestHitWithItsColliderObjectBodyPointNormalAndDistance) {
  PhysicsScene s;
  s.ground();
  Rigidbody& crate = s.body_box("Crate", {0.0f, 0.5f, 0.0f});
  crate.use_gravity = false;
  // This box lies wholly beneath the ground's surface under the crate, so a cast that returned
  // some hit on its path instead of the closest could name it.
  s.box("Behind", {0.0f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.5f});
  RaycastHit hit;
  ASSERT_TRUE(s.ray({0.0f, 5.0f, 0.0f}, {0.0f, -2.0f, 0.0f}, hit));  // direction need not be unit length
  EXPECT_EQ(hit.object, &crate.game_object());
  EXPECT_EQ(hit.collider, crate.game_object().get_component<Collider>());
  EXPECT_EQ(hit.rigidbody, &crate);
  EXPECT_NEAR(hit.point.y, 1.0f, k_eps);
  EXPECT_NEAR(hit.normal.y, 1.0f, k_eps);
  // Distance is in world units, from 5 down to the crate's top at 1. Counted in lengths of the
  // direction vector it would be 2.
  EXPECT_NEAR(hit.distance, 4.0f, k_eps);

  ASSERT_TRUE(s.ray({5.0f, 5.0f, 0.0f}, k_down, hit));
  EXPECT_EQ(hit.object->name(), "Ground");
  // The ground has no body, so the field must be cleared although the previous cast left the
  // crate's body in the same struct.
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_FALSE(s.ray({5.0f, 5.0f, 0.0f}, k_down, hit, 4.9f)) << "the ground is beyond max_distance";
  EXPECT_FALSE(s.ray({5.0f, 5.0f, 0.0f}, Vec3{0.0f}, hit)) << "a zero direction hits nothing";
}

// A packed crowd of turned, overlapping boxes on bodies (their boxes off the body's origin, as a
// creature's are) and on their own: every ray, short or long, reports the nearest box a plain
// geometric answer finds, whichever of the many candidates the broadphase hands it first.
TEST(Raycast, FindsTheNearestBoxInAPackedCrowdOfOverlappingOnes) {
  PhysicsScene s;
  // Keeps the size and centre a box was given, so the expected answer is computed without asking
  // its collider.
  struct Placed {
    GameObject* object;
    Vec3 size, center;
  };
  std::vector<Placed> boxes;
  std::uint32_t seed = 7;
  auto next = [&] {
    // The fixed seed makes runs repeatable. Unsigned arithmetic wraps, and dropping the low 8 bits
    // leaves 24, which a float holds exactly; dividing by 2^24 gives a value from 0 up to but not
    // including 1.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 120; ++i) {
    const Vec3 at{next() * 8.0f - 4.0f, 0.0f, next() * 8.0f - 4.0f};
    const Vec3 size{0.8f, 0.7f, 1.5f};
    const Vec3 center = i % 3 == 0 ? Vec3{0.0f} : Vec3{0.0f, 0.4f, 0.0f};
    GameObject& object = s.box("Box" + std::to_string(i), at, size);
    object.get_component<BoxCollider>()->set_center(center);
    object.transform().set_euler_angles({0.0f, next() * 360.0f, 0.0f});
    // No step runs in this test, so the overlapping bodies are not pushed apart and the boxes stay
    // where the expected answer assumes them.
    if (i % 3 != 0) object.add_component<Rigidbody>().use_gravity = false;
    boxes.push_back({&object, size, center});
  }
  // The ray's entry into a box, in the box's own frame: Kay and Kajiya's slabs.
  auto enter = [](const Placed& b, Vec3 origin, Vec3 direction, float reach, float& t) {
    const Transform& tr = b.object->transform();
    // Taking the ray into the box's frame turns a rotated box into an axis-aligned one. Rotation
    // keeps lengths, so t remains a world distance. This relies on the boxes being unscaled.
    const Vec3 o = glm::inverse(tr.rotation()) * (origin - tr.position()) - b.center;
    const Vec3 d = glm::inverse(tr.rotation()) * direction;
    float lo = 0.0f, hi = reach;
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
      const float h = 0.5f * b.size[a];
      // Has to come before the `continue` below, or an axis the ray runs parallel to would not
      // count towards being inside.
      inside = inside && std::fabs(o[a]) < h;
      // A ray parallel to this pair of faces cannot be divided through: it is either outside them
      // along its whole length or not limited by them.
      if (std::fabs(d[a]) < 1e-9f) {
        if (std::fabs(o[a]) > h) return false;
        continue;
      }
      // The ray is between this pair of faces from t0 to t1, and the overlap of the three spans is
      // its path through the box. With o = -2, d = 1 and h = 0.5 the span is 1.5 to 2.5. The swap
      // covers a negative d, and an empty overlap means a miss.
      float t0 = (-h - o[a]) / d[a], t1 = (h - o[a]) / d[a];
      if (t0 > t1) std::swap(t0, t1);
      lo = std::max(lo, t0);
      hi = std::min(hi, t1);
      if (lo > hi) return false;
    }
    t = lo;
    // A box the ray starts in does not count, matching the raycast's rule of skipping the collider
    // it starts in.
    return !inside && lo > 0.0f;
  };
  int hits = 0;
  for (int r = 0; r < 400; ++r) {
    const Vec3 origin{next() * 9.0f - 4.5f, 0.2f + next() * 0.6f, next() * 9.0f - 4.5f};
    const float angle = next() * 6.2831853f;
    const Vec3 direction = glm::normalize(Vec3{std::cos(angle), next() * 0.2f - 0.1f, std::sin(angle)});
    // Alternate rays are cut at 1 unit, so the reach limit is tested as well as the order of hits
    // along a long ray.
    const float reach = r % 2 == 0 ? 1.0f : 12.0f;
    const Placed* nearest = nullptr;
    float best = reach;
    for (const Placed& b : boxes) {
      float t = 0.0f;
      if (enter(b, origin, direction, reach, t) && t < best) {
        best = t;
        nearest = &b;
      }
    }
    RaycastHit hit;
    const bool found = s.physics.raycast(origin, direction, reach, hit);
    ASSERT_EQ(found, nearest != nullptr) << "ray " << r;
    if (!found) continue;
    ++hits;
    EXPECT_NEAR(hit.distance, best, 1e-3f) << "ray " << r;
    // Two boxes entered within rounding of each other may come either way; otherwise it is that one.
    if (hit.object != nearest->object) {
      float t = 0.0f;
      const Placed* reported = nullptr;
      for (const Placed& b : boxes)
        if (b.object == hit.object) reported = &b;
      ASSERT_NE(reported, nullptr);
      // The reported box must itself be entered at the nearest distance, so a wrong object paired
      // with a plausible distance does not pass.
      ASSERT_TRUE(enter(*reported, origin, direction, reach, t)) << "ray " << r;
      EXPECT_NEAR(t, best, 1e-4f) << "ray " << r;
    }
  }
  // Without this bound the loop could pass with rays that met nothing.
  EXPECT_GT(hits, 100) << "the crowd is packed: most rays meet a box";
}

// ---------------------------------------------------------------- layers and triggers

// Rays against boxes take the engine's own slab test: turned, stretched and grazed boxes report the
// face, the normal and the distance a plain geometric answer gives.
TEST(Raycast, HitsTurnedAndStretchedBoxesOnTheRightFace) {
  struct Case {
    const char* name;
    Vec3 box, size, euler, origin, direction;
    bool hit;
    float distance;
    Vec3 normal;
  };
  // Half the diagonal of a unit square, and also the size of both non-zero parts of a 45-degree
  // unit normal. The turned box has its corner at z = 5 - 0.707; at x = 0.2 the slanted face lies
  // 0.2 further, at about 4.493. At x = 0.8 the ray is beyond the side corner at 0.707 and misses.
  const float d = std::sqrt(0.5f);
  const Case cases[] = {
      {"axis aligned", {3, 0, 0}, Vec3{1.0f}, {0, 0, 0}, {0, 0, 0}, k_right, true, 2.5f, {-1, 0, 0}},
      {"stretched and stood up", {0, 4, 0}, {2, 1, 1}, {0, 0, 90}, {0, 0, 0}, k_up, true, 3.0f, {0, -1, 0}},
      {"turned 45 degrees, hit off centre", {0, 0, 5}, Vec3{1.0f}, {0, 45, 0}, {0.2f, 0, 0}, k_forward, true, 5.0f - (d - 0.2f), {d, 0, -d}},
      {"turned 45 degrees, passed beside", {0, 0, 5}, Vec3{1.0f}, {0, 45, 0}, {0.8f, 0, 0}, k_forward, false, 0.0f, {0, 0, 0}},
      {"from behind, short of it", {3, 0, 0}, Vec3{1.0f}, {0, 0, 0}, {0, 0, 0}, k_left, false, 0.0f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    PhysicsScene s;
    GameObject& box = s.box("Box", c.box, c.size);
    // The size is in the box's own axes and turns with it: (2, 1, 1) turned 90 degrees about z
    // stands 2 tall, so from a centre at y = 4 its lower face is at 3.
    box.transform().set_euler_angles(c.euler);
    RaycastHit hit;
    const bool found = s.physics.raycast(c.origin, c.direction, 10.0f, hit);
    ASSERT_EQ(found, c.hit) << c.name;
    if (!found) continue;
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.name;
    EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0.0f, 1e-3f) << c.name;
    EXPECT_NEAR(glm::distance(hit.point, c.origin + c.direction * c.distance), 0.0f, 1e-3f) << c.name;
  }
}

TEST(QueryLayers, TheDefaultMaskLeavesOutIgnoreRaycastAndAMaskPicksLayers) {
  PhysicsScene s;
  s.ground();
  GameObject& hidden = s.box("Hidden", {0.0f, 1.0f, 0.0f});
  hidden.set_layer(s.world.layer_from_name("Ignore Raycast"));
  GameObject& walls = s.box("Wall", {0.0f, 3.0f, 0.0f});
  walls.set_layer(8);
  struct Case {
    int mask;
    const char* first;
  };
  // From y = 10 downwards the ray can meet Wall at 3.5, Hidden at 1.5 and Ground at 0. Bit n of
  // the mask lets layer n in, so clearing bit 8 uncovers Hidden, bit 0 alone leaves Ground, and an
  // empty mask hits nothing.
  const Case cases[] = {
      {k_default_raycast_layers, "Wall"},
      {k_all_layers, "Wall"},
      {~(1 << 8), "Hidden"},
      {1 << 0, "Ground"},
      {0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.ray_name({0.0f, 10.0f, 0.0f}, k_down, 100.0f, c.mask), c.first) << "mask " << c.mask;
    RaycastHit hit;
    const bool swept = s.physics.spherecast({0.0f, 10.0f, 0.0f}, 0.25f, k_down, hit, 100.0f, c.mask);
    EXPECT_EQ(swept ? hit.object->name() : std::string(), c.first) << "sphere cast, mask " << c.mask;
  }
  hidden.set_layer(0);  // read at query time, no re-registration needed
  EXPECT_EQ(s.ray_name({0.0f, 10.0f, 0.0f}, k_down, 100.0f, ~(1 << 8)), "Hidden");
}

TEST(QueryTriggers, TriggersAreHitByDefaultAndLeftOutOnRequest) {
  PhysicsScene s;
  s.box("Volume", {0.0f, 0.0f, 2.0f}, Vec3{1.0f}, true);
  s.box("Wall", {0.0f, 0.0f, 5.0f});
  RaycastHit hit;
  for (Cast cast : {Cast::ray, Cast::sphere}) {
    auto first = [&](QueryTriggers q) {
      const bool found = cast == Cast::ray ? s.physics.raycast({}, k_forward, 10.0f, hit, k_default_raycast_layers, q)
                                           : s.physics.spherecast({}, 0.3f, k_forward, hit, 10.0f, k_default_raycast_layers, q);
      return found ? hit.object->name() : std::string();
    };
    EXPECT_EQ(first(QueryTriggers::collide), "Volume");
    // Volume's near face is at 1.5 and Wall's at 4.5 on the same line, so an ignored trigger must
    // let the cast pass through and not end it.
    EXPECT_EQ(first(QueryTriggers::ignore), "Wall");
  }
  std::vector<Collider*> found;
  EXPECT_EQ(s.physics.overlap_sphere({0.0f, 0.0f, 2.0f}, 0.1f, found), 1);
  EXPECT_EQ(s.physics.overlap_sphere({0.0f, 0.0f, 2.0f}, 0.1f, found, k_all_layers, QueryTriggers::ignore), 0);
}

// ---------------------------------------------------------------- membership

struct MembershipCase {
  const char* name;
  std::function<void(GameObject& target, GameObject& parent)> leave;
  std::function<void(GameObject& target, GameObject& parent)> rejoin;  // null: gone for good
};

class QueryMembership : public ::testing::TestWithParam<MembershipCase> {};

TEST_P(QueryMembership, ACollidersIsOutOfTheWorldAtOnceAndBackWhenEnabled) {
  PhysicsScene s;
  s.ground();
  GameObject& parent = s.spawn("Parent");
  GameObject& target = s.spawn("Target", {0.0f, 1.0f, 0.0f}, &parent.transform());
  target.add_component<BoxCollider>();
  // This first query also brings the collider into the physics world, so `leave` acts on one that
  // is registered.
  ASSERT_EQ(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Target");
  GetParam().leave(target, parent);
  EXPECT_EQ(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Ground") << "the very next query";
  // Steps must not bring the collider back, and a destroyed object, which is freed during a step,
  // must leave nothing behind for a query to find.
  s.fixed_steps(2);
  EXPECT_EQ(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Ground");
  // A std::function made from nullptr tests false, so the destroyed cases end here.
  if (GetParam().rejoin) {
    GetParam().rejoin(target, parent);
    EXPECT_EQ(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Target");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QueryMembership,
    ::testing::Values(
        MembershipCase{"DisabledCollider", [](GameObject& target, GameObject&) { target.get_component<Collider>()->set_enabled(false); },
                       [](GameObject& target, GameObject&) { target.get_component<Collider>()->set_enabled(true); }},
        MembershipCase{"InactiveObject", [](GameObject& target, GameObject&) { target.set_active(false); },
                       [](GameObject& target, GameObject&) { target.set_active(true); }},
        MembershipCase{"InactiveParent", [](GameObject&, GameObject& parent) { parent.set_active(false); },
                       [](GameObject&, GameObject& parent) { parent.set_active(true); }},
        MembershipCase{"DestroyedObject", [](GameObject& target, GameObject&) { target.world().destroy(target); }, nullptr},
        MembershipCase{"DestroyedCollider",
                       [](GameObject& target, GameObject&) { target.world().destroy(*target.get_component<Collider>()); }, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------- transforms as they are now

TEST(QuerySync, QueriesSeeTransformsWrittenSinceTheLastStep) {
  struct Case {
    const char* name;
    std::function<void(GameObject& target, GameObject& parent)> move;
    Vec3 probe;  // a downward ray from here must hit Target afterwards
  };
  // Target starts at (0, 1, 0) under a parent at the origin. A 90-degree turn about z carries it
  // to (-1, 0, 0). Scaling by 3 puts it at y = 3 with half-width 1.5, so the probe at x = 1.2 hits
  // where the unscaled half-width of 0.5 would miss.
  const Case cases[] = {
      {"own position", [](GameObject& t, GameObject&) { t.transform().set_position({4.0f, 1.0f, 0.0f}); }, {4.0f, 5.0f, 0.0f}},
      {"parent position", [](GameObject&, GameObject& p) { p.transform().set_position({-4.0f, 0.0f, 0.0f}); }, {-4.0f, 5.0f, 0.0f}},
      {"parent rotation", [](GameObject&, GameObject& p) { p.transform().set_rotation(angle_axis(90.0f, k_forward)); },
       {-1.0f, 5.0f, 0.0f}},
      {"parent scale", [](GameObject&, GameObject& p) { p.transform().set_local_scale(Vec3{3.0f}); }, {1.2f, 5.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    PhysicsScene s;
    GameObject& parent = s.spawn("Parent");
    GameObject& target = s.box("Target", {0.0f, 1.0f, 0.0f});
    target.transform().set_parent(&parent.transform());
    // Registers the collider at its old pose, so the move below has to be noticed as a change and
    // not as a first registration.
    s.fixed_steps(1);
    ASSERT_EQ(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Target") << c.name;
    c.move(target, parent);
    EXPECT_EQ(s.ray_name(c.probe, k_down), "Target") << c.name;
  }
}

TEST(Raycast, SeesAColliderMovedByAnAncestorItGainedAfterItsLastQuery) {
  PhysicsScene s;
  GameObject& parent = s.spawn("Parent");
  GameObject& target = s.box("Target", {0.0f, 1.0f, 0.0f});
  GameObject& scanner = s.spawn("Scanner");
  target.transform().set_parent(&parent.transform());
  s.fixed_steps(1);
  ASSERT_EQ(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Target");
  // A transform no collider depends on turns between casts; the mirror stays as it was.
  scanner.transform().set_rotation(angle_axis(10.0f, k_up));
  ASSERT_EQ(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Target");
  // The parent goes under a grandparent no query has seen yet, which then moves.
  GameObject& grand = s.spawn("Grand");
  parent.transform().set_parent(&grand.transform());
  // This query between the re-parenting and the move matters: it takes in the new parent chain
  // while the pose is unchanged, so Grand's later move has to reach Target through an ancestor it
  // did not have before.
  ASSERT_EQ(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Target");
  grand.transform().set_position({6.0f, 0.0f, 0.0f});
  EXPECT_EQ(s.ray_name({6.0f, 5.0f, 0.0f}, k_down), "Target");
  EXPECT_NE(s.ray_name({0.0f, 5.0f, 0.0f}, k_down), "Target");
}

TEST(QuerySync, SeesEveryMovedObjectAfterAMovedOneWasDestroyedBeforeTheQuery) {
  PhysicsScene s;
  GameObject& a = s.box("A", {0.0f, 1.0f, 0.0f});
  GameObject& b = s.box("B", {3.0f, 1.0f, 0.0f});
  GameObject& rider = s.spawn("Rider", {6.0f, 0.0f, 0.0f});
  GameObject& seat = s.box("Seat", {6.0f, 1.0f, 0.0f});
  seat.transform().set_parent(&rider.transform());
  // Makes Seat's box part of Rider's body, so the test covers a collider that moves with a body as
  // well as ones that stand alone.
  rider.add_component<Rigidbody>().is_kinematic = true;
  s.fixed_steps(1);
  ASSERT_EQ(s.ray_name({3.0f, 5.0f, 0.0f}, k_down), "B");
  a.transform().set_position({0.0f, 1.0f, 8.0f});
  b.transform().set_position({3.0f, 1.0f, 8.0f});
  rider.transform().set_position({6.0f, 0.0f, 8.0f});
  s.world.destroy(a);
  s.fixed_steps(1);  // frees A, whose transform is on the moved list
  // B moves a second time after the step that frees A. If removing A upset the record of moved
  // transforms, this write could be lost and the ray would not find B at z = -8.
  b.transform().set_position({3.0f, 1.0f, -8.0f});
  EXPECT_EQ(s.ray_name({3.0f, 5.0f, -8.0f}, k_down), "B");
  EXPECT_EQ(s.ray_name({6.0f, 5.0f, 8.0f}, k_down), "Seat");
  EXPECT_EQ(s.ray_name({0.0f, 5.0f, 8.0f}, k_down), "");
}

// ---------------------------------------------------------------- run-time shape changes

TEST(CapsuleCollider, AHeightAndCentreChangedAtRunTimeAreSeenByTheNextQuery) {
  PhysicsScene s;
  GameObject& rabbit = s.spawn("Rabbit");
  auto& capsule = rabbit.add_component<CapsuleCollider>();
  capsule.set_radius(0.3f);
  capsule.set_height(1.8f);
  capsule.set_center({0.0f, 0.9f, 0.0f});
  RaycastHit hit;
  ASSERT_TRUE(s.ray({0.0f, 5.0f, 0.0f}, k_down, hit));
  // The height includes the round ends: 1.8 centred at 0.9 spans y from 0 to 1.8, so the level ray
  // at 1.2 meets it too.
  EXPECT_NEAR(hit.point.y, 1.8f, k_eps);
  EXPECT_EQ(s.ray_name({-3.0f, 1.2f, 0.0f}, k_right), "Rabbit");
  // Crouch: half the height, half the centre.
  capsule.set_height(0.9f);
  capsule.set_center({0.0f, 0.45f, 0.0f});
  ASSERT_TRUE(s.ray({0.0f, 5.0f, 0.0f}, k_down, hit));
  EXPECT_NEAR(hit.point.y, 0.9f, k_eps);
  EXPECT_EQ(s.ray_name({-3.0f, 1.2f, 0.0f}, k_right), "") << "the head room is free now";
  capsule.set_direction(0);  // lying along x: the straight part spans x in [-0.15, 0.15]
  ASSERT_TRUE(s.ray({0.1f, 5.0f, 0.0f}, k_down, hit));
  EXPECT_NEAR(hit.point.y, 0.75f, 5e-3f);  // upright it would be 0.88 here
}

// ---------------------------------------------------------------- meshes

TEST(MeshCollider, AScaledPlaneIsHitFromAboveOnlyAndHoldsABody) {
  PhysicsScene s;
  GameObject& ground = s.spawn("Ground");
  ground.transform().set_local_scale({2.0f, 1.0f, 2.0f});
  ground.add_component<MeshCollider>().set_mesh("plane");
  RaycastHit hit;
  ASSERT_TRUE(s.ray({9.0f, 3.0f, -9.0f}, k_down, hit)) << "the plane reaches 10 units out at scale 2";
  EXPECT_NEAR(hit.point.y, 0.0f, k_eps);
  EXPECT_NEAR(hit.normal.y, 1.0f, k_eps);
  EXPECT_FALSE(s.ray({0.0f, -3.0f, 0.0f}, k_up, hit)) << "its underside is not a surface";

  Rigidbody& ball = s.spawn("Ball", {0.0f, 2.0f, 0.0f}).add_component<Rigidbody>();
  ball.game_object().add_component<SphereCollider>();
  // Falling 1.5 m takes about 0.55 s, so 3 s leaves time to settle; the sphere of radius 0.5 then
  // rests with its centre at 0.5.
  s.fixed_steps(150);
  EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.05f);
}

TEST(OverlapSphere, ListsTouchingCollidersInCreationOrder) {
  PhysicsScene s;
  s.box("Late", {5.0f, 0.0f, 0.0f});
  s.box("A", {0.9f, 0.0f, 0.0f});
  s.spawn("B", {-0.9f, 0.0f, 0.0f}).add_component<SphereCollider>();
  s.box("Far", {0.0f, 3.0f, 0.0f});
  s.box("C", {0.0f, 0.0f, 1.4f}, Vec3{2.0f}).set_layer(4);
  std::vector<Collider*> found;
  // A, B and C come within 0.4 of the centre, inside the 0.5 radius: 0.9 - 0.5 for the first two
  // and 1.4 - 1 for the larger box. Late begins at 4.5 and Far at 2.5. The assert guards the three
  // reads below.
  ASSERT_EQ(s.physics.overlap_sphere({}, 0.5f, found), 3);
  EXPECT_EQ(found[0]->game_object().name(), "A");
  EXPECT_EQ(found[1]->game_object().name(), "B");
  EXPECT_EQ(found[2]->game_object().name(), "C");
  EXPECT_EQ(s.physics.overlap_sphere({}, 0.5f, found, ~(1 << 4)), 2);
}

}  // namespace
}  // namespace hv::test
