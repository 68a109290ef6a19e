// Skinned meshes: the GPU's skinning against the CPU's, the joints as scene objects, and a drawn model.

#include <cmath>

#include "engine/anim/animation.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/register.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/gpu_skinning.hpp"
#include "render_fixture.hpp"
#include "support/source_dir.hpp"

namespace {

using namespace render_test;

// Checks skinned models in three stages: vertex positions, joint objects, and whole drawn frames.
// The first test samples a clip into joint poses, turns these into a palette and feeds that one
// palette to both the CPU and the GPU skinning. The others build scenes through a fixture that
// adds an animation system to the render tests' world, so stepping the world advances the clips
// and draws the frame. Picture tests take a reference frame, change one thing and compare pixel by
// pixel. A creature is given by model name alone, so these tests set the model directory first.
struct Pose {
  const char* model;
  const char* clip;
  float seconds;
};

TEST(GpuSkinning, PositionsMatchTheCpuWithinATenthOfAMillimetre) {
  REQUIRE_GPU();
  const Pose poses[] = {{"rabbit", "walk", 0.3f}, {"rabbit", "bite", 0.35f}, {"spider", "walk", 0.2f}, {"snake", "idle", 1.1f}};
  for (const Pose& pose : poses) {
    SCOPED_TRACE(std::string(pose.model) + " " + pose.clip);
    const hv::SkinnedModelResult loaded =
        hv::load_skinned_model((test_support::source_dir() / "assets" / (std::string(pose.model) + ".glb")).string());
    ASSERT_TRUE(loaded) << loaded.error;
    const hv::SkinnedModel& model = loaded.model;
    const hv::SkinClip* clip = model.clip(pose.clip);
    ASSERT_NE(clip, nullptr);
    // Poses and palette both hold one entry per joint, in the model's joint order.
    std::vector<hv::JointPose> joints(model.joints.size());
    std::vector<hv::Mat4> palette(model.joints.size());
    hv::sample_clip(model, *clip, pose.seconds, joints);
    hv::joint_matrices(model, joints, palette);
    std::vector<hv::Vec3> cpu(model.mesh.positions.size());
    hv::skin_mesh(model.mesh, palette, cpu);
    std::vector<hv::Vec3> gpu;
    // Takes the same palette as the CPU path, so a difference can only come from the skinning and
    // not from sampling the clip.
    const hv::Status skinned = hv::gpu_skin_positions(model, palette, gpu);
    ASSERT_TRUE(skinned) << skinned.text();
    // Must hold before the loop below, which indexes both arrays by the same vertex number.
    ASSERT_EQ(gpu.size(), cpu.size());
    float worst = 0.0f, moved = 0.0f;
    for (std::size_t i = 0; i < cpu.size(); ++i) {
      // The worst vertex counts, not an average, so a single misplaced one fails the test.
      worst = std::max(worst, glm::length(gpu[i] - cpu[i]));
      moved = std::max(moved, glm::length(cpu[i] - model.mesh.positions[i]));
    }
    EXPECT_LT(worst, 1e-4f);
    // The pose is not the bind pose, so a palette read wrongly could not pass by chance.
    EXPECT_GT(moved, 0.01f);
  }
}

class SkinnedRender : public RenderTest {
protected:
  void SetUp() override {
    // The base fixture makes the renderer and registers the UI and render types; the animation
    // types are added before a test creates its creatures.
    RenderTest::SetUp();
    hv::register_anim_types();
  }
  hv::SkinnedMeshRenderer& add_creature(const std::string& model, hv::Vec3 position) {
    auto& go = world.create_object(model);
    go.transform().set_position(position);
    auto& r = go.add_component<hv::SkinnedMeshRenderer>();
    r.model = model;
    return r;
  }
  // As a member of the derived fixture it is built after the world it refers to and destroyed
  // before it.
  hv::AnimationSystem animation{world};
};

TEST_F(SkinnedRender, JointsAreChildObjectsNamedAsTheBonesAndFollowTheClip) {
  hv::set_model_directory(test_support::source_dir() / "assets");
  auto& rabbit = add_creature("rabbit", hv::Vec3(2.0f, 0.0f, 1.0f));
  auto& player = rabbit.game_object().add_component<hv::Animation>();
  player.clips.push_back({"walk", 0.8f, 0, hv::AnimationWrap::loop, 1.0f});
  player.play("walk");
  for (int i = 0; i < 10; ++i) world.step();
  const hv::SkinnedModel* model = rabbit.skinned_model();
  ASSERT_NE(model, nullptr);
  const hv::Mat4 object = rabbit.transform().local_to_world();
  for (std::size_t i = 0; i < model->joints.size(); ++i) {
    const hv::SkeletonJoint& j = model->joints[i];
    SCOPED_TRACE(j.name);
    hv::GameObject* bone = rabbit.joint(j.name);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->name(), j.name);
    // A negative parent index marks a root joint, which hangs directly under the renderer's own
    // object.
    const hv::Transform* parent = j.parent < 0 ? &rabbit.transform()
                                               : &rabbit.joint(model->joints[static_cast<std::size_t>(j.parent)].name)->transform();
    EXPECT_EQ(bone->transform().parent(), parent);
    // The joint object sits where the palette puts the bone.
    const hv::Vec3 expected = hv::Vec3(object * rabbit.palette()[i] * glm::inverse(j.inverse_bind) * hv::Vec4(0, 0, 0, 1));
    // A palette entry is the joint's model matrix times its inverse bind. Multiplying by the
    // inverse of that bind leaves the joint's matrix alone, which takes the origin to the joint's
    // place in the model; `object` then carries it into the world.
    EXPECT_LT(glm::length(bone->transform().position() - expected), 1e-4f);
  }
  // A moving clip moves the bones.
  hv::GameObject* head = rabbit.joint("head");
  ASSERT_NE(head, nullptr);
  const hv::Vec3 before = head->transform().position();
  for (int i = 0; i < 12; ++i) world.step();
  EXPECT_GT(glm::length(head->transform().position() - before), 1e-3f);
}

