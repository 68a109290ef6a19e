/*
 * Enters the seven menu behaviours in the class registry after the engine classes they refer to,
 * each under a string equal to its C++ class name.
 */
#include "menus/register.hpp"

#include "engine/audio/register.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/register.hpp"
#include "menus/level_selection.hpp"
#include "menus/menu_ctrl.hpp"
#include "menus/menu_script.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/selection_script.hpp"

void register_menus_types() {
  // The menus' fields hold UI and audio components; their classes must be known first.
  hv::register_ui_types();
  hv::register_audio_types();
  // Bound by reference, so the entries land in the shared registry and not in a copy.
  auto& registry = hv::ClassRegistry::instance();
  registry.add<menu_ctrl>("menu_ctrl");
  registry.add<Level_selection>("Level_selection");
  registry.add<menu_script>("menu_script");
  registry.add<Selection_script>("Selection_script");
  registry.add<Turntable>("Turntable");
  registry.add<LockBadge>("LockBadge");
  registry.add<ClearPayText>("ClearPayText");
}
