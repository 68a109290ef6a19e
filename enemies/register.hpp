#pragma once

/// Registers the enemy behaviours with the class registry (idempotent).
void register_enemies_types();
