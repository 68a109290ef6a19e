#include "menus/menu_ctrl.hpp"

#include <charconv>

#include "engine/core/log.hpp"
#include "menus/store_link.hpp"
#include "savekeys/keys.hpp"

namespace {

// Loading bars grow by a fixed amount per frame, not per second: from empty they pass 0.99 on
// the 496th frame (in float, as the fill image stores them).
constexpr float k_loading_step = 0.002f;
constexpr float k_loading_done = 0.99f;
constexpr float k_first_visit_volume = 0.5f;

void show(const hv::Ref<hv::GameObject>& object, bool on) {
  if (hv::GameObject* o = object.get()) o->set_active(on);
}

}  // namespace

// The shop opens on the rabbit the player plays with (awake, so it holds before any click).
void menu_ctrl::awake() {
  if (const int chosen = keys::read(world().store(), keys::selected); chosen != 0 && rabbit_available(chosen)) {
    rabit_counter = chosen;
    selectionindex = chosen;
  }
}

void menu_ctrl::start() {
  if (hv::AudioSource* m = menubackground_music.get()) m->set_volume(k_first_visit_volume);
  if (hv::AudioSource* m = menuctrl.get()) m->set_volume(k_first_visit_volume);
  number = k_startup_screen;

  hv::KeyValueStore& store = world().store();
  if (keys::read(store, keys::Start_Sound) == 0) {
    keys::write(store, keys::Start_Sound, 1);
    // Setting a slider fires its value-changed event, whose bindings store "sound_" and "music_".
    if (hv::Slider* s = sound.get()) s->set_value(k_first_visit_volume);
    if (hv::Slider* m = music.get()) m->set_value(k_first_visit_volume);
  }

  if (loading_bar.get() == nullptr && loading_circle.get() == nullptr)
    hv::log_warning("menu_ctrl: neither loading_bar nor loading_circle is set; screen 0 never moves on to screen 1");
  if (loading_bar1.get() == nullptr && loading_circle1.get() == nullptr)
    hv::log_warning("menu_ctrl: neither loading_bar1 nor loading_circle1 is set; screen 5 never loads the game");
}

void menu_ctrl::update() {
  hv::KeyValueStore& store = world().store();

  // 1. Shop state of the rabbit on show.
  if (keys::read(store, keys::unlock, selectionindex) == 1) {
    show(buy_Btn, false);
    show(Locked_Img, false);
    show(start_Btn, true);
    show(pricebox, true);
  } else if (selectionindex != 0) {
    show(Locked_Img, true);
    show(buy_Btn, true);
    show(start_Btn, false);
    show(pricebox, true);
  } else {
    show(Locked_Img, false);
    show(buy_Btn, false);
    show(start_Btn, true);
    show(pricebox, false);
  }

  // The ownership label replaces the price of an available rabbit.
  if (hv::Text* t = owned_text.get()) {
    const bool available = rabbit_available(selectionindex);
    t->game_object().set_active(available);
    if (available) {
      show(pricebox, false);
      t->set_text(keys::read(store, keys::selected) == selectionindex ? "Selected" : "Owned");
    }
  }

  // 2. The sliders' values become the volumes, through the store: the sound slider's "sound" is
  // the effects' volume (the button sound), the music slider's "music" the background music's.
  if (hv::Slider* s = sound.get()) keys::write(store, keys::sound, s->value());
  if (hv::AudioSource* m = menuctrl.get()) m->set_volume(keys::read(store, keys::sound));
  if (hv::Slider* m = music.get()) keys::write(store, keys::music, m->value());
  if (hv::AudioSource* m = menubackground_music.get()) m->set_volume(keys::read(store, keys::music));

  // 3. Price of the rabbit on show and the balance.
  if (hv::Text* t = coinscharcter.get()) t->set_number(static_cast<long long>(rabit_counter) * k_rabbit_price);
  if (hv::Text* t = coins.get()) t->set_number(keys::read(store, keys::coins));

  // 4. A rabbit unlocked in the store shows without lock and coin box.
  if (keys::read(store, keys::player_unlock, rabit_counter) == 1) {
    show(llock, false);
    show(next, true);
    show(coins_box, false);
  }

  // 5. The carousel; its arrows hide at the ends.
  for (std::size_t i = 0; i < rabitt_selection.size(); ++i) show(rabitt_selection[i], static_cast<int>(i) == rabit_counter);
  show(right, rabit_counter != k_rabbits - 1);
  show(left, rabit_counter != 0);

  // 6. The sliders follow the stored settings.
  if (hv::Slider* s = sound.get()) s->set_value(keys::read(store, keys::sound_));
  if (hv::Slider* m = music.get()) m->set_value(keys::read(store, keys::music_));

  // 7. Exactly one screen.
  for (std::size_t i = 0; i < screen.size(); ++i) show(screen[i], static_cast<int>(i) == number);

  // 8, 9. The loading screens move on by themselves.
  if (number == k_startup_screen) {
    if (advance_loading(loading_bar.get(), loading_circle.get(), counter.get())) number = k_home_screen;
  } else if (number == k_play_loading_screen) {
    if (advance_loading(loading_bar1.get(), loading_circle1.get(), counter1.get())) world().load_scene(k_gameplay_scene);
  }

  // 10. Level entries open with the stored progress; none is ever closed here.
  const int cleared = keys::read(store, keys::levelclear);
  for (std::size_t i = 0; i < LockButton.size(); ++i)
    if (hv::Button* b = LockButton[i].get(); b != nullptr && cleared >= static_cast<int>(i) + 1) b->interactable = true;
}

