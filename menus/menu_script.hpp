#pragma once
// A bare screen switcher for menu scenes without shop or settings: screen 0 shows a loading
// image that fills by 0.01 per frame and, once full (the 101st frame from empty), gives way to
// screen 1; buttons open other screens and quit.

#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/image.hpp"

class menu_script final : public hv::Behaviour {
public:
  std::vector<hv::Ref<hv::GameObject>> screen;
  int number = 0;
  hv::Ref<hv::Image> loading;

  void start() override;
  void update() override;

  /// Shows screen `num`.
  void new_screen(int num) { number = num; }
  /// Quits the application.
  void Exit_yes();

  static void describe(hv::Describer<menu_script>& d) {
    d.field("screen", &menu_script::screen);
    d.field("number", &menu_script::number);
    d.field("loading", &menu_script::loading);
    d.method("new_screen", &menu_script::new_screen);
    d.method("Exit_yes", &menu_script::Exit_yes);
  }
};
