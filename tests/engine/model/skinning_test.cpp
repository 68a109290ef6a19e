#include <gtest/gtest.h>

#include <vector>

#include "engine/model/skinned_model.hpp"
#include "model_fixture.hpp"

namespace {

hv::SkinnedModel fixture() {
  const std::vector<std::uint8_t> bytes = model_test::bytes_of(model_test::document());
  hv::SkinnedModelResult r = hv::load_skinned_model(std::span<const std::uint8_t>(bytes), "test.gltf");
  EXPECT_TRUE(r) << r.error;
  return std::move(r.model);
}

std::vector<hv::Vec3> skinned_at(const hv::SkinnedModel& m, float t) {
  std::vector<hv::JointPose> pose(m.joints.size());
  std::vector<hv::Mat4> palette(m.joints.size());
  std::vector<hv::Vec3> out(m.mesh.positions.size());
  hv::sample_clip(m, m.clips.at(0), t, pose);
  hv::joint_matrices(m, pose, palette);
  hv::skin_mesh(m.mesh, palette, out);
  return out;
}

void expect_near(hv::Vec3 a, hv::Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// The top vertex sits one unit above joint "b"; the clip turns "b" 90 degrees about the file's +z
// (in the engine's mirrored frame the turn goes the other way round) and steps it half a unit in
// the file's +x (engine -x) at 1 s.
TEST(CpuSkinning, FollowsLinearRotationAndStepTranslationKeys) {
  const hv::SkinnedModel m = fixture();
  expect_near(skinned_at(m, 0.0f)[2], {0.0f, 2.0f, 0.0f});
  // Half way: 45 degrees, translation still on its first key.
  const float h = 0.70710678f;
  expect_near(skinned_at(m, 0.5f)[2], {h, 1.0f + h, 0.0f});
  // The end: 90 degrees, and the step has moved "b" to (-0.5, 1, 0).
  expect_near(skinned_at(m, 1.0f)[2], {0.5f, 1.0f, 0.0f});
  // Past the end holds the last key; before the start the first.
  expect_near(skinned_at(m, 5.0f)[2], {0.5f, 1.0f, 0.0f});
  expect_near(skinned_at(m, -1.0f)[2], {0.0f, 2.0f, 0.0f});
  // Vertices on the root joint do not move.
  expect_near(skinned_at(m, 0.5f)[1], {-1.0f, 0.0f, 0.0f});
}

TEST(CpuSkinning, BlendsTwoJointsByWeightAndRenormalisesNormals) {
  hv::SkinnedMesh mesh;
  mesh.positions = {{0.0f, 1.0f, 0.0f}};
  mesh.normals = {{0.0f, 0.0f, 1.0f}};
  mesh.joints = {{0, 1, 0, 0}};
  mesh.weights = {{0.25f, 0.75f, 0.0f, 0.0f}};
  const std::vector<hv::Mat4> palette = {hv::Mat4(1.0f), glm::translate(hv::Mat4(1.0f), hv::Vec3(4.0f, 0.0f, 0.0f)) * glm::scale(hv::Mat4(1.0f), hv::Vec3(1.0f, 1.0f, 3.0f))};
  std::vector<hv::Vec3> p(1), n(1);
  hv::skin_mesh(mesh, palette, p, n);
  expect_near(p[0], {3.0f, 1.0f, 0.0f});
  expect_near(n[0], {0.0f, 0.0f, 1.0f});
}

}  // namespace
