// The checked-in creature models, read through the engine's loader: what the scenes and the
// controllers rely on (joints, clip names and lengths), what keeps drawing cheap (the triangle
// budget), and what catches bad art (unweighted vertices, a foot through the ground, a hop that
// never leaves it, a bite that does not lunge, a leg that shrinks instead of bending, a model
// facing the wrong way or mirrored).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/skinned_model.hpp"
#include "support/source_dir.hpp"

namespace {

struct ExpectedClip {
  const char* name;
  float seconds;
};

// A clip in which the whole body must leave the ground (a hop), by at least `height`.
struct ExpectedHop {
  const char* clip;
  float height;
};

// A clip in which `joint` must reach at least `distance` further forward (+z) than it starts.
struct ExpectedLunge {
  const char* clip;
  const char* joint;
  float distance;
};

struct Creature {
  const char* file;
  std::size_t joints;
  std::size_t triangle_budget;
  std::vector<ExpectedClip> clips;
  const char* front_joint;  // further forward than back_joint at rest
  const char* back_joint;
  const char* right_joint;  // on the creature's right: +x
  std::vector<ExpectedHop> hops;
  std::vector<ExpectedLunge> lunges;
  std::vector<const char*> scaling = {};  // joints a clip may scale (a breathing chest); no others
};

const std::vector<Creature>& creatures() {
  static const std::vector<Creature> table = {
      {"assets/rabbit.glb", 13, 2500,
       {{"idle", 2.0f}, {"walk", 0.8f}, {"run", 0.6f}, {"jump", 0.6f}, {"crouch", 1.0f}, {"eat", 1.2f}, {"bite", 0.7f},
        {"attack", 0.7f}, {"die", 1.5f}, {"down", 1.5f}},
       "head", "tail", "fore_r",
       {{"walk", 0.04f}, {"run", 0.08f}},
       {{"bite", "head", 0.12f}, {"attack", "head", 0.12f}}, {"chest"}},
      {"assets/kitten.glb", 13, 2000, {{"idle", 2.0f}, {"walk", 0.6f}, {"attack", 0.7f}, {"die", 1.5f}},
       "head", "tail_2", "fore_r", {}, {{"attack", "head", 0.2f}}},
      {"assets/fox.glb", 13, 1500,
       {{"idle", 2.0f}, {"walk", 0.8f}, {"run", 0.5f}, {"eat", 1.2f}, {"attack", 0.7f}, {"die", 1.5f}},
       "head", "tail_2", "fore_r", {}, {{"attack", "head", 0.15f}}},
      {"assets/deer.glb", 13, 3000, {{"idle", 2.0f}, {"walk", 1.0f}, {"run", 0.6f}, {"eat", 1.6f}, {"die", 1.5f}},
       "head", "tail", "fore_r", {}, {}},
      {"assets/doe.glb", 13, 2500, {{"idle", 2.0f}, {"walk", 1.0f}, {"run", 0.6f}, {"eat", 1.6f}, {"die", 1.5f}},
       "head", "tail", "fore_r", {}, {}},
      {"assets/duck.glb", 8, 1500, {{"idle", 2.0f}, {"walk", 0.6f}, {"eat", 1.2f}}, "head", "tail", "leg_r", {}, {}},
      {"assets/turtle.glb", 12, 2500, {{"idle", 2.0f}, {"walk", 1.4f}, {"attack", 1.2f}, {"die", 1.5f}},
       "head", "tail", "fore_r", {}, {{"attack", "head", 0.2f}}},
      {"assets/ant.glb", 16, 3000,
       {{"idle", 2.0f}, {"walk", 0.8f}, {"run", 0.5f}, {"attack", 0.7f}, {"eat", 1.2f}, {"hit", 0.5f},
        {"turn_left", 0.6f}, {"turn_right", 0.6f}, {"launch", 0.9f}, {"die", 1.5f}},
       "head", "abdomen", "leg_1r", {}, {{"attack", "head", 0.15f}}},
      {"assets/soldier_ant.glb", 16, 3500, {{"idle", 2.0f}, {"walk", 0.7f}, {"attack", 0.8f}, {"die", 1.5f}},
       "head", "abdomen", "leg_1r", {}, {{"attack", "head", 0.25f}}},
      {"assets/spider.glb", 20, 3500, {{"idle", 2.0f}, {"walk", 0.5f}, {"attack", 0.6f}, {"die", 1.5f}},
       "head", "abdomen", "leg_1r", {}, {{"attack", "head", 0.1f}}},
      {"assets/king_rabbit.glb", 13, 2800,
       {{"idle", 2.0f}, {"walk", 0.8f}, {"run", 0.6f}, {"jump", 0.6f}, {"crouch", 1.0f}, {"eat", 1.2f}, {"bite", 0.7f},
        {"attack", 0.7f}, {"die", 1.5f}, {"down", 1.5f}},
       "head", "tail", "fore_r", {{"walk", 0.04f}, {"run", 0.08f}}, {{"bite", "head", 0.12f}}, {"chest"}},
      {"assets/queen_rabbit.glb", 13, 2800,
       {{"idle", 2.0f}, {"walk", 0.8f}, {"run", 0.6f}, {"jump", 0.6f}, {"crouch", 1.0f}, {"eat", 1.2f}, {"bite", 0.7f},
        {"attack", 0.7f}, {"die", 1.5f}, {"down", 1.5f}},
       "head", "tail", "fore_r", {{"walk", 0.04f}, {"run", 0.08f}}, {{"bite", "head", 0.12f}}, {"chest"}},
      {"assets/snake.glb", 6, 2500, {{"idle", 2.0f}, {"attack", 0.9f}, {"die", 1.5f}}, "head", "tail", "tail", {},
       {{"attack", "head", 0.15f}}},
      {"assets/scorpion.glb", 18, 3000, {{"idle", 2.0f}, {"walk", 0.6f}, {"attack", 0.8f}, {"die", 1.5f}},
       "head", "tail_1", "leg_1r", {}, {{"attack", "tail_3", 0.1f}}},
      {"assets/rat.glb", 13, 2500, {{"idle", 2.0f}, {"walk", 0.8f}, {"attack", 0.9f}, {"die", 1.5f}},
       "head", "tail_2", "fore_r", {}, {{"attack", "head", 0.25f}}},
      {"assets/beetle.glb", 15, 1500, {{"idle", 2.0f}, {"walk", 0.4f}, {"die", 1.5f}}, "head", "body", "leg_1r", {}, {}},
  };
  return table;
}

constexpr float k_ground_tolerance = 0.01f;  // metres
constexpr float k_sample_rate = 30.0f;       // frames a second, when a clip has few keys

std::string name_of(const Creature& c) { return c.file; }

hv::SkinnedModel load(const Creature& c) {
  const auto path = (test_support::source_dir() / c.file).string();
  hv::SkinnedModelResult r = hv::load_skinned_model(path);
  EXPECT_TRUE(r) << r.error;
  return std::move(r.model);
}

// The skinned vertices of `clip` at `t`.
std::vector<hv::Vec3> posed(const hv::SkinnedModel& m, const hv::SkinClip& clip, float t) {
  std::vector<hv::JointPose> pose(m.joints.size());
  std::vector<hv::Mat4> palette(m.joints.size());
  std::vector<hv::Vec3> out(m.mesh.positions.size());
  hv::sample_clip(m, clip, t, pose);
  hv::joint_matrices(m, pose, palette);
  hv::skin_mesh(m.mesh, palette, out);
  return out;
}

float lowest(const std::vector<hv::Vec3>& points) {
  float low = std::numeric_limits<float>::infinity();
  for (const hv::Vec3& p : points) low = std::min(low, p.y);
  return low;
}

// The clip's key times, or 30 Hz across it when it has fewer keys than that, always with its end.
std::vector<float> frames(const hv::SkinClip& clip) {
  std::vector<float> t = clip.key_times();
  if (t.size() < static_cast<std::size_t>(clip.duration * k_sample_rate)) {
    t.clear();
    for (float s = 0.0f; s < clip.duration; s += 1.0f / k_sample_rate) t.push_back(s);
  }
  t.push_back(clip.duration);
  return t;
}

hv::Vec3 joint_world(const hv::SkinnedModel& m, const std::vector<hv::JointPose>& pose, const char* joint) {
  std::vector<hv::Mat4> palette(m.joints.size());
  hv::joint_matrices(m, pose, palette);
  const int j = m.joint_index(joint);
  EXPECT_GE(j, 0) << joint;
  if (j < 0) return hv::Vec3(0.0f);
  // The palette holds world * inverse bind; the joint's own origin is world * (0, 0, 0).
  const hv::Mat4 world = palette[static_cast<std::size_t>(j)] * glm::inverse(m.joints[static_cast<std::size_t>(j)].inverse_bind);
  return hv::Vec3(world[3]);
}

TEST(CreatureAssets, HaveTheirJointsClipsAndTriangleBudget) {
  for (const Creature& c : creatures()) {
    SCOPED_TRACE(name_of(c));
    const hv::SkinnedModel m = load(c);
    EXPECT_EQ(m.joints.size(), c.joints);
    EXPECT_LE(m.joints.size(), hv::k_max_joints);
    EXPECT_GT(m.mesh.triangle_count(), 0u);
    EXPECT_LE(m.mesh.triangle_count(), c.triangle_budget);
    for (const ExpectedClip& expected : c.clips) {
      const hv::SkinClip* clip = m.clip(expected.name);
      ASSERT_NE(clip, nullptr) << expected.name;
      EXPECT_NEAR(clip->duration, expected.seconds, 1e-3f) << expected.name;
    }
    EXPECT_EQ(m.clips.size(), c.clips.size());
  }
}

TEST(CreatureAssets, WeighEveryVertexToOne) {
  for (const Creature& c : creatures()) {
    SCOPED_TRACE(name_of(c));
    const hv::SkinnedModel m = load(c);
    std::size_t bad = 0;
    for (const hv::Vec4& w : m.mesh.weights)
      if (std::fabs(w.x + w.y + w.z + w.w - 1.0f) > 1e-3f) ++bad;
    EXPECT_EQ(bad, 0u) << "of " << m.mesh.weights.size() << " vertices";
  }
}

TEST(CreatureAssets, RestPoseSkinsToTheBindShapeFacingForwardWithTheRightSideOnPlusX) {
  for (const Creature& c : creatures()) {
    SCOPED_TRACE(name_of(c));
    const hv::SkinnedModel m = load(c);
    std::vector<hv::JointPose> pose(m.joints.size());
    std::vector<hv::Mat4> palette(m.joints.size());
    std::vector<hv::Vec3> out(m.mesh.positions.size());
    hv::rest_pose(m, pose);
    hv::joint_matrices(m, pose, palette);
    hv::skin_mesh(m.mesh, palette, out);
    float worst = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) worst = std::max(worst, glm::length(out[i] - m.mesh.positions[i]));
    EXPECT_LT(worst, 1e-4f);
    EXPECT_GT(joint_world(m, pose, c.front_joint).z, joint_world(m, pose, c.back_joint).z);
    EXPECT_GT(joint_world(m, pose, c.right_joint).x, 0.0f);
    EXPECT_NEAR(lowest(m.mesh.positions), 0.0f, k_ground_tolerance);
  }
}

