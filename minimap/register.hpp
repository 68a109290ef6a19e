#pragma once

/// Registers the minimap behaviours with the class registry (idempotent).
void register_minimap_types();
