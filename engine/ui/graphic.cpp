/*
 * Keeps each enabled graphic listed in its world's UiSystem and takes it out when disabled or
 * marked for destruction.
 */
#include "engine/ui/graphic.hpp"

#include "engine/core/world.hpp"
#include "engine/ui/ui_system.hpp"

namespace hv {

void Graphic::on_enable() {
  if (UiSystem* ui = world().find_system<UiSystem>()) ui->add(*this);
}

void Graphic::on_disable() {
  if (UiSystem* ui = world().find_system<UiSystem>()) ui->remove(*this);
}

void Graphic::on_marked_for_destroy() { on_disable(); }

}  // namespace hv
