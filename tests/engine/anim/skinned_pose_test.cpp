// Skinned meshes posed by the animation components: the Animator's cross-fade blends its two
// states' clips by the fade's progress, the clip player's by its weights; unknown models and clips
// leave the object in its rest pose without a crash; copies keep one skeleton; names map to the
// model's clips; bones follow bodies and carry objects; steady frames allocate nothing.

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

// The pose tests create objects in the fixture's world, step it, then compare the bones'
// transforms with a reference sampled straight from the model at the time the animator or clip
// player reports. A renderer is only given names at first; its model and bones are read after a
// step, or after build_skeleton when a test needs the bones before any frame. The allocation tests
// instead warm up, switch the counter on around plain world steps, and expect zero. Several
// expected numbers rest on this controller, whose 0.5 s fade is half done after 0.25 s.
constexpr const char* k_rabbit_controller = R"({"format": 1,
  "parameters": [{"name": "Go", "type": "trigger"}],
  "layers": [{"states": [
    {"name": "idle", "length": 2, "loop": true, "transitions": [{"to": "walk", "duration": 0.5,
      "conditions": [{"parameter": "Go", "mode": "trigger"}]}]},
    {"name": "walk", "length": 0.8, "loop": true}]}]})";

class SkinnedPose : public AnimTest {
protected:
  // The base set-up goes first, and the directory is set before any test body can name a model, so
  // "rabbit" resolves to the source tree's assets.
  void SetUp() override {
    AnimTest::SetUp();
    hv::set_model_directory(test_support::source_dir() / "assets");
  }
  // Only stores the model's name, so a test can still add a player or animator before the first
  // step. Tests keep the returned reference while adding more components to the same object, so it
  // has to stay valid through that.
  hv::SkinnedMeshRenderer& creature(std::string_view model, std::string_view name = "Rabbit") {
    auto& r = world.create_object(name).add_component<hv::SkinnedMeshRenderer>();
    r.model = std::string(model);
    return r;
  }
  // The pose the model's own sampling gives for `clip` at `seconds`.
  static std::vector<hv::JointPose> sampled(const hv::SkinnedModel& m, std::string_view clip, float seconds) {
    // One entry per joint in the order of m.joints, so a value from joint_index is also an index
    // into the result.
    std::vector<hv::JointPose> pose(m.joints.size());
    // The clip is dereferenced unchecked: callers must name one the model holds.
    hv::sample_clip(m, *m.clip(clip), seconds, pose);
    return pose;
  }
  // Gives radians, so a limit of 1e-3 is about 0.06 degrees. The absolute value is there because q
  // and -q are the same rotation, and the minimum keeps a dot product rounded just above 1 from
  // making acos return NaN. A dot of 0.5 gives 2 * acos(0.5), or 120 degrees.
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
    // Normalized time is a fraction of the state's length: about 0.25 after 0.5 s of the 2 s idle,
    // which lands 0.5 s into the clip. Less than one loop has passed, so no wrapping is needed.
    const auto idle = sampled(m, "idle", animator.normalized_time() * m.clip("idle")->duration);
    EXPECT_LT(angle(rabbit.joint("head")->transform().local_rotation(), idle[static_cast<std::size_t>(head)].rotation), 1e-3f);
  }
  animator.set_trigger("Go");
  run(0.25f);
  ASSERT_TRUE(animator.is_in_transition());
  const float w = animator.transition_progress();
  // A quarter second of the half-second fade gives 0.5; the slack of 0.07 is 0.035 s, room for
  // stepping in whole frames.
  EXPECT_NEAR(w, 0.5f, 0.07f);
  // Both states keep their own clock during the fade, so each clip is sampled at its own state's
  // time before the two poses are mixed.
  const auto idle = sampled(m, "idle", animator.normalized_time() * m.clip("idle")->duration);
  const auto walk = sampled(m, "walk", animator.next_normalized_time() * m.clip("walk")->duration);
  for (std::size_t i = 0; i < m.joints.size(); ++i) {
    SCOPED_TRACE(m.joints[i].name);
    if (m.joints[i].parent < 0) continue;  // roots carry the skeleton's base as well
    const hv::Transform& t = rabbit.joint(m.joints[i].name)->transform();
    // The progress is the share of the incoming state: 0 would be pure idle and 1 pure walk.
    // Rotations are slerped and translations mixed linearly with the same share.
    EXPECT_LT(angle(t.local_rotation(), hv::slerp_clamped(idle[i].rotation, walk[i].rotation, w)), 1e-3f);
    EXPECT_LT(glm::length(t.local_position() - glm::mix(idle[i].translation, walk[i].translation, w)), 1e-4f);
  }
  // About 0.25 s of the fade was left, so this step goes well past its end and walk must then pose
  // the bones alone.
  run(0.5f);
  ASSERT_TRUE(animator.is_in_state(0, "walk"));
  const float walk_time = std::fmod(animator.normalized_time(), 1.0f) * m.clip("walk")->duration;
  const auto after = sampled(m, "walk", walk_time);
  EXPECT_LT(angle(rabbit.joint("head")->transform().local_rotation(), after[static_cast<std::size_t>(head)].rotation), 1e-3f);
}

