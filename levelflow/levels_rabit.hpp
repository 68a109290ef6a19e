#pragma once
// The gameplay scene's level script. For now it holds only the objective step, which the rabbit's
// shelter report writes; the set-up and the objectives come with the level flow.

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class Levels_Rabit final : public hv::Behaviour {
public:
  /// Step of the current level's objective; 0 after set-up, raised as the objective advances.
  int Level_Counter = 0;

  static void describe(hv::Describer<Levels_Rabit>& d) { d.field("Level_Counter", &Levels_Rabit::Level_Counter); }
};
