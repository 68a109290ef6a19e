// What colliders tell the navigation builder (bounds and surface triangles), and the built-in mesh
// data they and the renderer share.

#include <functional>

#include "engine/core/mesh.hpp"
#include "physics_fixture.hpp"

namespace hv::test {
namespace {

// Every triangle faces away from `inside`, and every vertex lies in `bounds`.
void expect_closed_outward_surface(const std::vector<Vec3>& vertices, const std::vector<int>& indices, Vec3 inside,
                                   const Bounds& bounds, const char* what) {
  // A failed assert leaves just this helper, not the test that called it, so the caller goes on
  // with its next case.
  ASSERT_FALSE(indices.empty()) << what;
  ASSERT_EQ(indices.size() % 3, 0u) << what;
  for (std::size_t i = 0; i < indices.size(); i += 3) {
    // The cast turns a negative index into a huge unsigned one, so this single comparison catches
    // both ends of the range before the vertices are read.
    for (int k = 0; k < 3; ++k) ASSERT_LT(static_cast<std::size_t>(indices[i + static_cast<std::size_t>(k)]), vertices.size()) << what;
    const Vec3 a = vertices[static_cast<std::size_t>(indices[i])], b = vertices[static_cast<std::size_t>(indices[i + 1])],
               c = vertices[static_cast<std::size_t>(indices[i + 2])];
    // The winding gives the normal's direction, and its length is twice the triangle's area.
    // Triangles with next to no area have no usable direction and are passed over.
    const Vec3 n = glm::cross(b - a, c - a);
    if (glm::length(n) < 1e-8f) continue;
    // Comparing with the direction from `inside` to the centroid holds for convex shapes; a shape
    // with hollows could have correct triangles that fail it.
    EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f - inside), 0.0f) << what << ", triangle " << i / 3;
  }
  const Vec3 slack{1e-4f};
  for (Vec3 v : vertices) {
    EXPECT_TRUE((Bounds{bounds.min - slack, bounds.max + slack}.contains(v))) << what;
  }
}

