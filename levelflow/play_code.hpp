#pragma once
// The gameplay scene's in-level screens: exactly one screen of `screen` is shown, the one `number`
// names; the scene group of the level being played is shown (the level script's, else the stored one); the coins text is kept current; the rabbit
// wears the skin chosen in the menu. Other behaviours open screens by writing `number`.
//
// The pause screen (1) stops the world: while it shows, the time scale is 0, and leaving it puts back
// the time scale it found. The current objective (the objective message's text) is kept on the play
// view in `objective_line`, so it stays in sight after the message closes.

#include <vector>

#include "actors/level_requests.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/material.hpp"
#include "engine/ui/text.hpp"

class Levels_Rabit;

class Play_code final : public hv::Behaviour, public actors::LevelRequests {
public:
  hv::Ref<hv::GameObject> Player;
  int rabittcount = 0;
  std::vector<hv::Ref<hv::GameObject>> screen;
  std::vector<hv::Ref<hv::Material>> Selected;
  int number = 0;
  hv::Ref<hv::GameObject> pause_screen;
  hv::Ref<hv::GameObject> panel_screen;
  float timeRemaining = 0.0f;
  bool timerIsRunning = true;
  std::vector<hv::Ref<hv::GameObject>> levels;
  hv::Ref<hv::GameObject> minimap;
  hv::Ref<hv::Text> Coins_;
  hv::Ref<hv::Text> objective_source;  ///< The objective message's text.
  hv::Ref<hv::Text> objective_line;    ///< The small objective line on the play view.

  void awake() override;
  void start() override;
  void update() override;

  /// Shows screen `num` (bound to buttons).
  void new_screen(int num) { number = num; }
  /// Loads the gameplay scene again: the same stored level starts over.
  void reload_scene();
  /// Loads the main menu.
  void exit_screen();
  /// Steps "level" back by one and reloads: on the level-clear screen this replays the level just cleared.
  void clear_restart();

  /// The actors' requests, answered for the scene as levelflow:: does (a scene may have screens and no script).
  void lose_level() override;
  void shelter_reached() override;

  static void describe(hv::Describer<Play_code>& d);

private:
  hv::Ref<Levels_Rabit> m_levels;  // the scene's level script, found at start; none in a scene without one
  bool m_paused = false;
  float m_scale_before_pause = 1.0f;
};
