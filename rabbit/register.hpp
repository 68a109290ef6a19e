#pragma once

/// Registers the rabbit's behaviours and the death ragdoll with the class registry (idempotent).
void register_rabbit_types();
