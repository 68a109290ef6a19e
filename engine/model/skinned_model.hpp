#pragma once
// Skinned models and their clips, read from glTF 2.0 files (.glb, or .gltf with embedded buffers),
// and the pose maths on the CPU: sampling a clip, the joint palette, linear blend skinning.
// Data only, no GPU objects.
//
// What a file may hold (anything else is refused with the file and the reason, never a crash):
// - one skinned mesh (the first mesh node that has a skin); its triangle primitives are merged;
//   positions and normals as floats, COLOR_0 and TEXCOORD_0 as floats or normalised integers,
//   JOINTS_0 as bytes or shorts, WEIGHTS_0 as floats or normalised integers;
// - at most k_max_influences joints per vertex (a JOINTS_1 set is refused) and at most
//   k_max_joints joints in the skin;
// - clips keyed LINEAR or STEP on a joint's translation, rotation or scale (CUBICSPLINE is
//   refused); channels on nodes outside the skin and morph weights are skipped;
// - no sparse accessors, no external files (buffers live in the .glb or in data: URIs), and
//   images are never decoded.
//
// Frames: glTF is right-handed with +Y up and +Z forward, so a model's left is +X. The engine is
// left-handed with x right (core/math.hpp), so the loader mirrors x on everything it reads
// (points, normals, rotations, matrices) and reverses each triangle's winding: the model still
// faces +z, its right side is +x, and triangles wind outwards as the built-in meshes do.
// Joints are stored parents first (a joint's parent has a smaller index); vertex joint indices
// and clip channels refer to that order. Weights are kept as the file gives them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"

namespace hv {

/// Joints a skin may have: the size of the joint-matrix palette a skinned draw uploads.
inline constexpr std::size_t k_max_joints = 64;
/// Joints that may move one vertex.
inline constexpr std::size_t k_max_influences = 4;

/// A joint's local transform relative to its parent (or to the skeleton's base for a root joint).
struct JointPose {
  Vec3 translation{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

/// A bone of a skin (named apart from the physics joints, which are components).
struct SkeletonJoint {
  std::string name;
  int parent = -1;  ///< Index of the parent joint; -1 for a root joint.
  JointPose rest;   ///< The node's own transform in the file.
  Mat4 inverse_bind{1.0f};
};

enum class KeyInterpolation : std::uint8_t { linear, step };
enum class KeyTarget : std::uint8_t { translation, rotation, scale };

/// Keys of one property of one joint. Values are (x, y, z, 0) or, for rotations, (x, y, z, w).
struct ClipChannel {
  std::uint16_t joint = 0;
  KeyTarget target = KeyTarget::translation;
  KeyInterpolation interpolation = KeyInterpolation::linear;
  std::vector<float> times;  ///< Seconds, non-decreasing, at least one.
  std::vector<Vec4> values;  ///< One per time.
  bool constant = false;     ///< Every value is the first (set by SkinClip::index_keys).
};

struct SkinClip {
  std::string name;
  float duration = 0.0f;  ///< Seconds: the last key time of any channel.
  std::vector<ClipChannel> channels;
  /// Every channel keys at the same times (a baked clip's do), so sampling searches them once.
  bool shared_times = false;
  /// Every time a key sits at, sorted, without repeats.
  std::vector<float> key_times() const;
  /// Marks what sampling may share or skip: `shared_times` and each channel's `constant`. The
  /// loader calls it; a clip built or edited by hand calls it again (unmarked, each channel is
  /// sampled on its own, to the same result).
  void index_keys();
};

struct SkinnedMesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  ///< One per position (zero when the file has none).
  std::vector<Vec4> colors;   ///< One per position, white when the file has none.
  std::vector<Vec2> uvs;      ///< One per position, zero when the file has none.
  std::vector<std::array<std::uint8_t, k_max_influences>> joints;  ///< Indices into SkinnedModel::joints.
  std::vector<Vec4> weights;  ///< One per position, as in the file.
  std::vector<std::uint32_t> indices;  ///< Three per triangle, winding outwards.

  std::size_t triangle_count() const { return indices.size() / 3; }
};

struct SkinnedModel {
  SkinnedMesh mesh;
  std::vector<SkeletonJoint> joints;  ///< Parents first; at most k_max_joints.
  Mat4 skeleton_base{1.0f};   ///< World transform of the node the root joints hang under.
  std::vector<SkinClip> clips;

  /// The clip of this name, or null.
  const SkinClip* clip(std::string_view name) const;
  /// Index of the joint of this name, or -1.
  int joint_index(std::string_view name) const;
};

/// A model, or the reason there is none.
struct SkinnedModelResult {
  SkinnedModel model;
  std::string error;  ///< Empty on success; else "<file>: <reason>".
  explicit operator bool() const { return error.empty(); }
};

/// Reads a .glb or .gltf file (see the header's rules for what it may hold).
SkinnedModelResult load_skinned_model(const std::string& path);
/// The same from bytes in memory; `name` stands for the file in errors.
SkinnedModelResult load_skinned_model(std::span<const std::uint8_t> bytes, std::string_view name);

// ---- Posing on the CPU ----

/// Each joint's rest transform; `out` holds one pose per joint (extra entries are left alone).
void rest_pose(const SkinnedModel& model, std::span<JointPose> out);
/// `clip` sampled at `seconds` (clamped to [0, duration]) over the rest pose: linear keys blend
/// (rotations the shortest way round, normalised), step keys hold until the next one.
void sample_clip(const SkinnedModel& model, const SkinClip& clip, float seconds, std::span<JointPose> out);
/// The palette: for each joint, world(joint) * inverse_bind, with world built from `pose` under
/// skeleton_base. `pose` and `out` hold at least one entry per joint.
void joint_matrices(const SkinnedModel& model, std::span<const JointPose> pose, std::span<Mat4> out);
/// Linear blend skinning of the mesh by `palette`: out_positions (and out_normals, when not empty,
/// renormalised) get one entry per vertex.
void skin_mesh(const SkinnedMesh& mesh, std::span<const Mat4> palette, std::span<Vec3> out_positions,
               std::span<Vec3> out_normals = {});

}  // namespace hv
