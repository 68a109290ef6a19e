/*
 * Loads each scene of the build list in turn into the world of one GameHost and bakes its
 * navigation mesh from the loaded scene.
 */
#include "app/bake_nav.hpp"

#include <cstdio>

#include "engine/nav/nav_system.hpp"

namespace hopvale {

int bake_navigation(const HostSettings& settings) {
  HostSettings quiet = settings;
  quiet.in_memory_store = true;  // baking must not touch the player's saves
  GameHost host(quiet);
  if (!host.ok()) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 2;
  }
  int status = 0;
  int count = host.world().scene_source()->scene_count();
  for (int index = 0; index < count; ++index) {
    std::string error;
    if (!(error = host.world().load_scene_now(index).text()).empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    if (!(error = hv::bake_navmesh(host.world(), settings.scenes_dir).text()).empty()) {
      std::fprintf(stderr, "scene %d: %s\n", index, error.c_str());
      // A failed bake does not stop the run: the scenes after it are still tried, though one that
      // fails to load returns 2 at once.
      status = 1;
      continue;
    }
    std::printf("scene %d: navigation baked\n", index);
  }
  return status;
}

}  // namespace hopvale
