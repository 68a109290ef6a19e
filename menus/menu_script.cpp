/*
 * The screen follows from number alone: filling the loading image sets it to 1, and update() then
 * rebuilds the screens' active flags from it in that same frame.
 */
#include "menus/menu_script.hpp"

#include "engine/core/log.hpp"

void menu_script::start() {
  number = 0;
  if (loading.get() == nullptr) hv::log_warning("menu_script: loading is not set; screen 0 never moves on to screen 1");
}

void menu_script::update() {
  if (number == 0) {
    if (hv::Image* image = loading.get()) {
      image->set_fill_amount(image->fill_amount() + 0.01f);
      // The image clamps its fill to 1, so the sum lands on 1 exactly.
      if (image->fill_amount() == 1.0f) number = 1;
    }
  }
  // A number outside the list matches no index and hides them all.
  for (std::size_t i = 0; i < screen.size(); ++i)
    if (hv::GameObject* s = screen[i].get()) s->set_active(static_cast<int>(i) == number);
}

void menu_script::Exit_yes() { world().services().quit(); }
