#pragma once
// The main menu (scene 0): its screens with the start-up loading screen and the loading screen
// before play, the rabbit carousel and shop, the coin display, the sound and music sliders with
// their stored settings, the level list, quitting and the two store links. Play is handed over
// through the store: "selected" names the rabbit, and scene 1 is loaded from screen 5.
//
// Everything is polled every frame from the fields and the store (see update()); buttons and the
// sliders' value-changed events reach the public operations through scene bindings.
//
// The shop opens on the rabbit in "selected" when that rabbit is available (else on rabbit 0), so
// a player coming back sees the rabbit they play with. The sound slider sets the effects (the
// button sound, through "sound") and the music slider the background music (through "music").

#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"

class menu_ctrl final : public hv::Behaviour {
public:
  /// Rabbits on offer, indices 0..3; rabbit N costs N × k_rabbit_price coins.
  static constexpr int k_rabbits = 4;
  static constexpr int k_rabbit_price = 200;
  /// Screen indices the code opens by itself.
  static constexpr int k_startup_screen = 0;
  static constexpr int k_home_screen = 1;
  static constexpr int k_play_loading_screen = 5;
  static constexpr int k_gameplay_scene = 1;

  std::vector<hv::Ref<hv::GameObject>> screen;
  hv::Ref<hv::Image> loading_bar;
  hv::Ref<hv::Image> loading_bar1;
  hv::Ref<hv::Image> loading_circle;
  hv::Ref<hv::Image> loading_circle1;
  int number = 0;
  hv::Ref<hv::Slider> sound;
  hv::Ref<hv::Slider> music;
  hv::Ref<hv::Text> counter;
  hv::Ref<hv::Text> counter1;
  hv::Ref<hv::AudioSource> menuctrl;
  hv::Ref<hv::AudioSource> menubackground_music;
  /// Clip name of the button sound (a scene clip or a built-in one such as "click").
  std::string btn_sound = "click";
  int lvl_number = 0;
  std::vector<hv::Ref<hv::Button>> LockButton;
  hv::Ref<hv::GameObject> next;
  hv::Ref<hv::GameObject> right;
  hv::Ref<hv::GameObject> left;
  hv::Ref<hv::GameObject> llock;
  hv::Ref<hv::GameObject> no_coinss;
  hv::Ref<hv::GameObject> coins_box;
  hv::Ref<hv::GameObject> initial_text;
  std::vector<hv::Ref<hv::GameObject>> rabitt_selection;
  int rabit_counter = 0;
  hv::Ref<hv::GameObject> Camera;
  hv::Ref<hv::GameObject> buy_Btn;
  hv::Ref<hv::GameObject> Locked_Img;
  hv::Ref<hv::GameObject> start_Btn;
  hv::Ref<hv::GameObject> pricebox;
  std::vector<hv::Ref<hv::GameObject>> cubes;
  int selectionindex = 0;
  hv::Ref<hv::Text> coins;
  hv::Ref<hv::Text> coinscharcter;
  /// Web host of the app store the two links open, e.g. "store.example" (no scheme, no path).
  std::string store_host = "store.example";
  /// The maker's developer id on that store (the "id" of its developer page).
  std::string developer_id = "hopvale-dev";
  /// Optional label of the shop saying a rabbit is available: "Selected" for the one in
  /// "selected", "Owned" for any other bought rabbit (and rabbit 0). When it is set, an available
  /// rabbit shows it instead of the price box; a locked one shows the price box and hides it.
  hv::Ref<hv::Text> owned_text;

  void awake() override;
  void start() override;
  void update() override;

  /// Click; shows screen `num`.
  void new_screen(int num);
  /// Click; quits the application.
  void Exit_yes();
  /// Stores the sound slider's value as "sound_" (bound to its value-changed event).
  void sound_slider();
  /// Stores the music slider's value as "music_" (bound to its value-changed event).
  void music_slider();
  /// Click; shows the continue button and remembers level entry `Lvl_Value`.
  void Onclick_lvl_Selection(int Lvl_Value);
  /// Loads the gameplay scene and stores the chosen level entry as "levelload".
  void Lvl_Load();
  /// Click; the next rabbit of the carousel (stays at the last one).
  void Increment();
  /// Click; the previous rabbit of the carousel (stays at the first one).
  void Decrement();
  /// Click; stores the rabbit on show as "selected" when it is available to play.
  void rabbit_Selection_next();
  /// Buys the rabbit on show for its price, or shows the not-enough-coins notice for one second.
  void Buy_Rabbit();
  /// Hides the not-enough-coins notice (the delayed call "Zero_Coins").
  void Zero_Coins();
  /// Opens the game's page on the app store.
  void rateus();
  /// Opens the maker's developer page on the app store.
  void moregame();

  /// Whether rabbit `index` may be played: rabbit 0, or one bought or unlocked in the store.
  bool rabbit_available(int index) const;

  static void describe(hv::Describer<menu_ctrl>& d);

private:
  void click();
  // Adds one frame's growth to a loading screen's bar and circle and writes its percentage;
  // true once either is full enough to move on.
  bool advance_loading(hv::Image* bar, hv::Image* circle, hv::Text* label);

  [[maybe_unused]] float percentage = 0.0f;
  bool m_warned_links = false;
};