TEST_F(SkinnedPose, AClipPlayersFadeBlendsTheTwoHeaviestClipsByWeight) {
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  auto& player = rabbit.game_object().add_component<hv::Animation>();
  // The second value is the entry's length in seconds, which the sample times below are divided
  // by; it need not equal the duration of the model's own clip.
  player.clips = {{"idle", 2.0f, 0, hv::AnimationWrap::loop, 1.0f}, {"bite", 0.7f, 0, hv::AnimationWrap::loop, 1.0f}};
  player.play("idle");
  run(0.25f);
  player.cross_fade("bite", 0.5f);
  // Stops halfway through the fade, while both clips still have weight; at either end there would
  // be no blend to check.
  run(0.25f);
  const hv::SkinnedModel& m = *rabbit.skinned_model();
  const float wi = player.clip_weight("idle"), wb = player.clip_weight("bite");
  ASSERT_GT(wi, 0.0f);
  ASSERT_GT(wb, 0.0f);
  // Turns the player's seconds into a fraction of the entry's length, then into seconds of the
  // model's clip. A sample time of 0.5 in the 2 s entry is a quarter of the way through, whatever
  // the clip's duration.
  const auto idle = sampled(m, "idle", player.clip_sample_time("idle") / 2.0f * m.clip("idle")->duration);
  const auto bite = sampled(m, "bite", player.clip_sample_time("bite") / 0.7f * m.clip("bite")->duration);
  const auto head = static_cast<std::size_t>(m.joint_index("head"));
  // The weights are normalised by their sum, so the blend holds even if they do not add up to 1:
  // weights of 0.2 and 0.6 would give bite a share of 0.75.
  EXPECT_LT(angle(rabbit.joint("head")->transform().local_rotation(),
                  hv::slerp_clamped(idle[head].rotation, bite[head].rotation, wb / (wi + wb))),
            1e-3f);
}

TEST_F(SkinnedPose, UnknownModelsAndClipsLeaveTheRestPoseAndWarnOnce) {
  // Capturing starts before the objects exist, so warnings from loading and from the first frame
  // are both caught.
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
  // With no clip found, the bone must hold the model's rest rotation rather than an identity or a
  // stale one.
  EXPECT_LT(angle(rabbit.joint("head")->transform().local_rotation(), m.joints[head].rest.rotation), 1e-4f);
  std::size_t missing_model = 0, missing_clip = 0;
  for (const auto& line : log.lines()) {
    missing_model += line.message.find("no_such_creature") != std::string::npos ? 1 : 0;
    // The longer fragment picks out the warning that goes on to list what the model holds, not
    // just any line that mentions the clip.
    missing_clip += line.message.find("\"moonwalk\"; it holds") != std::string::npos ? 1 : 0;
  }
  // Half a second spans many frames, and each could repeat the warning; exactly one line shows it
  // is given once.
  EXPECT_EQ(missing_model, 1u);
  EXPECT_EQ(missing_clip, 1u);
}

