// Skinned meshes posed by the animation components: the Animator's cross-fade blends its two
// states' clips by the fade's progress, the clip player's by its weights; unknown models and clips
// leave the object in its rest pose without a crash; copies keep one skeleton; steady frames
// allocate nothing.

#include <cmath>

#include "anim_fixture.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "support/counting_allocator.hpp"
#include "support/source_dir.hpp"

using test_support::t_allocations;
using test_support::t_counting;

namespace anim_test {
namespace {

constexpr const char* k_rabbit_controller = R"({"format": 1,
  "parameters": [{"name": "Go", "type": "trigger"}],
  "layers": [{"states": [
    {"name": "idle", "length": 2, "loop": true, "transitions": [{"to": "walk", "duration": 0.5,
      "conditions": [{"parameter": "Go", "mode": "trigger"}]}]},
    {"name": "walk", "length": 0.8, "loop": true}]}]})";

class SkinnedPose : public AnimTest {
protected:
  void SetUp() override {
    AnimTest::SetUp();
    hv::set_model_directory(test_support::source_dir() / "assets");
  }
  hv::SkinnedMeshRenderer& creature(std::string_view model, std::string_view name = "Rabbit") {
    auto& r = world.create_object(name).add_component<hv::SkinnedMeshRenderer>();
    r.model = std::string(model);
    return r;
  }
  // The pose the model's own sampling gives for `clip` at `seconds`.
  static std::vector<hv::JointPose> sampled(const hv::SkinnedModel& m, std::string_view clip, float seconds) {
    std::vector<hv::JointPose> pose(m.joints.size());
    hv::sample_clip(m, *m.clip(clip), seconds, pose);
    return pose;
  }
  static float angle(hv::Quat a, hv::Quat b) { return 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))); }
};

TEST_F(SkinnedPose, AnAnimatorCrossFadeBlendsItsTwoStatesClipsByTheFadesProgress) {
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  auto& animator = rabbit.game_object().add_component<hv::Animator>();
  animator.controller = &controller(k_rabbit_controller);
  run(0.5f);
  const hv::SkinnedModel& m = *rabbit.skinned_model();
  const int head = m.joint_index("head");
  ASSERT_GE(head, 0);
  // Idle alone: the bone holds idle's pose at the state's time (the clip is 2 s, as the state).
  {
    const auto idle = sampled(m, "idle", animator.normalized_time() * m.clip("idle")->duration);
    EXPECT_LT(angle(rabbit.joint("head")->transform().local_rotation(), idle[static_cast<std::size_t>(head)].rotation), 1e-3f);
  }
  animator.set_trigger("Go");
  run(0.25f);
  ASSERT_TRUE(animator.is_in_transition());
  const float w = animator.transition_progress();
  EXPECT_NEAR(w, 0.5f, 0.07f);
  const auto idle = sampled(m, "idle", animator.normalized_time() * m.clip("idle")->duration);
  const auto walk = sampled(m, "walk", animator.next_normalized_time() * m.clip("walk")->duration);
  for (std::size_t i = 0; i < m.joints.size(); ++i) {
    SCOPED_TRACE(m.joints[i].name);
    if (m.joints[i].parent < 0) continue;  // roots carry the skeleton's base as well
    const hv::Transform& t = rabbit.joint(m.joints[i].name)->transform();
    EXPECT_LT(angle(t.local_rotation(), hv::slerp_clamped(idle[i].rotation, walk[i].rotation, w)), 1e-3f);
    EXPECT_LT(glm::length(t.local_position() - glm::mix(idle[i].translation, walk[i].translation, w)), 1e-4f);
  }
  run(0.5f);
  ASSERT_TRUE(animator.is_in_state(0, "walk"));
  const float walk_time = std::fmod(animator.normalized_time(), 1.0f) * m.clip("walk")->duration;
  const auto after = sampled(m, "walk", walk_time);
  EXPECT_LT(angle(rabbit.joint("head")->transform().local_rotation(), after[static_cast<std::size_t>(head)].rotation), 1e-3f);
}

