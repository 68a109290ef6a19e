#pragma once
// The GPU's skinning read back, to check it against the CPU's (model/skinned_model.hpp skin_mesh).

#include <span>
#include <string>
#include <vector>

#include "engine/model/skinned_model.hpp"

namespace hv {

/// Skins `model`'s mesh by `palette` with the renderer's skinning shader code and reads the
/// model-space positions back, one per vertex. Needs a current OpenGL 3.3 context (a Window's);
/// false with `error` when the program does not build.
bool gpu_skin_positions(const SkinnedModel& model, std::span<const Mat4> palette, std::vector<Vec3>& out,
                        std::string& error);

}  // namespace hv