TEST(CreatureAssets, EveryClipFrameStaysOnOrAboveTheGroundAndStartsOnIt) {
  for (const Creature& c : creatures()) {
    SCOPED_TRACE(name_of(c));
    const hv::SkinnedModel m = load(c);
    for (const hv::SkinClip& clip : m.clips) {
      SCOPED_TRACE(clip.name);
      EXPECT_LE(lowest(posed(m, clip, 0.0f)), k_ground_tolerance) << "the first frame floats";
      for (float t : frames(clip)) EXPECT_GE(lowest(posed(m, clip, t)), -k_ground_tolerance) << "at " << t << " s";
    }
  }
}

TEST(CreatureAssets, HopsLeaveTheGroundAndBitesLunge) {
  for (const Creature& c : creatures()) {
    SCOPED_TRACE(name_of(c));
    const hv::SkinnedModel m = load(c);
    for (const ExpectedHop& hop : c.hops) {
      const hv::SkinClip* clip = m.clip(hop.clip);
      ASSERT_NE(clip, nullptr) << hop.clip;
      float highest = 0.0f;
      for (float t : frames(*clip)) highest = std::max(highest, lowest(posed(m, *clip, t)));
      EXPECT_GE(highest, hop.height) << hop.clip;
    }
    for (const ExpectedLunge& lunge : c.lunges) {
      const hv::SkinClip* clip = m.clip(lunge.clip);
      ASSERT_NE(clip, nullptr) << lunge.clip;
      std::vector<hv::JointPose> pose(m.joints.size());
      hv::sample_clip(m, *clip, 0.0f, pose);
      const float start = joint_world(m, pose, lunge.joint).z;
      float reach = 0.0f;
      for (float t : frames(*clip)) {
        hv::sample_clip(m, *clip, t, pose);
        reach = std::max(reach, joint_world(m, pose, lunge.joint).z - start);
      }
      EXPECT_GE(reach, lunge.distance) << lunge.clip;
    }
  }
}

