#pragma once
// A list of level buttons gated by the stored progress "current_level": with progress c, buttons
// 0 .. c − 2 keep their authored state and the rest are made unselectable when the scene starts.
// Each button loads a scene by build index through change_level.

#include <vector>

#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"

class Level_selection final : public hv::Behaviour {
public:
  /// Entry j stands for the (j + 1)-th level of the list.
  std::vector<hv::Ref<hv::Button>> level_button;

  void start() override;

  /// Loads the scene whose build index is `level_index` at the end of the frame (an index
  /// outside the build list is logged and loads nothing).
  void change_level(int level_index);

  static void describe(hv::Describer<Level_selection>& d) {
    d.field("level_button", &Level_selection::level_button);
    d.method("change_level", &Level_selection::change_level);
  }
};
