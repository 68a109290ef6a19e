#pragma once

/// Registers the wildlife behaviours (wandering animals and critters) with the class registry (idempotent).
void register_wildlife_types();