bool menu_ctrl::advance_loading(hv::Image* bar, hv::Image* circle, hv::Text* label) {
  bool done = false;
  for (hv::Image* image : {bar, circle}) {
    if (image == nullptr) continue;
    image->set_fill_amount(image->fill_amount() + k_loading_step);
    if (image->fill_amount() >= k_loading_done) done = true;
  }
  // The percentage follows the circle; a screen without one shows its bar's.
  const hv::Image* shown = circle != nullptr ? circle : bar;
  if (label != nullptr && shown != nullptr) {
    char text[16];
    auto [end, ec] = std::to_chars(text, text + sizeof text - 1, static_cast<int>(shown->fill_amount() * 100.0f));
    (void)ec;
    *end++ = '%';
    label->set_text(std::string_view(text, static_cast<std::size_t>(end - text)));
  }
  return done;
}

void menu_ctrl::click() {
  if (hv::AudioSource* source = menuctrl.get(); source != nullptr && !btn_sound.empty()) source->play_one_shot(btn_sound);
}

void menu_ctrl::new_screen(int num) {
  click();
  number = num;
}

void menu_ctrl::Exit_yes() {
  click();
  world().services().quit();
}

void menu_ctrl::sound_slider() {
  if (hv::Slider* s = sound.get()) keys::write(world().store(), keys::sound_, s->value());
}

void menu_ctrl::music_slider() {
  if (hv::Slider* m = music.get()) keys::write(world().store(), keys::music_, m->value());
}

void menu_ctrl::Onclick_lvl_Selection(int Lvl_Value) {
  click();
  show(next, true);
  lvl_number = Lvl_Value;
}

void menu_ctrl::Lvl_Load() {
  world().load_scene(k_gameplay_scene);
  keys::write(world().store(), keys::levelload, lvl_number);
}

// The arrows hide at the ends only from the next frame on, so two clicks in one frame could walk
// past the last rabbit; the ends hold here as well.
void menu_ctrl::Increment() {
  click();
  if (rabit_counter >= k_rabbits - 1) return;
  ++selectionindex;
  ++rabit_counter;
}

void menu_ctrl::Decrement() {
  click();
  if (rabit_counter <= 0) return;
  --rabit_counter;
  --selectionindex;
}

bool menu_ctrl::rabbit_available(int index) const {
  if (index < 0 || index >= k_rabbits) return false;
  if (index == 0) return true;
  const hv::KeyValueStore& store = world().store();
  return keys::read(store, keys::unlock, index) == 1 || keys::read(store, keys::player_unlock, index) == 1;
}

// The start button shows only for an available rabbit, but a carousel click in the same frame
// can change the rabbit under it; a rabbit not yet bought is never handed to play.
void menu_ctrl::rabbit_Selection_next() {
  click();
  if (!rabbit_available(rabit_counter)) {
    hv::log_warning("menu_ctrl: rabbit ", rabit_counter, " is not available; \"selected\" keeps rabbit ",
                    keys::read(world().store(), keys::selected));
    return;
  }
  keys::write(world().store(), keys::selected, rabit_counter);
}

