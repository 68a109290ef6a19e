#pragma once

/// Registers the camera rigs and the small scene behaviours with the class registry (idempotent).
void register_cameras_types();
