#include "levelflow/register.hpp"

#include "engine/core/reflect.hpp"
#include "levelflow/play_code.hpp"

void register_levelflow_types() { hv::ClassRegistry::instance().add<Play_code>("Play_code"); }
