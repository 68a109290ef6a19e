#pragma once
// Whether a foe is out of the fight, by its own rule: the bar of its fighting behaviour at or below
// the death threshold of its class (melee enemy and kitten 0.1 and scorpion 0.15 in double
// precision, snake 0.1 in single precision). Followers use it to let go of a held target.

#include "engine/core/game_object.hpp"

namespace fight {

/// True when `foe` is inactive, or carries a fighter's behaviour whose bar is at or below that
/// class's own death threshold. A foe with none of those behaviours (or no bar) is never beaten by its bar.
bool beaten(const hv::GameObject& foe);

}  // namespace fight