TEST_F(SkinnedPose, ACopyOfAPosedCreatureKeepsOneSkeleton) {
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  run(0.125f);
  const std::size_t bones = rabbit.transform().child_count();
  ASSERT_GT(bones, 0u);
  // The bones are child objects, so they are copied along with the creature. The copy has to take
  // those over; building its own as well would raise its child count above the original's.
  hv::GameObject* copy = world.instantiate(rabbit.game_object());
  ASSERT_NE(copy, nullptr);
  run(0.125f);
  EXPECT_EQ(copy->transform().child_count(), bones);
  auto* skinned = copy->get_component<hv::SkinnedMeshRenderer>();
  ASSERT_NE(skinned, nullptr);
  ASSERT_NE(skinned->joint("head"), nullptr);
  // Finding a joint is not enough: it must hang under the copy, since a pointer still aimed at the
  // original's bone would pose the wrong creature.
  EXPECT_TRUE(skinned->joint("head")->transform().is_child_of(copy->transform()));
}

// A frame poses the joints it resolved before; a joint destroyed by code is made again at the
// next posing, and its former children are posed on under the new one.
TEST_F(SkinnedPose, ADestroyedJointIsMadeAgainAndPosedOn) {
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  auto& player = rabbit.game_object().add_component<hv::Animation>();
  player.clips = {{"walk", 0.8f, 0, hv::AnimationWrap::loop, 1.0f}};
  player.play("walk");
  run(0.125f);
  hv::GameObject* head = rabbit.joint("head");
  ASSERT_NE(head, nullptr);
  world.destroy(*head);
  run(0.125f);
  hv::GameObject* again = rabbit.joint("head");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, head);
  // The serial and the rotation are noted once the new joint exists. A rising serial shows that
  // posing went on, and a changed rotation shows that it reached this joint. The 0.25 s between is
  // not a whole 0.8 s loop, so the pose should differ.
  const std::uint64_t serial = rabbit.pose_serial();
  const hv::Quat before = again->transform().local_rotation();
  run(0.25f);
  EXPECT_GT(rabbit.pose_serial(), serial);
  EXPECT_NE(again->transform().local_rotation(), before) << "the new head joint is not posed";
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
  // Fades are staggered by seven frames per player, so they overlap differently over time. Player
  // 0 fades to walk at frame 0 and to idle at frame 40; player 1 does so at frames 33 and 73. The
  // pattern repeats every 80 frames.
  auto frames = [&](int n) {
    for (int f = 0; f < n; ++f) {
      for (std::size_t i = 0; i < players.size(); ++i)
        if ((f + static_cast<int>(i) * 7) % 40 == 0) players[i]->cross_fade(f % 80 < 40 ? "walk" : "idle", 0.3f);
      world.step(k_dt);
    }
  };
  // Two whole cycles, so each creature has faded both ways before counting starts. As 160 is a
  // multiple of 80, the counted run carries on the same pattern although its frame number restarts
  // at 0.
  frames(160);
  t_allocations = 0;
  t_counting = true;
  frames(400);
  t_counting = false;
  EXPECT_EQ(t_allocations, 0);
}