TEST(ColliderGeometry, BoundsAndTrianglesFollowTheTransformOfEachShape) {
  PhysicsScene s;
  struct Case {
    const char* name;
    std::function<Collider&(GameObject&)> make;
    Vec3 size;  // expected world box size
  };
  const Quat turn = angle_axis(90.0f, k_forward);  // x goes to y
  // Sizes are the local size times the scale (1, 2, 2), with x and y then changing places under
  // the turn. The box goes from (1, 2, 3) to (1, 4, 6) to (4, 1, 6). The sphere takes the largest
  // scale, 2. The capsule's height 3 follows x at scale 1 while its width 1 doubles, giving (3, 2,
  // 2) and then (2, 3, 2).
  const Case cases[] = {
      {"box", [](GameObject& g) -> Collider& { auto& c = g.add_component<BoxCollider>(); c.set_size({1.0f, 2.0f, 3.0f}); return c; },
       {4.0f, 1.0f, 6.0f}},
      {"sphere", [](GameObject& g) -> Collider& { auto& c = g.add_component<SphereCollider>(); c.set_radius(0.5f); return c; },
       {2.0f, 2.0f, 2.0f}},
      {"capsule along x",
       [](GameObject& g) -> Collider& {
         auto& c = g.add_component<CapsuleCollider>();
         c.set_direction(0);
         c.set_height(3.0f);
         return c;
       },
       {2.0f, 3.0f, 2.0f}},
      {"mesh", [](GameObject& g) -> Collider& { auto& c = g.add_component<MeshCollider>(); c.set_mesh("box"); return c; },
       {2.0f, 1.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    GameObject& object = s.spawn(c.name, {10.0f, 0.0f, 0.0f});
    object.transform().set_rotation(turn);
    object.transform().set_local_scale({1.0f, 2.0f, 2.0f});
    Collider& collider = c.make(object);
    collider.set_center({0.0f, 0.0f, 1.0f});  // local z stays z under the turn: the world centre is at z = 2
    const Bounds bounds = collider.bounds();
    EXPECT_NEAR(glm::distance(bounds.center(), Vec3{10.0f, 0.0f, 2.0f}), 0.0f, 1e-4f) << c.name;
    EXPECT_NEAR(glm::distance(bounds.size(), c.size), 0.0f, 1e-4f) << c.name;
    std::vector<Vec3> vertices{Vec3{99.0f}};  // appended after what is there
    std::vector<int> indices;
    // The vertex already in the list forces the new indices to start at 1. Removing it and
    // lowering the indices by one makes the lists stand alone again; an append that ignored the
    // offset would end up with -1 and fail the range check.
    collider.append_triangles(vertices, indices);
    vertices.erase(vertices.begin());
    for (int& i : indices) --i;
    expect_closed_outward_surface(vertices, indices, bounds.center(), bounds, c.name);
  }
}

TEST(BuiltinMesh, EachMeshIsWellFormedAndHasItsDocumentedSize) {
  struct Case {
    const char* name;
    Vec3 size;
  };
  const Case cases[] = {{"box", {1, 1, 1}},      {"sphere", {1, 1, 1}}, {"capsule", {1, 2, 1}},
                        {"cylinder", {1, 2, 1}}, {"plane", {10, 0, 10}}, {"quad", {1, 1, 0}}};
  for (const Case& c : cases) {
    const MeshData* mesh = builtin_mesh(c.name);
    ASSERT_NE(mesh, nullptr) << c.name;
    EXPECT_EQ(builtin_mesh(c.name), mesh) << "built once";
    ASSERT_EQ(mesh->normals.size(), mesh->positions.size()) << c.name;
    ASSERT_EQ(mesh->uvs.size(), mesh->positions.size()) << c.name;
    ASSERT_EQ(mesh->indices.size() % 3, 0u) << c.name;
    // The box grows from the first vertex and not from the origin, so a mesh lying off to one side
    // shows up in the centre check.
    Bounds bounds{mesh->positions.front(), mesh->positions.front()};
    for (Vec3 p : mesh->positions) bounds.encapsulate(p);
    EXPECT_NEAR(glm::distance(bounds.size(), c.size), 0.0f, 1e-5f) << c.name;
    EXPECT_NEAR(glm::length(bounds.center()), 0.0f, 1e-5f) << c.name;
    for (std::size_t i = 0; i < mesh->indices.size(); i += 3) {
      const std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], cc = mesh->indices[i + 2];
      ASSERT_LT(std::max({a, b, cc}), mesh->positions.size()) << c.name;
      // The winding must make this cross product point the same way as the three vertex normals
      // together. Summing them suits curved meshes, where a single vertex normal need not match
      // the face.
      const Vec3 n = glm::cross(mesh->positions[b] - mesh->positions[a], mesh->positions[cc] - mesh->positions[a]);
      // Collapsed triangles are refused here, unlike in the collider check, which skips them.
      ASSERT_GT(glm::length(n), 0.0f) << c.name << ": degenerate triangle";
      EXPECT_GT(glm::dot(n, mesh->normals[a] + mesh->normals[b] + mesh->normals[cc]), 0.0f) << c.name << ": winding";
    }
    for (std::size_t i = 0; i < mesh->normals.size(); ++i) {
      EXPECT_NEAR(glm::length(mesh->normals[i]), 1.0f, 1e-5f) << c.name;
      EXPECT_TRUE(mesh->uvs[i].x >= 0.0f && mesh->uvs[i].x <= 1.0f && mesh->uvs[i].y >= 0.0f && mesh->uvs[i].y <= 1.0f) << c.name;
    }
  }
  EXPECT_EQ(builtin_mesh("teapot"), nullptr);
  EXPECT_EQ(builtin_mesh("plane")->normals.front(), k_up);
  EXPECT_EQ(builtin_mesh("quad")->normals.front(), (Vec3{0.0f, 0.0f, -1.0f}));
}

}  // namespace
}  // namespace hv::test
