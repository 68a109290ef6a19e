#pragma once

namespace hv {
/// Registers Animator, Animation and the AnimatorController asset with the class registry (idempotent).
/// The scene loader reads controller files through load_animator_controller (animator_controller.hpp).
void register_anim_types();
}  // namespace hv