TEST_F(SkinnedRender, ACreatureIsDrawnLitAndShadowsTheGround) {
  hv::set_model_directory(test_support::source_dir() / "assets");
  clear_air();
  add_light(hv::Vec3(0.0f, -1.0f, 0.2f)).shadow_strength = 1.0f;
  add_camera(hv::Vec3(0.0f, 0.6f, -1.6f), hv::Vec3(0.0f, 0.25f, 0.0f));
  add_mesh("Ground", "plane", hv::Vec3(0.0f), &add_material(hv::Vec4(0.5f, 0.7f, 0.5f, 1.0f)), hv::Vec3(4.0f));
  // Taken before the rabbit exists, so it serves as the reference for both the drawn and the
  // hidden frame.
  const hv::Pixels empty = frame("_empty");
  auto& rabbit = add_creature("rabbit", hv::Vec3(0.0f));
  const hv::Pixels drawn = frame("_rabbit");
  int changed = 0, darker = 0;
  for (int y = 0; y < drawn.height; ++y)
    for (int x = 0; x < drawn.width; ++x) {
      const hv::Vec4 a = empty.at(x, y), b = drawn.at(x, y);
      if (!near(a, b, 0.02f)) ++changed;
      // Counts pixels that lost more than a fifth of their summed brightness.
      if (b.x + b.y + b.z < (a.x + a.y + a.z) * 0.8f) ++darker;
    }
  EXPECT_GT(changed, 2000) << "the rabbit covers part of the frame";
  EXPECT_GT(darker, 500) << "its body and its shadow darken the ground";
  // The ground alone accounts for one mesh, so the rabbit must add to the count.
  EXPECT_GT(renderer->stats().meshes, 1);
  // Hidden, it leaves the frame as it was.
  rabbit.set_enabled(false);
  const hv::Pixels hidden = frame("_hidden");
  int same = 0;
  for (int y = 0; y < hidden.height; ++y)
    for (int x = 0; x < hidden.width; ++x) same += near(hidden.at(x, y), empty.at(x, y), 0.01f) ? 1 : 0;
  // Every pixel has to match, so the rabbit's shadow must vanish along with its body.
  EXPECT_EQ(same, hidden.width * hidden.height);
}

}  // namespace

