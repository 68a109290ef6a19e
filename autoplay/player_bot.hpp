#pragma once
// A player of scene 1: it reads only what a person holding the phone sees, and acts only through
// the virtual axes and the on-screen buttons (game.hpp: through protocol requests and one frame
// at a time). Every action that can fail returns a Result whose message says where the rabbit and
// its goal were, so a stuck playthrough explains itself.
//
// What it reads:
// - which screens and on-screen controls are shown: whether the rabbit carries something is the
//   Drop control on show (it shows while an item is in the mouth, and hides once it is gone), the
//   Pick control shows when food is in reach, the Eat control while food is held;
// - the texts and bars drawn: the objective on the message screen, the health and power bars, and
//   the health bar over each creature's head;
// - where things stand in the world and whether they are shown: the rabbit, the creatures, the
//   food, the places a level sends the rabbit to (the home and the shelter, each marked on the
//   minimap and by a glow), the camera.
// It reads no behaviour's fields: not what the rabbit holds, nor the level script's references.
// Where looking is not enough it knows the scene instead, and says so here:
// - it has no eyes, so it recognises a creature, a marker or a carrot by its object's path or tag
//   in the scene (a person tells the ant from the king by sight);
// - the cave's spot in level 8 is a trigger with nothing drawn on it; a person finds it by walking
//   into the cave, the bot walks to the spot's object;
// - a creature that is down is one no longer shown (its ragdoll takes over).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "autoplay/game.hpp"
#include "engine/core/math.hpp"

namespace autoplay {

using hv::Json;
using hv::Vec3;

inline const std::string k_controls = "Canvas/Screen0_PlayView/RabbitControls/";
inline const std::string k_health_bar = "Canvas/Screen0_PlayView/HealthBarBack/HealthBar";
inline const std::string k_power_bar = "Canvas/Screen0_PlayView/PowerBarBack/PowerBar";
inline const std::string k_message_close = "Canvas/Screen5_Message/CloseButton";
inline const std::string k_next_button = "Canvas/Screen2_LevelClear/NextButton";
inline const std::string k_retry_button = "Canvas/Screen3_Fail/RetryButton";
inline const std::string k_fail_menu_button = "Canvas/Screen3_Fail/MenuButton";
inline const std::string k_pause_button = "Canvas/Screen0_PlayView/PauseButton";
inline const std::string k_pause_menu_button = "Canvas/Screen1_Overlay/MenuButton";
inline const std::string k_message_text = "Canvas/Screen5_Message/Textbox";

/// The in-level screens by the screen switch's index.
inline const char* const k_screens[] = {"Canvas/Screen0_PlayView", "Canvas/Screen1_Overlay", "Canvas/Screen2_LevelClear",
                                        "Canvas/Screen3_Fail",     "Canvas/Screen4_Empty",   "Canvas/Screen5_Message",
                                        "Canvas/Screen6_Breeding"};
enum Screen { play_view = 0, level_clear = 2, fail = 3, empty = 4, message = 5, breeding = 6 };

std::string describe(Vec3 v);
float flat_distance(Vec3 a, Vec3 b);

class PlayerBot {
public:
  explicit PlayerBot(Game& game) : m_game(game) {}

  /// Told of what the bot finds wrong outside an action's result (an object it was sent to look
  /// at is gone); tests turn it into a failure. Silent once handed over.
  void set_problem_handler(std::function<void(const std::string&)> handler) { m_problem = std::move(handler); }

  // Reading the scene.

  /// One request; after the handover it is not sent and the answer is not ok.
  Json ask(const Json& request);
  static bool ok(const Json& answer) { return answer.value("ok", false); }

  std::optional<Json> inspect(const std::string& path);
  bool exists(const std::string& path) { return inspect(path).has_value(); }
  /// Shown on screen or in the world: active with all its parents.
  bool shown(const std::string& path);
  Vec3 position(const std::string& path);
  hv::Quat rotation(const std::string& path);
  Json field(const std::string& path, const std::string& component, const std::string& name);
  float fill(const std::string& image_path);
  float health() { return fill(k_health_bar); }
  /// The bar over a creature's head (rabbits, enemies, snakes alike), or -1 without one.
  float health_over(const std::string& creature) { return fill(creature + "/HealthCanvas/HealthBar"); }
  /// Whether the rabbit has something in its mouth: the Drop control is on show.
  bool carrying() { return shown(k_controls + "DropButton"); }
  std::vector<std::string> find(const char* kind, const std::string& what);
  /// Path of the first object carrying a behaviour of `class_name`, or "".
  std::string path_of_class(const std::string& class_name);
  int stored(const std::string& key);
  /// Index of the in-level screen on show, or -1 when none is.
  int screen();
  /// The objective text on the message screen.
  std::string objective();
  /// Every objective text shown on the message screen so far, in order, repeats folded.
  const std::vector<std::string>& objectives_seen() const { return m_seen; }
  /// After a scene load: the objects are new, so cached look-ups and held buttons are gone.
  void forget_scene();

