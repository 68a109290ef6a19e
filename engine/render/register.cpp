#include "engine/render/register.hpp"

#include "engine/core/reflect.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace hv {

void register_render_types() { ClassRegistry::instance().add<MeshRenderer>("MeshRenderer"); }

}  // namespace hv
