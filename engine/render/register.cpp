/*
 * Enters the render types in the shared ClassRegistry, each under a string equal to its C++ class
 * name; renaming a class does not by itself change that string.
 */
#include "engine/render/register.hpp"

#include "engine/core/reflect.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/particle_effect.hpp"

namespace hv {

void register_render_types() {
  auto& registry = ClassRegistry::instance();
  registry.add<Material>("Material");
  registry.add<MeshRenderer>("MeshRenderer");
  registry.add<Camera>("Camera");
  registry.add<Light>("Light");
  registry.add<Environment>("Environment");
  registry.add<ParticleEffect>("ParticleEffect");
}

}  // namespace hv
