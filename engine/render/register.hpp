#pragma once

namespace hv {
/// Registers the render components with the class registry (idempotent).
void register_render_types();
}  // namespace hv
