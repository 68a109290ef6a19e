#include "menus/level_selection.hpp"

#include "savekeys/keys.hpp"

void Level_selection::start() {
  const int reached = keys::read(world().store(), keys::current_level);
  for (std::size_t j = 0; j < level_button.size(); ++j) {
    // Compared in 64 bits: a stored progress near the int limit must not wrap.
    if (static_cast<long long>(j) + 2 <= reached) continue;
    if (hv::Button* b = level_button[j].get()) b->interactable = false;
  }
}

void Level_selection::change_level(int level_index) { world().load_scene(level_index); }
