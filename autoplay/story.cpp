/*
 * Drives the rabbit through each story level by chaining PlayerBot actions, where the first failed
 * Result usually ends the script and is handed up. play_through() reads the stored level, runs the
 * matching script through play(), checks that the store moved on, and taps Next. Scripts know how
 * far a level has come by the screen on show and by the number of objective texts seen since
 * m_level_first, which has to be set before told() is asked. A scene change is recognised by a
 * growing load count, so that count is taken before the button is tapped.
 */
#include "autoplay/story.hpp"

#include <utility>

#include "engine/core/log.hpp"

namespace autoplay {

// The bar is read only while the creature is shown, so a hidden one counts as beaten whatever its
// health. The returned function keeps its own copy of the path but points to this Story, which
// must outlive it.
std::function<bool()> Story::beaten(const std::string& path, float limit) {
  return [this, path, limit] { return !m_bot.shown(path) || m_bot.health_over(path) <= limit; };
}

// In level 0 the rabbit stops eating above 0.9, so a meal that would leave it between 0.9 and 0.99
// is passed over for one that carries it past 0.99 (a carrot gives 0.25, a banana 0.12).
Result Story::eat_until(float target) {
  // Health is read again each round because it decides which food is worth taking next; twelve
  // items bound the loop.
  for (int item = 0; item < 12 && m_bot.health() < target; ++item) {
    if (m_bot.handed_over()) return Result::failure("eating: the player took the controls");
    std::string food = nearest_food(m_bot.health());
    if (food.empty()) return Result::failure("no food left with health at ", m_bot.health());
    auto eaten = m_bot.pick_and_eat(food);
    // Success here can come with health below the target, so a caller that goes on to fight has to
    // ask clearing() first.
    if (!eaten && clearing()) return Result::success();  // met while the rabbit went to eat
    if (!eaten) return eaten;
  }
  if (m_bot.health() < target) return Result::failure("health only ", m_bot.health());
  return Result::success();
}

std::string Story::nearest_food(float health, const std::string& under) {
  std::vector<std::string> food;
  for (auto [tag, gain] : {std::pair{"carrot", 0.25f}, std::pair{"banana", 0.12f}}) {
    // At health 0.70 a carrot would give 0.95 and is skipped, while a banana gives 0.82 and stays.
    // At 0.80 the banana's 0.92 is skipped and the carrot's 1.05 stays. The two skipped ranges,
    // about 0.64 to 0.745 for carrots and 0.77 to 0.875 for bananas, do not overlap, so one kind
    // is eligible at any health.
    const float after = health + gain;
    if (after > 0.89f && after < 0.995f) continue;
    // The added slash makes the match end at a whole object name, so a sibling whose name merely
    // starts the same is left out.
    for (const std::string& path : m_bot.find("tag", tag))
      if (under.empty() || path.rfind(under + "/", 0) == 0) food.push_back(path);
  }
  return nearest(food);
}

std::string Story::nearest(const std::vector<std::string>& paths) {
  std::string best;
  float best_dist = 1e9f;
  const Vec3 me = m_bot.position("Rabbit");
  for (const std::string& path : paths) {
    // An item in the mouth sits below the rabbit in the scene, so its path starts with "Rabbit/".
    if (path.rfind("Rabbit/", 0) == 0 || !m_bot.shown(path)) continue;
    const float d = flat_distance(me, m_bot.position(path));
    // On equal distances the earlier path wins.
    if (d < best_dist) best_dist = d, best = path;
  }
  return best;
}

bool Story::clearing() {
  const int on = m_bot.screen();
  return on == empty || on == level_clear;
}

Result Story::wait_for_clear(int seconds) {
  return m_bot.wait_for([this] { return m_bot.screen() == level_clear; }, seconds * k_fps, "level clear");
}

Result Story::play(int level) {
  // The newest text seen so far becomes the level's first: with 5 seen the index is 4, and told(2)
  // holds once a sixth appears.
  m_level_first = m_bot.objectives_seen().empty() ? 0 : m_bot.objectives_seen().size() - 1;
  switch (level) {
    case 0: return play_level0();
    case 1: return play_level1();
    case 2: return play_level2();
    case 3: return play_level3();
    case 4: return beat_all({k_turtle, k_spider, k_snake});
    case 5: return play_level5();
    case 6: return play_level6();
    case 7: return beat_all({k_snake1, k_snake2});
    case 8: return play_level8();
    default: return Result::failure("level ", level, " has no clear");
  }
}

Result Story::play_level0() {
  if (auto r = m_bot.jump(); !r) return r;
  if (auto r = eat_until(0.99f); !r) return r;
  if (auto r = m_bot.jump(); !r) return r;  // and walks on after landing
  if (auto r = m_bot.walk_to(k_home, 1.5f, 60 * k_fps); !r) return r;
  return wait_for_clear(4);
}

Result Story::play_level1() {
  if (auto r = m_bot.jump(); !r) return r;
  if (auto r = m_bot.walk_to(k_clan_member, 2.5f, 60 * k_fps); !r) return r;
  // The second objective text is the sign that the meeting has happened; Follow is tapped only
  // after it.
  if (auto r = m_bot.wait_for([this] { return told(2); }, k_fps, "the clan member's welcome"); !r) return r;
  if (!m_bot.follow()) return Result::failure("no Follow control on show");
  if (auto r = m_bot.jump(); !r) return r;
  if (auto r = m_bot.lead(k_clan_member, [this] { return m_bot.position(k_home); }, 2.9f, 120 * k_fps,
                          "lead the clan member home");
      !r)
    return r;
  return wait_for_clear(4);
}

Result Story::play_level2() {
  if (auto r = m_bot.walk_to(k_ant, 2.0f, 60 * k_fps); !r) return r;
  if (auto r = m_bot.fight(k_ant, beaten(k_ant, 0.1f), 60 * k_fps); !r) return r;
  return wait_for_clear(4);
}

Result Story::play_level3() {
  if (auto r = m_bot.walk_to(k_king, 1.2f, 60 * k_fps); !r) return r;
  if (auto r = m_bot.wait_for([this] { return told(2); }, k_fps, "the king's greeting"); !r) return r;
  // The king follows on his own now; lead him home.
  if (auto r = m_bot.lead(k_king_feet, [this] { return m_bot.position(k_home); }, 2.5f, 120 * k_fps, "lead the king home"); !r)
    return r;
  if (auto r = m_bot.wait_for([this] { return told(3); }, 2 * k_fps, "the king at home"); !r) return r;
  // Bring him a carrot in the mouth and stand by him while he eats it.
  const std::string carrot = nearest(m_bot.find("tag", "carrot"));
  if (carrot.empty()) return Result::failure("no carrot for the king");
  if (auto r = m_bot.pick(carrot); !r) return r;
  if (auto r = m_bot.walk_to(k_king, 0.9f, 60 * k_fps, 2.0f); !r) return r;
  return wait_for_clear(6);
}

// Levels 4 and 7: each foe down to the objective's 0.15, eating in between when hurt.
Result Story::beat_all(const std::vector<std::string>& foes) {
  for (const std::string& foe : foes) {
    // Checked before beaten(), which would take a creature that is not shown for a defeated one.
    if (!m_bot.exists(foe)) return Result::failure(foe, ": not in the scene");
    if (beaten(foe, 0.15f)()) continue;  // the companions may have got there first
    if (m_bot.health() < 0.35f) {
      if (auto r = eat_until(0.6f); !r) return Result::failure(r.message, "\nhealing before the ", foe);
      // eat_until() also succeeds when the level is being cleared, and then no foe is left to
      // fight for.
      if (clearing()) break;
    }
    if (auto r = m_bot.fight(foe, beaten(foe, 0.15f), 60 * k_fps); !r) return Result::failure(r.message, "\n", foe);
  }
  return wait_for_clear(4);
}

Result Story::play_level5() {
  if (auto r = m_bot.fight(k_queens_enemy, beaten(k_queens_enemy, 0.1f), 90 * k_fps); !r) return r;
  if (auto r = m_bot.wait_for([this] { return told(2); }, k_fps, "the queen's plea"); !r) return r;
  // The queen follows; lead her to the king.
  if (auto r = m_bot.lead(k_queen, [this] { return m_bot.position(k_king); }, 2.9f, 120 * k_fps, "lead the queen to the king"); !r)
    return r;
  return wait_for_clear(4);
}

Result Story::play_level6() {
  // Health 0 is passed because this food is for the king: gains of 0.25 and 0.12 from zero miss
  // the skipped range, so both kinds qualify.
  std::string food = nearest_food(0.0f, k_king_food);
  if (food.empty()) return Result::failure("no food for the couple");
  if (auto r = m_bot.pick(food); !r) return r;
  if (auto r = m_bot.walk_to(k_king, 0.7f, 60 * k_fps, 2.0f); !r) return r;
  if (auto r = m_bot.wait_for([this] { return told(2); }, 2 * k_fps, "the king's meal"); !r) return r;
  return wait_for_clear(12);
}

Result Story::play_level8() {
  if (auto r = m_bot.walk_to(k_shelter, 4.5f, 90 * k_fps); !r) return r;
  // The shelter's trigger may have counted first; then the cave is the rabbit's own walk.
  if (!m_bot.wait_for([this] { return told(2); }, k_fps / 2, "the cave")) {
    if (m_bot.handed_over()) return Result::failure("the cave: the player took the controls");
    if (auto r = m_bot.walk_to(k_cave, 2.5f, 60 * k_fps); !r) return r;
  }
  return wait_for_clear(6);
}

Result Story::play_last_level() {
  m_level_first = m_bot.objectives_seen().empty() ? 0 : m_bot.objectives_seen().size() - 1;
  // The rabbit takes on each snake in turn, until the level is lost or the snakes are down.
  for (const std::string& snake : {k_l10snake4, k_l10snake5, k_l10snake6}) {
    if (m_bot.screen() == fail) break;
    if (!m_bot.shown(snake)) continue;
    // A lost or timed-out fight is not passed on, since losing is an accepted end of this level;
    // only a handover stops the script.
    auto r = m_bot.fight(snake, beaten(snake, 0.0f), 40 * k_fps);
    if (m_bot.handed_over()) return r;
  }
  // The family may still fall a little later.
  auto lost = m_bot.wait_for([this] { return m_bot.screen() == fail; }, 5 * k_fps, "losing level 9");
  if (m_bot.handed_over()) return lost;
  return Result::success();
}

std::size_t Story::scene_loads() {
  const Json answer = m_bot.ask({{"op", "services"}});
  return PlayerBot::ok(answer) ? answer["scene_loads"].size() : 0;
}

bool Story::wait_for_reload(std::size_t loads) {
  for (int frames = 0; frames < k_fps && scene_loads() <= loads; ++frames)
    if (!m_bot.step(1)) return false;
  // Look-ups cached from the old scene must go before the bot acts in the new one.
  m_bot.forget_scene();
  m_bot.step(1);  // the new scene's behaviours start in its first frame
  // A refused request counts as 0 loads, so it cannot pass for a reload.
  return scene_loads() > loads;
}

Result Story::next() {
  const std::size_t loads = scene_loads();
  if (!m_bot.next()) return Result::failure("Next is not on show (screen ", m_bot.screen(), ")");
  if (!wait_for_reload(loads)) return Result::failure("no scene reload after Next");
  return Result::success();
}

Result Story::to_menu() {
  const std::size_t loads = scene_loads();
  // Menu on the fail screen, or else the pause button and Menu on the pause screen.
  if (m_bot.screen() != fail) {
    if (!m_bot.click(k_pause_button)) return Result::failure("no pause button on show (screen ", m_bot.screen(), ")");
    if (!m_bot.step(2)) return Result::failure("pausing: the player took the controls");
  }
  const std::string& menu = m_bot.screen() == fail ? k_fail_menu_button : k_pause_menu_button;
  if (!m_bot.click(menu)) return Result::failure("Menu is not on show (screen ", m_bot.screen(), ")");
  if (!wait_for_reload(loads)) return Result::failure("no scene load after Menu");
  // The load count shows only that some scene was loaded; the absence of this behaviour shows it
  // is not a level.
  if (!m_bot.path_of_class("Levels_Rabit").empty()) return Result::failure("Menu left the rabbit in the level");
  return Result::success();
}

Result Story::play_through(int until) {
  for (;;) {
    if (m_bot.handed_over()) return Result::failure("the player took the controls");
    const int level = m_bot.stored("level");
    if (level < 0) return Result::failure("no level in the store");
    if (level >= until) return Result::success();
    if (level >= k_last_level) {
      if (auto r = play_last_level(); !r) return r;
      return to_menu();
    }
    if (auto r = play(level); !r) return Result::failure("level ", level, ": ", r.message);
    const int after = m_bot.stored("level");
    // Compared before Next is tapped, so the store must already have advanced by exactly one on
    // the level-clear screen.
    if (after != level + 1) return Result::failure("level ", level, " cleared, but the store holds level ", after);
    m_cleared.push_back(level);
    hv::log_info("autoplay: level ", level, " cleared after ", m_bot.frames_played(), " frames");
    // With `until` at 9 the run ends here on level 8's clear screen, Next untapped; with 10 it
    // goes on to level 9 and leaves through the menu.
    if (after >= until) return Result::success();
    if (auto r = next(); !r) return r;
  }
}

}  // namespace autoplay
