#include "engine/render/register.hpp"

#include "engine/core/reflect.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace hv {

void register_render_types() {
  auto& registry = ClassRegistry::instance();
  registry.add<Material>("Material");
  registry.add<MeshRenderer>("MeshRenderer");
}

}  // namespace hv
