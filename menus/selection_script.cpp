#include "menus/selection_script.hpp"

#include <cmath>

#include "engine/core/log.hpp"
#include "engine/ui/button.hpp"
#include "savekeys/keys.hpp"

namespace {

void show(const hv::Ref<hv::GameObject>& object, bool on) {
  if (hv::GameObject* o = object.get()) o->set_active(on);
}

}  // namespace

void Selection_script::start() {
  number = 0;
  num = 0;
  keys::write(world().store(), keys::Score, k_start_balance);
  timer_bool = false;
  current_time = starting_time;

  if (loading.get() == nullptr) hv::log_warning("Selection_script: loading is not set; screen 0 never moves on to screen 1");
}

void Selection_script::update() {
  hv::KeyValueStore& store = world().store();

  // 1. The loading image fills by a fixed amount per frame; full, it opens screen 1 and the countdown.
  if (number == 0) {
    if (hv::Image* image = loading.get()) {
      image->set_fill_amount(image->fill_amount() + 0.01f);
      if (image->fill_amount() == 1.0f) {
        number = 1;
        timer_bool = true;
      }
    }
  }

  // 2. Exactly one screen.
  for (std::size_t i = 0; i < screen.size(); ++i) show(screen[i], static_cast<int>(i) == number);

  // 3. The countdown.
  if (timer_bool) {
    current_time -= world().time().delta_time();
    // Rounded half away from zero; the last step below 0 shows "0", never "-0".
    if (hv::Text* t = countdown_text.get()) t->set_number(std::llround(current_time));
    if (current_time <= 0.0f) {
      current_time = 0.0f;
      number = k_time_up_screen;
      timer_bool = false;
    }
  }

  // 4. The balance.
  const int score = keys::read(store, keys::Score);
  if (hv::Text* t = coins_selection.get()) t->set_number(score);
  if (hv::Text* t = Coins_menu.get()) t->set_number(score);

  // 5. The chosen level entry is selectable; none is ever closed here.
  if (lvl_number >= 0 && static_cast<std::size_t>(lvl_number) < level_locks.size())
    if (hv::GameObject* entry = level_locks[static_cast<std::size_t>(lvl_number)].get())
      if (auto* button = entry->get_component<hv::Button>()) button->interactable = true;

  // 6. The character on show, in both displays.
  for (std::size_t i = 0; i < Display_player.size(); ++i) {
    const bool on = static_cast<int>(i) == num;
    show(Display_player[i], on);
    if (i < shapes.size()) {
      show(shapes[i], on);
    } else if (!m_warned_shapes) {
      m_warned_shapes = true;
      hv::log_warning("Selection_script: shapes has ", shapes.size(), " entries for ", Display_player.size(),
                      " characters; the others show no second display");
    }
  }

  // 7. Character state. The left arrow shows whenever there is a character to the left, so the
  // carousel never offers a step below 0.
  if (keys::read(store, keys::purchased, num) == 1) {
    show(pur_btn, false);
    show(lock_txt, false);
    show(next_btn, true);
    show(left_btn, num != 0);
  } else if (num != 0) {
    show(left_btn, true);
    show(pur_btn, true);
    show(lock_txt, true);
    show(next_btn, false);
  } else {
    show(left_btn, false);
    show(pur_btn, false);
    show(lock_txt, false);
    show(next_btn, true);
  }

  // 8. The right arrow hides at the last character.
  show(right_btn, num <= k_characters - 2);
}

// The arrows hide at the ends only from the next frame on; two clicks in one frame must not walk
// off the carousel.
void Selection_script::Click_right() {
  if (num < k_characters - 1) ++num;
}

void Selection_script::Click_left() {
  if (num > 0) --num;
}

void Selection_script::Click_purchase() {
  hv::KeyValueStore& store = world().store();
  if (num < 0 || num >= k_characters) {
    hv::log_warning("Selection_script: Click_purchase: there is no character ", num, " (0..", k_characters - 1, ")");
    return;
  }
  // A character bought already is not sold again (a second click before the buy button hides).
  if (keys::read(store, keys::purchased, num) == 1) return;

  const int price = num * k_character_price;
  if (keys::read(store, keys::Score) < price) {
    show(No_coins, true);
    world().invoke(*this, "Purchase_off", 2.0f);
    return;
  }
  keys::add(store, keys::Score, -price);
  keys::write(store, keys::purchased, num, 1);
}

void Selection_script::Purchase_off() { show(No_coins, false); }

void Selection_script::SelectLevel(int number_) { lvl_number = number_; }

void Selection_script::new_screen(int num_) {
  number = num_;
  timer_bool = num_ == 1;
}

void Selection_script::Exit_yes() { world().services().quit(); }

void Selection_script::describe(hv::Describer<Selection_script>& d) {
  d.field("current_time", &Selection_script::current_time);
  d.field("starting_time", &Selection_script::starting_time);
  d.field("countdown_text", &Selection_script::countdown_text);
  d.field("Display_player", &Selection_script::Display_player);
  d.field("shapes", &Selection_script::shapes);
  d.field("level_locks", &Selection_script::level_locks);
  d.field("num", &Selection_script::num);
  d.field("lvl_number", &Selection_script::lvl_number);
  d.field("left_btn", &Selection_script::left_btn);
  d.field("right_btn", &Selection_script::right_btn);
  d.field("pur_btn", &Selection_script::pur_btn);
  d.field("next_btn", &Selection_script::next_btn);
  d.field("lock_txt", &Selection_script::lock_txt);
  d.field("cube", &Selection_script::cube);
  d.field("sphere", &Selection_script::sphere);
  d.field("capsule", &Selection_script::capsule);
  d.field("cylender", &Selection_script::cylender);
  d.field("No_coins", &Selection_script::No_coins);
  d.field("Coins_menu", &Selection_script::Coins_menu);
  d.field("coins_selection", &Selection_script::coins_selection);
  d.field("screen", &Selection_script::screen);
  d.field("number", &Selection_script::number);
  d.field("loading", &Selection_script::loading);
  d.field("timer_bool", &Selection_script::timer_bool);
  d.method("Click_right", &Selection_script::Click_right);
  d.method("Click_left", &Selection_script::Click_left);
  d.method("Click_purchase", &Selection_script::Click_purchase);
  d.method("Purchase_off", &Selection_script::Purchase_off);
  d.method("SelectLevel", &Selection_script::SelectLevel);
  d.method("new_screen", &Selection_script::new_screen);
  d.method("Exit_yes", &Selection_script::Exit_yes);
}
