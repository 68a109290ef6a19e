#pragma once

/// Registers the follower behaviours with the class registry (idempotent).
void register_companions_types();