TEST_F(SkinnedPose, ANameMapsThroughClipNamesFirstThenToTheSameNameThenToItInAnyCase) {
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  rabbit.clip_names = {{"Attack", "bite"}, {"walk", "run"}, {"Hop", "no_such_clip"}};
  // The model is there to be asked for clips only after a frame has run.
  run(k_dt);
  ASSERT_NE(rabbit.skinned_model(), nullptr);
  struct Case {
    const char* name;
    const char* clip;  // null: none
  };
  // "attack" does not match the entry "Attack", as those compare exactly, and so finds the clip of
  // its own name. "Walk" has neither an entry nor an exact clip, so it falls to the caseless
  // match, which goes to the clip "walk" and not back through the entry for "walk". "Hop" has an
  // entry naming a clip the model lacks, and gives none.
  const Case cases[] = {
      {"Attack", "bite"}, {"attack", "attack"}, {"walk", "run"}, {"Walk", "walk"},
      {"Idle", "idle"},   {"RUN", "run"},       {"Hop", nullptr}, {"swim", nullptr},
  };
  for (const Case& c : cases) {
    const hv::SkinClip* got = rabbit.clip_for(c.name);
    if (c.clip == nullptr) {
      EXPECT_EQ(got, nullptr) << c.name;
    } else {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_EQ(got->name, c.clip) << c.name;
    }
  }
}

TEST_F(SkinnedPose, AnAnimatorOnTheParentChoosesTheClipsOfAModelOnItsChild) {
  auto& root = world.create_object("Creature");
  auto& animator = root.add_component<hv::Animator>();
  animator.controller = &controller(k_rabbit_controller);
  auto& skin = world.create_object("Skin", &root.transform()).add_component<hv::SkinnedMeshRenderer>();
  skin.model = "rabbit";
  skin.animator = &animator;
  skin.clip_names = {{"walk", "run"}};
  animator.set_trigger("Go");
  // One second covers the half-second fade, so a single clip poses the bones by the time they are
  // compared.
  run(1.0f);
  ASSERT_TRUE(animator.is_in_state(0, "walk"));
  const hv::SkinnedModel& m = *skin.skinned_model();
  const auto head = static_cast<std::size_t>(m.joint_index("head"));
  // The state is called walk but plays the clip "run", so its fraction is scaled by run's
  // duration. After a second the 0.8 s state has looped, and fmod drops the whole loops: 1.25
  // becomes 0.25.
  const float t = std::fmod(animator.normalized_time(), 1.0f) * m.clip("run")->duration;
  EXPECT_LT(angle(skin.joint("head")->transform().local_rotation(), sampled(m, "run", t)[head].rotation), 1e-3f);
}

