#pragma once

namespace hv {
/// Registers the UI components with the class registry (idempotent).
void register_ui_types();
}  // namespace hv
