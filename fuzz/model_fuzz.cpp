// Bytes as a creature model file (.glb or .gltf): loading must refuse or read them, never crash,
// and a model it reads must pose and skin safely in every clip.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/model/skinned_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const hv::SkinnedModelResult r = hv::load_skinned_model(std::span<const std::uint8_t>(data, size), "fuzz.glb");
  if (!r) return 0;
  const hv::SkinnedModel& m = r.model;
  std::vector<hv::JointPose> pose(m.joints.size());
  std::vector<hv::Mat4> palette(m.joints.size());
  std::vector<hv::Vec3> positions(m.mesh.positions.size()), normals(m.mesh.positions.size());
  for (const hv::SkinClip& clip : m.clips)
    for (float t : {0.0f, clip.duration * 0.37f, clip.duration}) {
      hv::sample_clip(m, clip, t, pose);
      hv::joint_matrices(m, pose, palette);
      hv::skin_mesh(m.mesh, palette, positions, normals);
    }
  return 0;
}
