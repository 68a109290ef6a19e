#pragma once
// The GPU's skinning read back, to check it against the CPU's (model/skinned_model.hpp skin_mesh).

#include <span>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/model/skinned_model.hpp"

namespace hv {

/// Skins `model`'s mesh by `palette` with the renderer's skinning shader code and reads the
/// model-space positions back, one per vertex. Needs a current OpenGL 3.3 context (a Window's);
/// the failure when the program does not build.
Status gpu_skin_positions(const SkinnedModel& model, std::span<const Mat4> palette, std::vector<Vec3>& out);

}  // namespace hv
