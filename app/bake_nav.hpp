#pragma once
// `hopvale --bake-nav`: builds the navigation mesh of every scene that has a NavMeshSurface and
// writes it to the surface's baked file beside the scene, so loading a scene reads it in
// milliseconds instead of building it.

#include "app/game_host.hpp"

namespace hopvale {

/// Bakes every scene of the build list; one line per scene on stdout, problems on stderr.
/// Returns the process exit status: 0 when every scene loaded and baked, 2 when a scene is bad,
/// 1 when a mesh could not be written.
int bake_navigation(const HostSettings& settings);

}  // namespace hopvale