TEST_F(SkinnedPose, BonesBoundToBodiesKeepTheirOffsetsAndBonesCarryWhatHangsOffThem) {
  // A posed rabbit whose skull and tail are bound to two loose objects, with a bar on its head.
  hv::SkinnedMeshRenderer& rabbit = creature("rabbit");
  auto& skull = world.create_object("Skull");
  auto& tail = world.create_object("TailBody");
  skull.transform().set_position({0.0f, 0.5f, 0.3f});
  tail.transform().set_position({0.0f, 0.4f, -0.4f});
  tail.transform().set_local_scale({0.2f, 0.3f, 0.2f});  // a part's own scale must not skew its bone
  auto& bar = world.create_object("Bar", &rabbit.transform());
  bar.transform().set_local_position({0.0f, 1.2f, 0.0f});
  // The last entry names a bone the model does not have; building and binding must still succeed
  // for the others.
  rabbit.follow = {{"head", &skull}, {"tail", &tail}, {"no_such_bone", &skull}};
  rabbit.attach = {{"head", &bar, false}};
  // Builds the bones without stepping the world, so their positions can be read before any body is
  // bound to them.
  ASSERT_TRUE(rabbit.build_skeleton());
  const hv::GameObject* head = rabbit.joint("head");
  const hv::GameObject* tail_bone = rabbit.joint("tail");
  ASSERT_NE(head, nullptr);
  ASSERT_NE(tail_bone, nullptr);
  // Bound now, in the pose the skeleton was built in: the first frame leaves the bones there.
  const hv::Vec3 head_at = head->transform().position();
  ASSERT_TRUE(rabbit.bind_followers());
  run(k_dt);
  EXPECT_LT(glm::length(head->transform().position() - head_at), 1e-4f);
  // The bone's place is stored in the skull's own space and the bar's in the head's. Carrying
  // these points back through the moved transforms later gives the places they must have reached.
  const hv::Vec3 head_in_skull = skull.transform().inverse_transform_point(head_at);
  const hv::Vec3 bar_in_head = head->transform().inverse_transform_point(bar.transform().position());
  EXPECT_LT(glm::length(bar.transform().local_position() - hv::Vec3(0.0f, 1.2f, 0.0f)), 1e-4f) << "the bar jumped when first carried";

  // The bodies move and turn; the bones go with them, the bar with the head.
  skull.transform().set_position({0.3f, 0.2f, 0.5f});
  // A turn as well as a move: a bone that only copied the body's translation would miss the
  // expected point.
  skull.transform().set_rotation(glm::angleAxis(glm::radians(70.0f), glm::normalize(hv::Vec3(1.0f, 0.3f, 0.0f))));
  tail.transform().set_rotation(glm::angleAxis(glm::radians(-40.0f), hv::Vec3(0.0f, 0.0f, 1.0f)));
  run(k_dt);
  EXPECT_LT(glm::length(head->transform().position() - skull.transform().transform_point(head_in_skull)), 1e-4f);
  EXPECT_LT(glm::length(bar.transform().position() - head->transform().transform_point(bar_in_head)), 1e-4f);
  // The bone keeps its own unit scale under a scaled part, and what is drawn is where the bones are.
  const hv::Vec3 s = tail_bone->transform().lossy_scale();
  // The tail body is scaled 0.2, 0.3, 0.2, so equal axes here show that this uneven scale did not
  // reach the bone.
  EXPECT_NEAR(s.x, s.y, 1e-3f);
  EXPECT_NEAR(s.y, s.z, 1e-3f);
  const hv::SkinnedModel& m = *rabbit.skinned_model();
  for (const char* bone : {"head", "tail", "body"}) {
    const auto i = static_cast<std::size_t>(m.joint_index(bone));
    // A palette matrix includes the joint's inverse bind, so multiplying by the inverse of that
    // leaves the joint's own world matrix, whose last column is its position. The loop takes two
    // bound bones and "body", which follows nothing.
    const hv::Mat4 drawn = rabbit.transform().local_to_world() * rabbit.palette()[i] * glm::inverse(m.joints[i].inverse_bind);
    EXPECT_LT(glm::length(hv::Vec3(drawn[3]) - rabbit.joint(bone)->transform().position()), 1e-4f) << bone;
  }
  // A body destroyed leaves its bone where it last was, and nothing breaks.
  const hv::Vec3 left = head->transform().position();
  world.destroy(skull);
  run(0.1f);
  EXPECT_LT(glm::length(head->transform().position() - left), 1e-4f);
}

TEST_F(SkinnedPose, SteadyFramesOfRagdollModelsAndCarriedObjectsAllocateNothing) {
  std::vector<hv::GameObject*> bodies;
  for (int i = 0; i < 4; ++i) {
    hv::SkinnedMeshRenderer& r = creature("rabbit", "Ragdoll");
    auto& body = world.create_object("Body");
    auto& bar = world.create_object("Bar", &r.transform());
    // Two bones share one body, so a body has to be able to drive more than one follower.
    r.follow = {{"body", &body}, {"head", &body}};
    r.attach = {{"head", &bar, true}};
    bodies.push_back(&body);
  }
  auto frames = [&](int n) {
    for (int f = 0; f < n; ++f) {
      // Turning the bodies each frame gives the followers and the carried bars new places to go
      // to, so the counted frames do real work.
      for (hv::GameObject* b : bodies) b->transform().rotate(hv::Vec3(0.0f, 1.0f, 0.0f), 2.0f);
      world.step(k_dt);
    }
  };
  // Ten frames let the skeletons be built and bound before counting, since that set-up may
  // allocate.
  frames(10);
  t_allocations = 0;
  t_counting = true;
  frames(200);
  t_counting = false;
  EXPECT_EQ(t_allocations, 0);
}

}  // namespace
}  // namespace anim_test
