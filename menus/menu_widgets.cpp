/*
 * Per-frame updates that derive what they show from current state (elapsed time, a button's flag,
 * the stored level) and keep nothing between frames, so a change elsewhere shows at the next
 * update.
 */
#include "menus/menu_widgets.hpp"

#include <charconv>

#include "savekeys/keys.hpp"

void Turntable::update() {
  transform().rotate(hv::k_up, degrees_per_second * world().time().delta_time(), hv::Space::world);
}

void LockBadge::update() {
  const hv::Button* watched = button.get();
  if (watched == nullptr) watched = game_object().get_component<hv::Button>();
  hv::GameObject* shown = lock.get();
  if (watched == nullptr || shown == nullptr) return;
  shown->set_active(!watched->interactable);
}

void ClearPayText::update() {
  hv::Text* text = label.get();
  if (text == nullptr) return;
  // Level 0 pays 100 on reaching home and 100 at its clear; every other level 100 at its clear.
  const int paid = keys::read(world().store(), keys::level) == 1 ? 200 : 100;
  // Room for the sign, up to 11 characters of number and the 6 of the unit: 18 of 24.
  char buffer[24] = {'+'};
  auto [end, ec] = std::to_chars(buffer + 1, buffer + 12, paid);
  (void)ec;
  constexpr std::string_view k_unit = " coins";
  for (char c : k_unit) *end++ = c;
  text->set_text(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}