TEST_F(SkinnedPose, AClipPlayersFadeBlendsTheTwoHeaviestClipsByWeight) {
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  auto& player = rabbit.game_object().add_component<hv::Animation>();
  player.clips = {{"idle", 2.0f, 0, hv::AnimationWrap::loop, 1.0f}, {"bite", 0.7f, 0, hv::AnimationWrap::loop, 1.0f}};
  player.play("idle");
  run(0.25f);
  player.cross_fade("bite", 0.5f);
  run(0.25f);
  const hv::SkinnedModel& m = *rabbit.skinned_model();
  const float wi = player.clip_weight("idle"), wb = player.clip_weight("bite");
  ASSERT_GT(wi, 0.0f);
  ASSERT_GT(wb, 0.0f);
  const auto idle = sampled(m, "idle", player.clip_sample_time("idle") / 2.0f * m.clip("idle")->duration);
  const auto bite = sampled(m, "bite", player.clip_sample_time("bite") / 0.7f * m.clip("bite")->duration);
  const auto head = static_cast<std::size_t>(m.joint_index("head"));
  EXPECT_LT(angle(rabbit.joint("head")->transform().local_rotation(),
                  hv::slerp_clamped(idle[head].rotation, bite[head].rotation, wb / (wi + wb))),
            1e-3f);
}

TEST_F(SkinnedPose, UnknownModelsAndClipsLeaveTheRestPoseAndWarnOnce) {
  hv::LogCapture log;
  hv::SkinnedMeshRenderer& ghost = creature("no_such_creature", "Ghost");
  ghost.game_object().add_component<hv::Animation>().clips = {{"walk", 1.0f, 0, hv::AnimationWrap::loop, 1.0f}};
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  auto& player = rabbit.game_object().add_component<hv::Animation>();
  player.clips = {{"moonwalk", 1.0f, 0, hv::AnimationWrap::loop, 1.0f}};
  player.play("moonwalk");
  run(0.5f);
  EXPECT_EQ(ghost.skinned_model(), nullptr);
  EXPECT_EQ(ghost.transform().child_count(), 0u);
  EXPECT_EQ(ghost.joint("head"), nullptr);
  const hv::SkinnedModel& m = *rabbit.skinned_model();
  const auto head = static_cast<std::size_t>(m.joint_index("head"));
  EXPECT_LT(angle(rabbit.joint("head")->transform().local_rotation(), m.joints[head].rest.rotation), 1e-4f);
  std::size_t missing_model = 0, missing_clip = 0;
  for (const auto& line : log.lines()) {
    missing_model += line.message.find("no_such_creature") != std::string::npos ? 1 : 0;
    missing_clip += line.message.find("\"moonwalk\"; it holds") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(missing_model, 1u);
  EXPECT_EQ(missing_clip, 1u);
}

TEST_F(SkinnedPose, ACopyOfAPosedCreatureKeepsOneSkeleton) {
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  run(0.125f);
  const std::size_t bones = rabbit.transform().child_count();
  ASSERT_GT(bones, 0u);
  hv::GameObject* copy = world.instantiate(rabbit.game_object());
  ASSERT_NE(copy, nullptr);
  run(0.125f);
  EXPECT_EQ(copy->transform().child_count(), bones);
  auto* skinned = copy->get_component<hv::SkinnedMeshRenderer>();
  ASSERT_NE(skinned, nullptr);
  ASSERT_NE(skinned->joint("head"), nullptr);
  EXPECT_TRUE(skinned->joint("head")->transform().is_child_of(copy->transform()));
}

TEST_F(SkinnedPose, SteadyFramesOfFadingSkinnedCreaturesAllocateNothing) {
  for (int i = 0; i < 8; ++i) {
    hv::SkinnedMeshRenderer& r = creature(i % 2 ? "rabbit" : "fox", "Creature");
    auto& player = r.game_object().add_component<hv::Animation>();
    player.clips = {{"idle", 2.0f, 0, hv::AnimationWrap::loop, 1.0f}, {"walk", 0.8f, 0, hv::AnimationWrap::loop, 1.0f}};
    player.play("idle");
  }
  std::vector<hv::Animation*> players;
  world.find_objects_of_type(players);
  auto frames = [&](int n) {
    for (int f = 0; f < n; ++f) {
      for (std::size_t i = 0; i < players.size(); ++i)
        if ((f + static_cast<int>(i) * 7) % 40 == 0) players[i]->cross_fade(f % 80 < 40 ? "walk" : "idle", 0.3f);
      world.step(k_dt);
    }
  };
  frames(160);
  t_allocations = 0;
  t_counting = true;
  frames(400);
  t_counting = false;
  EXPECT_EQ(t_allocations, 0);
}

}  // namespace
}  // namespace anim_test
