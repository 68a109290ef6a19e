/*
 * Shows or hides one button object from trigger callbacks, judging by the tag of the entering or
 * leaving collider's object.
 */
#include "cameras/foodbtn.hpp"

#include <string_view>

#include "engine/physics/collider.hpp"

namespace {
constexpr std::string_view k_banana = "banana";
}  // namespace

void foodbtn::on_trigger_enter(hv::Collider& other) {
  if (other.game_object().compare_tag(k_banana))
    if (hv::GameObject* button = pickup_btn.get()) button->set_active(true);
}

// Showing again on each stay call brings the button back when one of two bananas leaves.
void foodbtn::on_trigger_stay(hv::Collider& other) { on_trigger_enter(other); }

void foodbtn::on_trigger_exit(hv::Collider& other) {
  if (other.game_object().compare_tag(k_banana))
    if (hv::GameObject* button = pickup_btn.get()) button->set_active(false);
}

void foodbtn::describe(hv::Describer<foodbtn>& d) { d.field("pickup_btn", &foodbtn::pickup_btn); }
