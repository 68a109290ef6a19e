#pragma once
// The gameplay scene's level script: arranges the scene for the stored level at start, tracks
// that level's objective every frame, and leads from the level clear to the next level.
//
// Every reference is scene-authored; an empty one (or a target without the expected behaviour)
// makes its step do nothing. Only `Level_Counter`, `enemy_after_death` and `Food` change at run time.
//
// One outcome per scene load:
// - The level is the one the scene was set up for (scene_level()). Its objective, its fail test and
//   every per-frame activation follow it until the scene is loaded again, even after a clear has
//   raised "level" in the store.
// - The first outcome wins. Once the fail screen has opened (through open_fail_screen(), or by any
//   writer of screen 3), no objective step, clear or payment runs. Once the clear has begun (its
//   empty or level-clear screen has opened), no fail test opens the fail screen.

#include <string_view>
#include <vector>

#include "actors/level_requests.hpp"
#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

namespace hv {
class World;
}  // namespace hv

class Play_code;
class player_scr;

class Levels_Rabit final : public hv::Behaviour, public actors::LevelRequests {
public:
  hv::Ref<hv::GameObject> Player;  ///< The player's rabbit (player_scr, capsule collider).
  hv::Ref<hv::Text> textbox;       ///< Objective text, shown on the objective-message screen.
  /// Step of the current level's objective; 0 after set-up, raised as the objective advances.
  int Level_Counter = 0;
  hv::Ref<hv::GameObject> Home_Cube;       ///< Home marker.
  hv::Ref<hv::GameObject> home_Particle;   ///< Effect at home; where the king and queen are placed.
  hv::Ref<hv::GameObject> home_Particle1;  ///< Second effect at home.
  hv::Ref<hv::GameObject> king_Cube;       ///< Marker carried by the king.
  hv::Ref<hv::GameObject> king_Particle;
  hv::Ref<hv::GameObject> partner_cube;  ///< Marker at the clan member (level 1).
  hv::Ref<hv::GameObject> partner_particle;
  hv::Ref<hv::GameObject> queen_particle;
  hv::Ref<hv::GameObject> clan_member;  ///< Companion (Partner).
  hv::Ref<hv::GameObject> ant;          ///< Melee enemy of level 2.
  hv::Ref<hv::GameObject> King_Rabit;   ///< Companion.
  hv::Ref<hv::GameObject> partner;
  hv::Ref<hv::GameObject> Rabit_queen;  ///< Companion.
  float Distance = 0.0f;                ///< Scene wiring only.
  std::vector<hv::Ref<hv::GameObject>> Food;  ///< Food the king eats; level 3 refills it with the "carrot"s.
  hv::Ref<hv::GameObject> food_items;         ///< Group of food for the player.
  hv::Ref<hv::GameObject> breeding_bar_canvas;
  hv::Ref<hv::GameObject> king_childrens;  ///< Group of the king's children, born in level 6.
  hv::Ref<hv::GameObject> snake;           ///< Snake of level 4.
  hv::Ref<hv::GameObject> spider;          ///< Melee enemy of level 4.
  hv::Ref<hv::GameObject> turtle;          ///< Melee enemy of level 4.
  hv::Ref<hv::GameObject> queens_enemy;    ///< Melee enemy of level 5.
  bool enemy_after_death = false;          ///< True once the enemies of level 4 or 7 are beaten; nothing reads it.
  hv::Ref<hv::Image> breeding_bar;         ///< Breeding progress, fill 0..1 (level 6).
  hv::Ref<hv::GameObject> snake1;          ///< Snakes of level 7.
  hv::Ref<hv::GameObject> snake2;
  hv::Ref<hv::GameObject> king_child2;  ///< Companions.
  hv::Ref<hv::GameObject> king_child3;
  hv::Ref<hv::GameObject> shelter_cube;  ///< Target of level 8, start point of level 9.
  hv::Ref<hv::GameObject> shelter_particle;
  hv::Ref<hv::GameObject> new_shelter_cube;  ///< Scene wiring only.
  hv::Ref<hv::GameObject> L10snake4;         ///< Snakes of level 9.
  hv::Ref<hv::GameObject> L10snake5;
  hv::Ref<hv::GameObject> L10snake6;
  hv::Ref<hv::GameObject> player_positionig_cube;  ///< Start of the rabbit (levels 1..8) and the clan member (2 and up).
  hv::Ref<hv::GameObject> home2_PP_cube;           ///< Scene wiring only.
  hv::Ref<hv::GameObject> child1_positionig_cube;  ///< Spot of king_child2.
  hv::Ref<hv::GameObject> child2_positionig_cube;  ///< Spot of king_child3.
  hv::Ref<hv::GameObject> cave_cube;               ///< Where the rabbit is taken in level 8.
  hv::Ref<hv::GameObject> cave_cube1;              ///< Scene wiring only (cave_cube1..4).
  hv::Ref<hv::GameObject> cave_cube2;
  hv::Ref<hv::GameObject> cave_cube3;
  hv::Ref<hv::GameObject> cave_cube4;
  hv::Ref<hv::GameObject> king_food;           ///< Group of food for the king (levels 3 and 6).
  hv::Ref<hv::GameObject> king_enemy;          ///< Enemy group of level 7.
  hv::Ref<hv::GameObject> general_enemy;       ///< Enemy group of level 4.
  hv::Ref<hv::GameObject> triggered_function;  ///< Scene wiring only.

