/*
 * Enters the animation controller asset and the components that choose, play and draw clips into
 * the shared class registry, under strings equal to their C++ names.
 */
#include "engine/anim/register.hpp"

#include "engine/anim/animation.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

void register_anim_types() {
  auto& registry = ClassRegistry::instance();
  registry.add<AnimatorController>("AnimatorController");
  registry.add<Animator>("Animator");
  registry.add<Animation>("Animation");
  registry.add<SkinnedMeshRenderer>("SkinnedMeshRenderer");
}

}  // namespace hv