// Legs bend at the knee and keep their length: no joint scales in any frame (but the ones a
// creature breathes with), and in the walk each lower leg (a joint named "*_low") plants its foot on
// the ground and, in its swing, lifts it clear by a twentieth of its hip's height.
TEST(CreatureAssets, LegsBendWithoutScalingAndWalkingFeetPlantAndLift) {
  for (const Creature& c : creatures()) {
    SCOPED_TRACE(name_of(c));
    const hv::SkinnedModel m = load(c);
    std::vector<hv::JointPose> pose(m.joints.size());
    for (const hv::SkinClip& clip : m.clips)
      for (float t : frames(clip)) {
        hv::sample_clip(m, clip, t, pose);
        for (std::size_t j = 0; j < pose.size(); ++j) {
          const bool may = std::any_of(c.scaling.begin(), c.scaling.end(), [&](const char* n) { return m.joints[j].name == n; });
          if (!may) {
            EXPECT_LT(glm::length(pose[j].scale - hv::Vec3(1.0f)), 1e-4f)
                << m.joints[j].name << " scales in " << clip.name << " at " << t << " s";
          }
        }
      }
    const hv::SkinClip* walk = m.clip("walk");
    if (walk == nullptr) continue;
    std::vector<std::size_t> lows;
    for (std::size_t j = 0; j < m.joints.size(); ++j)
      if (m.joints[j].name.ends_with("_low")) lows.push_back(j);
    std::vector<float> low(m.joints.size(), std::numeric_limits<float>::infinity());
    std::vector<float> high(m.joints.size(), -std::numeric_limits<float>::infinity());
    for (float t : frames(*walk)) {
      const std::vector<hv::Vec3> at = posed(m, *walk, t);
      std::vector<float> foot(m.joints.size(), std::numeric_limits<float>::infinity());
      for (std::size_t i = 0; i < at.size(); ++i) {
        const std::size_t j = m.mesh.joints[i][0];
        if (m.mesh.weights[i].x > 0.5f) foot[j] = std::min(foot[j], at[i].y);
      }
      for (std::size_t j : lows) {
        low[j] = std::min(low[j], foot[j]);
        high[j] = std::max(high[j], foot[j]);
      }
    }
    hv::rest_pose(m, pose);
    for (std::size_t j : lows) {
      SCOPED_TRACE(m.joints[j].name);
      const float hip = joint_world(m, pose, m.joints[static_cast<std::size_t>(m.joints[j].parent)].name.c_str()).y;
      EXPECT_LE(low[j], k_ground_tolerance) << "the foot never plants";
      EXPECT_GE(high[j], 0.05f * hip) << "the foot never lifts";
    }
  }
}