  void start() override;
  void update() override;

  /// Enables the navigation agent on this object, if it has one (delayed call of level 9).
  void Nav();
  /// Opens the empty screen (4).
  void empty_screen();
  /// Opens the level-clear screen (2), raises "level" by one and pays 100 coins.
  void clear_screen();
  /// Opens the breeding screen (6).
  void breeding_screen();
  /// Opens the objective-message screen and reloads the gameplay scene 0.1 s later (Next).
  void Next_Press();
  /// Reloads the gameplay scene when the stored level is 1..9; otherwise nothing.
  void Call_On_Clear();
  /// Raises "level" by one (unbounded).
  void Plus();
  /// Lowers "level" by one (unbounded).
  void Minus();

  /// The story level this scene plays: "level" as stored when the set-up ran (before it, as stored now).
  int scene_level() const;
  /// The actors' and the level 4 test's way to lose the level: opens the fail screen unless the
  /// clear has begun. True when the level is lost (now or before).
  bool open_fail_screen();
  /// The fail screen has opened in this scene.
  bool lost() const { return m_outcome == Outcome::lost; }
  /// The clear has begun in this scene: its empty or level-clear screen has opened.
  bool clearing() const { return m_outcome == Outcome::cleared; }

  /// The actors' requests (see actors/level_requests.hpp), answered for the scene as levelflow:: does.
  void lose_level() override;
  void shelter_reached() override;

  static void describe(hv::Describer<Levels_Rabit>& d);

private:
  enum class Outcome { open, lost, cleared };

  // "level" as stored now.
  int stored_level() const;
  // Latches the loss when the fail screen is on show, whoever opened it; true when lost.
  bool note_fail_screen();
  // The scene's one screen controller and player rabbit controller, re-found when gone or off.
  Play_code* screens();
  player_scr* rabbit();
  hv::Image* rabbit_bar();
  void set_screen(int number);
  void show_message(std::string_view text);
  // Schedules the empty screen and the level-clear screen, seconds from now.
  void complete(float empty_after, float clear_after);
  void set_rabbit_health(float fill);
  void hide_food_buttons();
  // Children shown, the king and queen at home, the children at their spots (levels 7 and 8).
  void arrange_family();
  // Step 0 and the level's objective text.
  void begin(std::string_view objective);
  void feed_king();

  void set_up_level0();
  void set_up_level1();
  void set_up_level2();
  void set_up_level3();
  void set_up_level4();
  void set_up_level5();
  void set_up_level6();
  void set_up_level7();
  void set_up_level8();
  void set_up_level9();
  void track_level0();
  void track_level1();
  void track_level2();
  void track_level3();
  void track_level4();
  void track_level5();
  void track_level6();
  void track_level7();
  void track_level8();
  void track_level9();

  int m_level = 0;           // the level of this scene, kept at start
  bool m_level_set = false;  // start has kept it
  Outcome m_outcome = Outcome::open;
  hv::Ref<Play_code> m_play;
  hv::Ref<hv::Behaviour> m_rabbit;  // as a Behaviour: player_scr's own `slot` field hides Object::slot()
  std::vector<hv::GameObject*> m_carrots;  // scratch for the carrot look-up, kept to reuse its capacity
};

namespace levelflow {

/// Loses the running level, for the actors whose fail rule fires: through the scene's level script
/// (refused once the clear has begun), or, in a scene without one, straight to the fail screen of
/// the screen controller. Nothing when the scene has neither.
void open_fail_screen(hv::World& world);

/// The rabbit at the shelter: the scene's level script moves from step 0 to step 1; a late report
/// must not rewind a level that has moved on (and pay its clear twice). Nothing without a script.
void shelter_reached(hv::World& world);

}  // namespace levelflow
