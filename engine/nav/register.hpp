#pragma once

namespace hv {
/// Registers NavMeshSurface and NavMeshAgent with the class registry (idempotent).
void register_nav_types();
}  // namespace hv
