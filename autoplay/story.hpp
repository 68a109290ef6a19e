#pragma once
// The story of scene 1 as the bot plays it: one script per level from its play view to its
// level-clear screen, Next into the following level, and the whole chain from the stored level to
// level 9, which has no clear: the rabbit fights its snakes until they are down or the level is
// lost, and Menu goes back to the main menu. Everything goes through the PlayerBot, so it reads
// and does only what a player can (player_bot.hpp).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "autoplay/player_bot.hpp"

namespace autoplay {

/// Frames per second the scripts' budgets are counted in (the fixed frame time of 1/60 s).
inline constexpr int k_fps = 60;
/// The last story level; it has no clear.
inline constexpr int k_last_level = 9;

// The creatures, goals and markers a player recognises in scene 1, by where they stand in it (the
// bot has no eyes; see player_bot.hpp).
inline const std::string k_home = "Home_Cube";  // the home, its glow over it
inline const std::string k_clan_member = "clan_member";
inline const std::string k_ant = "Levels/Level2/ant";
inline const std::string k_king = "King_Rabit";
inline const std::string k_king_feet = "King_Rabit/king_Cube";  // the king's marker, at his feet
inline const std::string k_turtle = "general_enemy/turtle";
inline const std::string k_spider = "general_enemy/spider";
inline const std::string k_snake = "general_enemy/snake";
inline const std::string k_queens_enemy = "queens_enemy";
inline const std::string k_queen = "Rabit_queen";
inline const std::string k_king_food = "king_food";  // the food laid out by the king's place
inline const std::string k_snake1 = "king_enemy/snake1";
inline const std::string k_snake2 = "king_enemy/snake2";
inline const std::string k_shelter = "shelter_cube";  // the shelter, its glow over it
inline const std::string k_cave = "cave_cube";        // a spot in the cave, nothing drawn on it
inline const std::string k_l10snake4 = "Levels/Level9/L10snake4";
inline const std::string k_l10snake5 = "Levels/Level9/L10snake5";
inline const std::string k_l10snake6 = "Levels/Level9/L10snake6";

class Story {
public:
  explicit Story(PlayerBot& bot) : m_bot(bot) {}

  /// Plays the stored level `level` (0..8) from its play view to its level-clear screen.
  Result play(int level);
  /// Level 9 from its play view: fights the snakes until they are down or the level is lost.
  Result play_last_level();
  /// On the level-clear screen: taps Next and waits for the reloaded scene (its objective message
  /// is read and closed as the bot plays on).
  Result next();
  /// Taps Menu (on the fail screen, else through the pause button) and waits for the main menu's scene.
  Result to_menu();

  /// From the stored level's play view, plays each level and taps Next, until the stored level is
  /// `until`; with `until` past the last level it plays level 9 and goes back to the main menu.
  /// Each level cleared is added to cleared(), in order.
  Result play_through(int until);
  const std::vector<int>& cleared() const { return m_cleared; }

  /// Beaten: dead (its object deactivated by the ragdoll) or the bar over its head at `limit`.
  std::function<bool()> beaten(const std::string& path, float limit);
  /// Eats the player's food, nearest first, until the health fill reaches `target`.
  Result eat_until(float target);
  /// The nearest food worth eating at `health`, under the object `under` when given, or "".
  std::string nearest_food(float health = 0.0f, const std::string& under = std::string());
  /// The nearest of `paths` that is shown and not in the rabbit's mouth, or "".
  std::string nearest(const std::vector<std::string>& paths);
  /// Whether the current level has shown its first `count` objective messages.
  bool told(std::size_t count) const { return m_bot.objectives_seen().size() - m_level_first >= count; }
  /// The objective is met: the empty or the level-clear screen is on.
  bool clearing();
  /// Waits for the level-clear screen after the objective was met.
  Result wait_for_clear(int seconds);
  /// Index in objectives_seen() of the current level's opening text.
  std::size_t level_first() const { return m_level_first; }

  /// Scenes loaded so far, as the services report them.
  std::size_t scene_loads();
  /// Steps (messages left open) until the scene has been loaded again after `loads` loads.
  bool wait_for_reload(std::size_t loads);

private:
  Result play_level0();
  Result play_level1();
  Result play_level2();
  Result play_level3();
  Result beat_all(const std::vector<std::string>& foes);
  Result play_level5();
  Result play_level6();
  Result play_level8();

  PlayerBot& m_bot;
  std::size_t m_level_first = 0;
  std::vector<int> m_cleared;
};

}  // namespace autoplay
