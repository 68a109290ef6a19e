/*
 * Adds the three level-flow behaviours to the class registry under the same names as their C++
 * types.
 */
#include "levelflow/register.hpp"

#include "engine/core/reflect.hpp"
#include "levelflow/clip_tour.hpp"
#include "levelflow/levels_rabit.hpp"
#include "levelflow/play_code.hpp"

void register_levelflow_types() {
  hv::ClassRegistry::instance().add<Play_code>("Play_code");
  hv::ClassRegistry::instance().add<Levels_Rabit>("Levels_Rabit");
  hv::ClassRegistry::instance().add<ClipTour>("ClipTour");
}
