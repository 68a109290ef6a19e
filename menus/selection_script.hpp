#pragma once
// The character selection screen: after a loading image (screen 0) it shows a carousel of eight
// characters with a buy button and a balance, a list of level entries, and a 120-second
// countdown that opens screen 5 when it runs out. Its balance is the stored "Score", set to 500
// every time the screen starts; bought characters stay bought as "purchased" + N.

#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

class Selection_script final : public hv::Behaviour {
public:
  /// Characters on offer, indices 0..7; character N costs N × k_character_price.
  static constexpr int k_characters = 8;
  static constexpr int k_character_price = 100;
  static constexpr int k_start_balance = 500;
  /// Screen the countdown opens when it runs out.
  static constexpr int k_time_up_screen = 5;

  /// Seconds left on the countdown.
  float current_time = 0.0f;
  /// Countdown length, seconds.
  float starting_time = 120.0f;
  std::vector<hv::Ref<hv::GameObject>> Display_player;
  /// Shown together with the entry of Display_player of the same index.
  std::vector<hv::Ref<hv::GameObject>> shapes;
  /// Level entries; each carries a Button.
  std::vector<hv::Ref<hv::GameObject>> level_locks;
  int num = 0;
  int lvl_number = 0;
  hv::Ref<hv::GameObject> left_btn;
  hv::Ref<hv::GameObject> right_btn;
  hv::Ref<hv::GameObject> pur_btn;
  hv::Ref<hv::GameObject> next_btn;
  hv::Ref<hv::GameObject> lock_txt;
  hv::Ref<hv::GameObject> cube;
  hv::Ref<hv::GameObject> sphere;
  hv::Ref<hv::GameObject> capsule;
  hv::Ref<hv::GameObject> cylender;
  hv::Ref<hv::GameObject> No_coins;
  hv::Ref<hv::Text> Coins_menu;
  hv::Ref<hv::Text> coins_selection;
  std::vector<hv::Ref<hv::GameObject>> screen;
  int number = 0;
  hv::Ref<hv::Image> loading;
  /// Whether the countdown runs.
  bool timer_bool = false;

  void start() override;
  void update() override;

  /// The next character (stays at the last one).
  void Click_right();
  /// The previous character (stays at the first one).
  void Click_left();
  /// Buys the character on show for its price, or shows the notice for two seconds.
  void Click_purchase();
  /// Hides the not-enough-balance notice (the delayed call "Purchase_off").
  void Purchase_off();
  /// Remembers level entry `number` (its button is made selectable every frame).
  void SelectLevel(int number);
  /// Shows screen `num`; the countdown runs exactly while screen 1 was the last one asked for.
  void new_screen(int num);
  /// Quits the application.
  void Exit_yes();

  static void describe(hv::Describer<Selection_script>& d);

private:
  hv::Ref<hv::Text> countdown_text;
  bool m_warned_shapes = false;
};