namespace {
using namespace render_test;

class ShadowPatches : public SkinnedRender {};

// Creatures walking round each other redraw only the map's patches round them; after many such
// frames the picture must be the one a whole redraw gives, shadows of the still ones included.
TEST_F(ShadowPatches, PatchedShadowMapMatchesAWholeRedraw) {
  hv::set_model_directory(test_support::source_dir() / "assets");
  clear_air();
  add_light(glm::normalize(hv::Vec3(0.4f, -1.0f, 0.3f))).shadow_strength = 1.0f;
  add_camera(hv::Vec3(0.0f, 2.2f, -3.2f), hv::Vec3(0.0f, 0.2f, 0.0f));
  add_mesh("Ground", "plane", hv::Vec3(0.0f), &add_material(hv::Vec4(0.6f, 0.7f, 0.6f, 1.0f)), hv::Vec3(8.0f)).static_batch = true;
  add_mesh("Box", "box", hv::Vec3(1.2f, 0.4f, 0.8f), &add_material(hv::Vec4(0.7f, 0.6f, 0.5f, 1.0f)), hv::Vec3(0.5f)).static_batch = true;
  add_creature("rabbit", hv::Vec3(0.0f, 0.0f, 0.0f));  // stands still beside the walkers' path
  auto& walker = add_creature("rabbit", hv::Vec3(-1.5f, 0.0f, 0.35f));
  auto& walk = walker.game_object().add_component<hv::Animation>();
  walk.clips.push_back({"walk", 0.8f, 0, hv::AnimationWrap::loop, 1.0f});
  walk.play("walk");
  // Crosses the walker's path: it goes from x = 1.5 to -1.5 while the walker goes the other way,
  // and they meet near the still rabbit halfway through.
  auto& ball = add_mesh("Ball", "sphere", hv::Vec3(1.5f, 0.5f, -0.3f), &add_material(hv::Vec4(0.8f, 0.8f, 0.8f, 1.0f)), hv::Vec3(0.3f));
  // A caster behind the camera: taking it away later makes the next frame redraw the whole map.
  auto& pebble = add_mesh("Pebble", "sphere", hv::Vec3(3.0f, 0.5f, -6.0f), &add_material(hv::Vec4(0.5f, 0.5f, 0.5f, 1.0f)));
  for (int i = 0; i < 24; ++i) {
    // Runs from 0 at the first frame to exactly 1 at the 24th, so each frame moves both by 3 / 23,
    // about 0.13 units, along x.
    const float t = static_cast<float>(i) / 23.0f;
    walker.transform().set_position(hv::Vec3(-1.5f + 3.0f * t, 0.0f, 0.35f));
    ball.transform().set_position(hv::Vec3(1.5f - 3.0f * t, 0.5f, -0.3f + 0.6f * t));
    // The picture is not used; the call is there to step the world and redraw the shadow map
    // around the moved casters.
    frame();
  }
  // Holds the walker's pose. Each frame steps the world, so a running clip would make the two
  // compared pictures differ by themselves.
  walk.set_enabled(false);
  const hv::Pixels patched = frame("_patched");
  // The light carries the pebble's shadow to about z = -5.85, still behind the camera at z = -3.2,
  // so its removal changes nothing in view.
  pebble.game_object().set_active(false);
  const hv::Pixels whole = frame("_whole");
  int differ = 0;
  for (int y = 0; y < whole.height; ++y)
    for (int x = 0; x < whole.width; ++x) differ += near(patched.at(x, y), whole.at(x, y), 0.01f) ? 0 : 1;
  // Not one pixel may differ by more than 0.01 in a channel, so a stale or missing patch anywhere
  // in view fails.
  EXPECT_EQ(differ, 0);
  // The shadows are there at all: the still rabbit darkens the ground beside it.
  int dark = 0;
  for (int y = 0; y < whole.height; ++y)
    for (int x = 0; x < whole.width; ++x) {
      const hv::Vec4 c = whole.at(x, y);
      // The ground's own green is 0.7, so a value under 0.35 is less than half of it.
      dark += c.y < 0.35f ? 1 : 0;
    }
  EXPECT_GT(dark, 300);
}

}  // namespace
