#pragma once

namespace hv {
/// Registers the physics components with the class registry (idempotent).
void register_physics_types();
}  // namespace hv
