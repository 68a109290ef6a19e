#include <algorithm>

#include "engine/model/skinned_model.hpp"

namespace hv {

const SkinClip* SkinnedModel::clip(std::string_view name) const {
  for (const SkinClip& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

int SkinnedModel::joint_index(std::string_view name) const {
  for (std::size_t i = 0; i < joints.size(); ++i)
    if (joints[i].name == name) return static_cast<int>(i);
  return -1;
}

std::vector<float> SkinClip::key_times() const {
  std::vector<float> times;
  for (const ClipChannel& c : channels) times.insert(times.end(), c.times.begin(), c.times.end());
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

void SkinClip::index_keys() {
  shared_times = !channels.empty();
  for (ClipChannel& c : channels) {
    shared_times = shared_times && c.times == channels.front().times;
    c.constant = !c.values.empty() && std::all_of(c.values.begin(), c.values.end(), [&](Vec4 v) { return v == c.values.front(); });
  }
}

void rest_pose(const SkinnedModel& model, std::span<JointPose> out) {
  const std::size_t n = std::min(out.size(), model.joints.size());
  for (std::size_t i = 0; i < n; ++i) out[i] = model.joints[i].rest;
}

namespace {

// Where `t` falls among a channel's keys: the first key after it (upper_bound) and how far it is
// from the key before towards that one.
struct KeySpot {
  std::size_t after = 0;
  float k = 0.0f;
};

KeySpot spot_of(const std::vector<float>& times, float t) {
  KeySpot s;
  s.after = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
  if (s.after > 0 && s.after < times.size()) {
    const float t0 = times[s.after - 1], t1 = times[s.after];
    s.k = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0f;
  }
  return s;
}

Vec4 value_at(const ClipChannel& c, KeySpot s) {
  // A channel of one value gives it at any time: the lerp below would add exactly nothing.
  if (c.constant || s.after == 0) return c.values.front();
  if (s.after == c.times.size()) return c.values.back();
  const Vec4 a = c.values[s.after - 1];
  if (c.interpolation == KeyInterpolation::step) return a;
  Vec4 b = c.values[s.after];
  if (c.target != KeyTarget::rotation) return a + (b - a) * s.k;
  // Keys a frame apart turn by a few degrees, where a normalised lerp is slerp to well under a
  // thousandth and costs a fraction (no acos, no sines); sample_clip normalises the result.
  if (glm::dot(a, b) < 0.0f) b = -b;
  return a + (b - a) * std::clamp(s.k, 0.0f, 1.0f);
}

}  // namespace

void sample_clip(const SkinnedModel& model, const SkinClip& clip, float seconds, std::span<JointPose> out) {
  rest_pose(model, out);
  const float t = std::clamp(seconds, 0.0f, clip.duration);
  // Channels keyed at one set of times share its search.
  const KeySpot shared = clip.shared_times ? spot_of(clip.channels.front().times, t) : KeySpot{};
  for (const ClipChannel& c : clip.channels) {
    if (c.joint >= out.size() || c.times.empty() || c.values.size() != c.times.size()) continue;
    const Vec4 v = value_at(c, clip.shared_times ? shared : spot_of(c.times, t));
    JointPose& p = out[c.joint];
    switch (c.target) {
      case KeyTarget::translation: p.translation = Vec3(v); break;
      case KeyTarget::rotation: p.rotation = normalized(Quat(v.w, v.x, v.y, v.z)); break;
      case KeyTarget::scale: p.scale = Vec3(v); break;
    }
  }
}

void joint_matrices(const SkinnedModel& model, std::span<const JointPose> pose, std::span<Mat4> out) {
  const std::size_t n = std::min({pose.size(), out.size(), model.joints.size()});
  // Parents come first, so out[parent] already holds the parent's world matrix when a child reads it;
  // the inverse binds go on in a second pass.
  for (std::size_t i = 0; i < n; ++i) {
    const SkeletonJoint& j = model.joints[i];
    const Mat4 local = trs(pose[i].translation, pose[i].rotation, pose[i].scale);
    const bool has_parent = j.parent >= 0 && static_cast<std::size_t>(j.parent) < i;
    out[i] = (has_parent ? out[static_cast<std::size_t>(j.parent)] : model.skeleton_base) * local;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = out[i] * model.joints[i].inverse_bind;
}

void skin_mesh(const SkinnedMesh& mesh, std::span<const Mat4> palette, std::span<Vec3> out_positions,
               std::span<Vec3> out_normals) {
  const std::size_t n = std::min(mesh.positions.size(), out_positions.size());
  const bool normals = out_normals.size() >= n && mesh.normals.size() >= n;
  for (std::size_t v = 0; v < n; ++v) {
    Mat4 m(0.0f);
    for (std::size_t k = 0; k < k_max_influences; ++k) {
      const float w = mesh.weights[v][static_cast<int>(k)];
      const std::size_t j = mesh.joints[v][k];
      if (w != 0.0f && j < palette.size()) m += palette[j] * w;
    }
    out_positions[v] = Vec3(m * Vec4(mesh.positions[v], 1.0f));
    if (normals) {
      const Vec3 nrm = glm::mat3(m) * mesh.normals[v];
      const float len = glm::length(nrm);
      out_normals[v] = len > k_min_length ? nrm / len : mesh.normals[v];
    }
  }
}

}  // namespace hv