// The loader indexes each clip (one key search for channels keyed together, constant channels
// read straight off); sampling must give exactly what a search per channel gives, between keys,
// on them and past both ends.
TEST(CreatureAssets, IndexedClipsSampleExactlyAsEachChannelOnItsOwn) {
  for (const Creature& c : creatures()) {
    SCOPED_TRACE(name_of(c));
    const hv::SkinnedModel m = load(c);
    for (const hv::SkinClip& clip : m.clips) {
      SCOPED_TRACE(clip.name);
      EXPECT_TRUE(clip.shared_times) << "a baked clip keys every channel at the same times";
      hv::SkinClip plain = clip;
      plain.shared_times = false;
      for (hv::ClipChannel& ch : plain.channels) ch.constant = false;
      std::vector<float> times = frames(clip);
      for (float t : frames(clip)) times.push_back(t + 0.37f / k_sample_rate);
      times.push_back(-1.0f);
      std::vector<hv::JointPose> a(m.joints.size()), b(m.joints.size());
      for (float t : times) {
        hv::sample_clip(m, clip, t, a);
        hv::sample_clip(m, plain, t, b);
        for (std::size_t j = 0; j < a.size(); ++j) {
          EXPECT_EQ(a[j].translation, b[j].translation) << "joint " << j << " at " << t << " s";
          EXPECT_EQ(a[j].rotation, b[j].rotation) << "joint " << j << " at " << t << " s";
          EXPECT_EQ(a[j].scale, b[j].scale) << "joint " << j << " at " << t << " s";
        }
      }
    }
  }
}

}  // namespace
