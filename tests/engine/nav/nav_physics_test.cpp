// Navigation over the physics module: the mesh from navigation-static colliders, and rigid bodies
// that agents drive.

#include <gtest/gtest.h>

#include "engine/nav/nav_mesh_surface.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "nav_fixture.hpp"

namespace hv {
namespace {

using test::flat_distance;

// Returns the collider so that a caller can go on to disable it, make it a trigger or reach its
// object. The size is in full edge lengths.
BoxCollider& box(World& world, std::string_view name, Vec3 center, Vec3 size, bool navigation_static = true) {
  GameObject& go = world.create_object(name);
  go.transform().set_position(center);
  BoxCollider& c = go.add_component<BoxCollider>();
  c.set_size(size);
  c.navigation_static = navigation_static;
  return c;
}

// The fixture's ground and box as colliders, plus colliders that must not count.
void build_scene(World& world) {
  // The fixture's add_box takes half extents and a collider takes full edges, so {40, 1, 40} here
  // is the fixture's {20, 0.5, 20}.
  box(world, "Ground", {0, -0.5f, 0}, {40, 1, 40});
  box(world, "Rock", {0, 1, 0}, {4, 2, 4});
  box(world, "Crate", {8, 1, 8}, {2, 2, 2}, false);                 // not navigation-static
  box(world, "Hidden", {-8, 1, 8}, {2, 2, 2}).game_object().set_active(false);
  box(world, "Disabled", {8, 1, -8}, {2, 2, 2}).set_enabled(false);
  box(world, "Trigger", {-8, 1, -8}, {2, 2, 2}).set_trigger(true);  // a volume, not ground
  GameObject& parent = world.create_object("Off");
  parent.set_active(false);
  // The child's own active flag stays on, so it is left out only if the collection also looks at
  // its parents.
  box(world, "Child", {12, 1, 0}, {2, 2, 2}).transform().set_parent(&parent.transform());
}

TEST(NavFromColliders, NavigationStaticCollidersBuildTheSameMeshAsTheirTriangles) {
  World world;
  PhysicsWorld physics(world);
  build_scene(world);
  NavGeometry from_colliders;
  collect_navigation_geometry(world, from_colliders);
  // Ground and rock at 12 triangles each. One wrongly included collider would raise this to 36.
  EXPECT_EQ(from_colliders.triangle_count(), 24u);
  EXPECT_EQ(from_colliders.solids.size(), 2u);

  auto mesh = test::build_or_fail(from_colliders);
  auto expected = test::build_or_fail(test::ground_with_box());
  ASSERT_TRUE(mesh && expected);
  EXPECT_EQ(mesh->polygon_count(), expected->polygon_count());
  // The first five probes sit where the left-out colliders stand, so a collider counted by mistake
  // would leave a hole there. The last two test the rock's margin and its filled inside.
  const Vec3 probes[] = {{8, 0, 8}, {-8, 0, 8}, {8, 0, -8}, {-8, 0, -8}, {12, 0, 0}, {-2.2f, 0, 0}, {0, 0.2f, 0}};
  for (Vec3 p : probes) {
    Vec3 a{}, b{};
    const bool found_a = mesh->nearest_point(p, {0.5f, 0.5f, 0.5f}, a);
    const bool found_b = expected->nearest_point(p, {0.5f, 0.5f, 0.5f}, b);
    // Finding nothing must agree too, as it should for the probe inside the rock.
    EXPECT_EQ(found_a, found_b) << p.x << ", " << p.z;
    if (found_a && found_b) {
      EXPECT_LT(glm::length(a - b), 1e-3f) << p.x << ", " << p.z;
    }
  }
  std::vector<Vec3> pa, pb;
  EXPECT_EQ(mesh->find_path({-6, 0, 0}, {6, 0, 0}, pa), NavPathStatus::complete);
  expected->find_path({-6, 0, 0}, {6, 0, 0}, pb);
  ASSERT_EQ(pa.size(), pb.size());
  for (std::size_t i = 0; i < pa.size(); ++i) EXPECT_LT(glm::length(pa[i] - pb[i]), 1e-3f);
}

TEST(NavFromColliders, SurfaceBuildsFromTheSceneAndAnAgentWalksRoundTheRock) {
  World world;
  PhysicsWorld physics(world);
  NavSystem nav(world);
  // The colliders must exist before the surface is added, because the surface builds its mesh as
  // it awakes, before any step is run.
  build_scene(world);
  world.create_object("Navigation").add_component<NavMeshSurface>();
  ASSERT_NE(nav.mesh(), nullptr);

  GameObject& walker = world.create_object("Walker");
  // Starting slightly off the centre line makes one way round the rock shorter than the other.
  walker.transform().set_position({-6, 0, 0.2f});
  NavMeshAgent& agent = walker.add_component<NavMeshAgent>();
  agent.set_destination({6, 0, 0});
  for (int i = 0; i < 60 * 8; ++i) {
    world.step();
    // Checked after every step, because the final position alone would not show a shortcut through
    // the rock.
    ASSERT_FALSE(test::inside_box(walker.transform().position(), 0.3f)) << "frame " << i;
  }
  EXPECT_LT(flat_distance(walker.transform().position(), {6, 0, 0}), 0.06f);
}

TEST(NavAgentBody, EnabledAgentDrivesItsRigidBodyWhichNeitherFallsNorFightsIt) {
  World world;
  PhysicsWorld physics(world);
  NavSystem nav(world);
  std::string error;
  // The mesh comes straight from triangles and this world has no ground collider, so nothing but
  // the agent can hold the body up against gravity.
  ASSERT_TRUE((error = nav.build(test::ground_with_box(), {}).text()).empty()) << error;

  GameObject& go = world.create_object("Rabbit");
  go.transform().set_position({-10, 0, 8});
  Rigidbody& body = go.add_component<Rigidbody>();
  go.add_component<CapsuleCollider>().set_center({0, 1, 0});
  NavMeshAgent& agent = go.add_component<NavMeshAgent>();
  // Adding the agent takes over the body at once, without waiting for a step.
  EXPECT_TRUE(body.agent_driven());
  EXPECT_TRUE(body.treated_as_kinematic());

  agent.set_destination({10, 0, 8});
  world.step_frames(60 * 8);
  EXPECT_LT(flat_distance(go.transform().position(), {10, 0, 8}), 0.06f);
  EXPECT_NEAR(go.transform().position().y, 0.0f, 0.05f);

  agent.set_enabled(false);
  EXPECT_FALSE(body.agent_driven());
  agent.set_enabled(true);
  EXPECT_TRUE(body.agent_driven());
  // Destroying the component must release the body just as disabling it does, or the body would
  // stay kinematic with nothing driving it.
  world.destroy(agent);
  EXPECT_FALSE(body.agent_driven());
  EXPECT_FALSE(body.treated_as_kinematic());
}

}  // namespace
}  // namespace hv
