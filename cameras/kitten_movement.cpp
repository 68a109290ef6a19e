/*
 * Copies two input axes into animator parameters each frame and fires the jump trigger; it does
 * not move the object itself.
 */
#include "cameras/kitten_movement.hpp"

#include "cameras/input_access.hpp"

void kittenMovement::start() { animation = game_object().get_component<hv::Animator>(); }

void kittenMovement::update() {
  const hv::Input* input = cameras_detail::input_of(*this, m_warned);
  // Without input the fields and the animator parameters keep their last values.
  if (input == nullptr) return;
  hv::Animator* animator = animation.get();
  vertical = input->get_axis("Vertical");
  // The axis fields are updated even with no animator; only the animator calls are skipped.
  if (animator != nullptr) animator->set_float("Speed", vertical);
  horizontal = input->get_axis("Horizontal");
  if (animator != nullptr) animator->set_float("Direction", horizontal);
  // The key's down edge lasts one frame, so holding Space jumps once.
  if (input->get_key_down(hv::Key::space) && animator != nullptr) animator->set_trigger("Jump");
}

void kittenMovement::describe(hv::Describer<kittenMovement>& d) {
  d.field("animation", &kittenMovement::animation);
  d.field("vertical", &kittenMovement::vertical);
  d.field("horizontal", &kittenMovement::horizontal);
}