  // Acting.

  /// Steps `frames` frames one at a time; every few frames reads and closes any objective message,
  /// as a player would. False once handed over (the frames left are not run).
  bool step(int frames);
  long long frames_played() const { return m_frames; }
  /// Whether the game took the controls back (step_frame() said no).
  bool handed_over() const { return m_handed_over; }
  /// Whether step() closes messages on its own (off to look at a message before closing it).
  void set_close_messages(bool on) { m_close_messages = on; }

  /// Reads the message's objective and taps its button; false when no message is shown.
  bool close_message_if_shown();

  void axes(float horizontal, float vertical);
  void stand_still();

  bool click(const std::string& path) { return ok(ask({{"op", "click"}, {"path", path}})); }
  bool press(const std::string& path);
  bool release(const std::string& path);
  bool follow() { return click(k_controls + "FollowButton"); }
  bool stay() { return click(k_controls + "StayButton"); }
  /// Taps jump (the virtual button, as Space or A would) standing still, and waits for the rabbit to
  /// leave the ground and to stand on it again, as a person sees it rise and come down.
  Result jump();
  /// Jumps made through jump().
  int jumps() const { return m_jumps; }
  /// Next on the level-clear screen; false when it is not on show.
  bool next() { return click(k_next_button); }
  /// Retry on the fail screen; false when it is not on show.
  bool retry() { return click(k_retry_button); }

  /// Holds the stick so the rabbit walks along the world direction `dir` (flat), whatever way the
  /// camera looks: the locomotion reads the stick relative to the camera.
  void steer_along(Vec3 dir, float amount);

  /// Walks (running while far and the power bar allows) until the rabbit is within `radius` of the
  /// target, which is re-read every few frames so a moving target is followed.
  Result walk_to(const std::function<Vec3()>& target, float radius, int frame_budget, const std::string& what,
                 float slow_radius = 1.5f);
  Result walk_to(const std::string& path, float radius, int frame_budget, float slow_radius = 1.5f);
  Result walk_to(Vec3 goal, float radius, int frame_budget, const std::string& what);

  /// Angle in degrees between the rabbit's facing and the flat direction to `point`.
  float angle_to(Vec3 point);
  /// Turns on the spot (a light touch of the stick) until the rabbit faces `point`.
  Result face(Vec3 point, float tolerance_deg = 8.0f, int frame_budget = 180);

  /// One tap of the bite button; false once handed over.
  bool bite();

  /// Fights the object at `enemy` until `beaten` says so: closes in, faces it and taps bite about
  /// seven times a second, as fast as a thumb keeps up. Fails when the fail screen opens or the
  /// budget runs out.
  Result fight(const std::string& enemy, const std::function<bool()>& beaten, int frame_budget, float bite_range = 1.6f);

  /// Walks up to the food item, picks it up with the pick button and holds eat until it is gone.
  Result pick_and_eat(const std::string& food, int frame_budget = 1800);
  /// Walks up to the item until the pick control shows, then taps it; succeeds once it is carried.
  Result pick(const std::string& food, int frame_budget = 900);
  /// Holds the eat control until the carried item is eaten.
  Result eat_carried(int frame_budget = 900);
  /// Taps the drop control so the carried item falls where the rabbit stands.
  Result drop();

  /// Steps until `done` holds; fails when the fail screen opens first or the budget runs out.
  Result wait_for(const std::function<bool()>& done, int frame_budget, const std::string& what);

  /// Whether walks may run; off while leading a follower that cannot keep up with a running rabbit.
  void set_may_run(bool on);

  /// Leads the follower at `follower` until it is within `within` of `spot`: walks to the spot,
  /// and when the follower stops short (it waits a few units behind the rabbit), walks on past the
  /// spot, away from the follower, so it has to cross it.
  Result lead(const std::string& follower, const std::function<Vec3()>& spot, float within, int frame_budget,
              const std::string& what);

  /// Path of the scene's main camera.
  const std::string& camera();

private:
  static Vec3 vec(const Json& j);
  void set_run(bool on);
  /// Runs one frame; on a refusal lets go of everything held and stops asking.
  bool frame();
  Result handed_over_result(const std::string& what) const;

  Game& m_game;
  std::function<void(const std::string&)> m_problem;
  int m_jumps = 0;
  std::string m_camera;
  std::vector<std::string> m_seen;
  std::vector<std::string> m_held;  // on-screen buttons pressed and not yet released
  float m_h = 0.0f, m_v = 0.0f;
  bool m_running = false;
  bool m_jump_held = false;
  bool m_close_messages = true;
  bool m_may_run = true;
  bool m_handed_over = false;
  long long m_frames = 0;
};

}  // namespace autoplay