void menu_ctrl::Buy_Rabbit() {
  hv::KeyValueStore& store = world().store();
  const int index = selectionindex;
  if (index < 0 || index >= k_rabbits) {
    hv::log_warning("menu_ctrl: Buy_Rabbit: there is no rabbit ", index, " (0..", k_rabbits - 1, ")");
    return;
  }
  // Rabbit 0 and bought rabbits have nothing to sell; a second click in the frame of a purchase
  // (before the buy button hides) must not charge again.
  if (index == 0 || keys::read(store, keys::unlock, index) == 1) return;

  const int price = index * k_rabbit_price;
  if (keys::read(store, keys::coins) < price) {
    show(no_coinss, true);
    world().invoke(*this, "Zero_Coins", 1.0f);
    return;
  }
  keys::add(store, keys::coins, -price);
  keys::write(store, keys::unlock, index, 1);
}

void menu_ctrl::Zero_Coins() { show(no_coinss, false); }

void menu_ctrl::rateus() {
  const std::string link = menus::game_page_link(store_host);
  if (link.empty()) {
    if (!m_warned_links) hv::log_warning("menu_ctrl: store_host \"", store_host, "\" is not a web host; no link opened");
    m_warned_links = true;
    return;
  }
  world().services().open_url(link);
}

void menu_ctrl::moregame() {
  const std::string link = menus::developer_page_link(store_host, developer_id);
  if (link.empty()) {
    if (!m_warned_links)
      hv::log_warning("menu_ctrl: store_host \"", store_host, "\" or developer_id \"", developer_id,
                      "\" cannot make a store link; no link opened");
    m_warned_links = true;
    return;
  }
  world().services().open_url(link);
}

void menu_ctrl::describe(hv::Describer<menu_ctrl>& d) {
  d.field("screen", &menu_ctrl::screen);
  d.field("loading_bar", &menu_ctrl::loading_bar);
  d.field("loading_bar1", &menu_ctrl::loading_bar1);
  d.field("loading_circle", &menu_ctrl::loading_circle);
  d.field("loading_circle1", &menu_ctrl::loading_circle1);
  d.field("number", &menu_ctrl::number);
  d.field("sound", &menu_ctrl::sound);
  d.field("music", &menu_ctrl::music);
  d.field("counter", &menu_ctrl::counter);
  d.field("counter1", &menu_ctrl::counter1);
  d.field("menuctrl", &menu_ctrl::menuctrl);
  d.field("menubackground_music", &menu_ctrl::menubackground_music);
  d.field("btn_sound", &menu_ctrl::btn_sound);
  d.field("lvl_number", &menu_ctrl::lvl_number);
  d.field("LockButton", &menu_ctrl::LockButton);
  d.field("next", &menu_ctrl::next);
  d.field("right", &menu_ctrl::right);
  d.field("left", &menu_ctrl::left);
  d.field("llock", &menu_ctrl::llock);
  d.field("no_coinss", &menu_ctrl::no_coinss);
  d.field("coins_box", &menu_ctrl::coins_box);
  d.field("initial_text", &menu_ctrl::initial_text);
  d.field("rabitt_selection", &menu_ctrl::rabitt_selection);
  d.field("rabit_counter", &menu_ctrl::rabit_counter);
  d.field("Camera", &menu_ctrl::Camera);
  d.field("buy_Btn", &menu_ctrl::buy_Btn);
  d.field("Locked_Img", &menu_ctrl::Locked_Img);
  d.field("start_Btn", &menu_ctrl::start_Btn);
  d.field("pricebox", &menu_ctrl::pricebox);
  d.field("cubes", &menu_ctrl::cubes);
  d.field("selectionindex", &menu_ctrl::selectionindex);
  d.field("coins", &menu_ctrl::coins);
  d.field("coinscharcter", &menu_ctrl::coinscharcter);
  d.field("store_host", &menu_ctrl::store_host);
  d.field("developer_id", &menu_ctrl::developer_id);
  d.field("owned_text", &menu_ctrl::owned_text);
  d.method("new_screen", &menu_ctrl::new_screen);
  d.method("Exit_yes", &menu_ctrl::Exit_yes);
  d.method("sound_slider", &menu_ctrl::sound_slider);
  d.method("music_slider", &menu_ctrl::music_slider);
  d.method("Onclick_lvl_Selection", &menu_ctrl::Onclick_lvl_Selection);
  d.method("Lvl_Load", &menu_ctrl::Lvl_Load);
  d.method("Increment", &menu_ctrl::Increment);
  d.method("Decrement", &menu_ctrl::Decrement);
  d.method("rabbit_Selection_next", &menu_ctrl::rabbit_Selection_next);
  d.method("Buy_Rabbit", &menu_ctrl::Buy_Rabbit);
  d.method("Zero_Coins", &menu_ctrl::Zero_Coins);
  d.method("rateus", &menu_ctrl::rateus);
  d.method("moregame", &menu_ctrl::moregame);
}
