#pragma once

/// Registers the level-flow behaviours with the class registry (idempotent).
void register_levelflow_types();
