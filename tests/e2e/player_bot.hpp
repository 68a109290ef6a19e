#pragma once
// A player for end-to-end tests of scene 1: it reads only what a person holding the phone sees,
// and acts only through the virtual axes and the on-screen buttons. Every action that can fail
// returns an AssertionResult whose message says where the rabbit and its goal were, so a stuck
// playthrough explains itself.
//
// What it reads, through the control protocol:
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

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/runner.hpp"
#include "engine/core/math.hpp"

namespace e2e {

using hv::Json;
using hv::Vec3;

inline const std::string k_controls = "Canvas/Screen0_PlayView/RabbitControls/";
inline const std::string k_health_bar = "Canvas/Screen0_PlayView/HealthBarBack/HealthBar";
inline const std::string k_power_bar = "Canvas/Screen0_PlayView/PowerBarBack/PowerBar";
inline const std::string k_message_close = "Canvas/Screen5_Message/CloseButton";
inline const std::string k_next_button = "Canvas/Screen2_LevelClear/NextButton";
inline const std::string k_retry_button = "Canvas/Screen3_Fail/RetryButton";
inline const std::string k_message_text = "Canvas/Screen5_Message/Textbox";

/// The in-level screens by the screen switch's index.
inline const char* const k_screens[] = {"Canvas/Screen0_PlayView", "Canvas/Screen1_Overlay", "Canvas/Screen2_LevelClear",
                                        "Canvas/Screen3_Fail",     "Canvas/Screen4_Empty",   "Canvas/Screen5_Message",
                                        "Canvas/Screen6_Breeding"};
enum Screen { play_view = 0, level_clear = 2, fail = 3, empty = 4, message = 5, breeding = 6 };

inline std::string describe(Vec3 v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return text;
}

inline float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

class PlayerBot {
public:
  explicit PlayerBot(hopvale::Runner& runner) : m_runner(runner) {}

  // Reading the scene.

  Json ask(const Json& request) { return Json::parse(m_runner.handle(request.dump())); }
  static bool ok(const Json& answer) { return answer.value("ok", false); }

  std::optional<Json> inspect(const std::string& path) {
    Json a = ask({{"op", "inspect"}, {"path", path}});
    if (!ok(a)) return std::nullopt;
    return a;
  }
  bool exists(const std::string& path) { return inspect(path).has_value(); }
  /// Shown on screen or in the world: active with all its parents.
  bool shown(const std::string& path) {
    auto a = inspect(path);
    return a && (*a)["active_in_hierarchy"].get<bool>();
  }
  Vec3 position(const std::string& path) {
    auto a = inspect(path);
    if (!a) {
      ADD_FAILURE() << "no object at " << path;
      return {};
    }
    return vec((*a)["position"]);
  }
  hv::Quat rotation(const std::string& path) {
    auto a = inspect(path);
    if (!a) return hv::k_identity;
    return hv::quat_from_euler(vec((*a)["rotation"]));
  }
  Json field(const std::string& path, const std::string& component, const std::string& name) {
    Json a = ask({{"op", "get"}, {"path", path}, {"component", component}, {"field", name}});
    return ok(a) ? a["value"] : Json();
  }
  float fill(const std::string& image_path) {
    Json v = field(image_path, "Image", "fill_amount");
    return v.is_number() ? v.get<float>() : -1.0f;
  }
  float health() { return fill(k_health_bar); }
  /// The bar over a creature's head (rabbits, enemies, snakes alike), or -1 without one.
  float health_over(const std::string& creature) { return fill(creature + "/HealthCanvas/HealthBar"); }
  /// Whether the rabbit has something in its mouth: the Drop control is on show.
  bool carrying() { return shown(k_controls + "DropButton"); }
  std::vector<std::string> find(const char* kind, const std::string& what) {
    Json a = ask({{"op", "find"}, {kind, what}});
    std::vector<std::string> paths;
    if (ok(a))
      for (const Json& p : a["paths"]) paths.push_back(p.get<std::string>());
    return paths;
  }
  /// Path of the first object carrying a behaviour of `class_name`, or "".
  std::string path_of_class(const std::string& class_name) {
    auto paths = find("class", class_name);
    return paths.empty() ? std::string() : paths.front();
  }
  int stored(const std::string& key) {
    Json a = ask({{"op", "store_get"}, {"key", key}, {"type", "int"}});
    return ok(a) ? a["value"].get<int>() : -1;
  }
  /// Index of the in-level screen on show, or -1 when none is.
  int screen() {
    for (int i = 0; i < static_cast<int>(std::size(k_screens)); ++i)
      if (shown(k_screens[i])) return i;
    return -1;
  }
  /// The objective text on the message screen.
  std::string objective() {
    Json text = field(k_message_text, "Text", "text");
    return text.is_string() ? text.get<std::string>() : std::string();
  }
  /// Every objective text shown on the message screen so far, in order, repeats folded.
  const std::vector<std::string>& objectives_seen() const { return m_seen; }
  /// After a scene load: the objects are new, so cached look-ups and held buttons are gone.
  void forget_scene() {
    m_camera.clear();
    m_running = false;
  }

  // Acting.

  /// Steps the world; on the way, reads and closes any objective message, as a player would.
  void step(int frames) {
    while (frames > 0) {
      int chunk = std::min(frames, 4);
      ask({{"op", "step"}, {"frames", chunk}});
      frames -= chunk;
      m_frames += chunk;
      if (m_close_messages) close_message_if_shown();
    }
  }
  long long frames_played() const { return m_frames; }
  /// Whether step() closes messages on its own (off to look at a message before closing it).
  void set_close_messages(bool on) { m_close_messages = on; }

  /// Reads the message's objective and taps its button; false when no message is shown.
  bool close_message_if_shown() {
    if (!shown(k_screens[message])) return false;
    std::string text = objective();
    if (m_seen.empty() || m_seen.back() != text) m_seen.push_back(text);
    if (!ok(ask({{"op", "click"}, {"path", k_message_close}}))) return false;
    ask({{"op", "step"}, {"frames", 1}});
    ++m_frames;
    return true;
  }

  void axes(float horizontal, float vertical) {
    if (horizontal != m_h) ask({{"op", "axis"}, {"name", "Horizontal"}, {"value", horizontal}});
    if (vertical != m_v) ask({{"op", "axis"}, {"name", "Vertical"}, {"value", vertical}});
    m_h = horizontal;
    m_v = vertical;
  }
  void stand_still() {
    axes(0.0f, 0.0f);
    set_run(false);
  }

  bool click(const std::string& path) { return ok(ask({{"op", "click"}, {"path", path}})); }
  bool press(const std::string& path) { return ok(ask({{"op", "press"}, {"path", path}})); }
  bool release(const std::string& path) { return ok(ask({{"op", "release"}, {"path", path}})); }
  bool follow() { return click(k_controls + "FollowButton"); }
  bool stay() { return click(k_controls + "StayButton"); }
  /// Taps jump (the virtual button, as Space or A would) standing still, and waits for the rabbit to
  /// leave the ground and to stand on it again, as a person sees it rise and come down.
  ::testing::AssertionResult jump() {
    const float h = m_h, v = m_v;
    axes(0.0f, 0.0f);
    step(10);  // let it come to a stand
    const float ground = position("Rabbit").y;
    ask({{"op", "button"}, {"name", "Jump"}, {"down", true}});
    step(1);
    ask({{"op", "button"}, {"name", "Jump"}, {"down", false}});
    ::testing::AssertionResult up = wait_for([&] { return position("Rabbit").y > ground + 0.3f; }, 30, "take-off");
    ::testing::AssertionResult down =
        up ? wait_for([&] { return position("Rabbit").y < ground + 0.05f; }, 3 * 60, "landing") : up;
    ++m_jumps;
    axes(h, v);
    return down;
  }
  /// Jumps made through jump().
  int jumps() const { return m_jumps; }
  /// Next on the level-clear screen; false when it is not on show.
  bool next() { return click(k_next_button); }
  /// Retry on the fail screen; false when it is not on show.
  bool retry() { return click(k_retry_button); }

  /// Holds the stick so the rabbit walks along the world direction `dir` (flat), whatever way the
  /// camera looks: the locomotion reads the stick relative to the camera.
  void steer_along(Vec3 dir, float amount) {
    dir.y = 0.0f;
    float len = glm::length(dir);
    if (len < 1e-4f) {
      axes(0.0f, 0.0f);
      return;
    }
    dir /= len;
    hv::Quat cam = rotation(camera());
    Vec3 fwd = cam * hv::k_forward, right = cam * hv::k_right;
    fwd.y = 0.0f;
    right.y = 0.0f;
    if (glm::length(fwd) < 1e-4f) fwd = hv::k_forward;  // a camera looking straight down
    if (glm::length(right) < 1e-4f) right = hv::k_right;
    fwd = glm::normalize(fwd);
    right = glm::normalize(right);
    // Solve dir = v * fwd + h * right; fwd and right are at right angles for a camera without roll.
    float v = glm::dot(dir, fwd), h = glm::dot(dir, right);
    float big = std::max(std::abs(v), std::abs(h));
    axes(h / big * amount, v / big * amount);
  }

  /// Walks (running while far and the power bar allows) until the rabbit is within `radius` of the
  /// target, which is re-read every few frames so a moving target is followed.
  ::testing::AssertionResult walk_to(const std::function<Vec3()>& target, float radius, int frame_budget,
                                     const std::string& what, float slow_radius = 1.5f) {
    const int chunk = 4;
    float best = 1e9f;
    int since_progress = 0, detours = 0, detour_left = 0;
    float detour_side = 1.0f;
    Vec3 detour_dir{};
    for (int used = 0; used <= frame_budget; used += chunk) {
      if (shown(k_screens[fail])) {
        stand_still();
        return ::testing::AssertionFailure() << what << ": the fail screen opened on the way";
      }
      Vec3 me = position("Rabbit"), goal = target();
      float dist = flat_distance(me, goal);
      if (dist <= radius) {
        stand_still();
        return ::testing::AssertionSuccess();
      }
      if (dist < best - 0.25f) {
        best = dist;
        since_progress = 0;
      } else {
        since_progress += chunk;
      }
      if (detour_left > 0) {
        steer_along(detour_dir, 1.0f);
        detour_left -= chunk;
      } else if (since_progress > 90) {
        // Something stands in the way: side-step for a moment, one way then the other.
        if (++detours > 6) break;
        Vec3 to = goal - me;
        detour_dir = glm::normalize(Vec3(to.z, 0.0f, -to.x)) * detour_side + glm::normalize(Vec3(to.x, 0, to.z)) * 0.3f;
        detour_side = -detour_side;
        detour_left = 40 + 20 * detours;
        since_progress = 0;
        best = dist;
        set_run(false);
        steer_along(detour_dir, 1.0f);
      } else {
        float amount = dist < slow_radius ? std::max(0.35f, dist / slow_radius) : 1.0f;
        steer_along(goal - me, amount);
        float power = fill(k_power_bar);
        if (!m_running && m_may_run && dist > 10.0f && power > 0.4f) set_run(true);
        if (m_running && (dist < 6.0f || power < 0.15f)) set_run(false);
      }
      step(chunk);
    }
    stand_still();
    Vec3 me = position("Rabbit"), goal = target();
    return ::testing::AssertionFailure() << what << ": the rabbit got stuck at " << describe(me) << ", the target is at "
                                         << describe(goal) << " (" << flat_distance(me, goal) << " away, wanted "
                                         << radius << ") after " << frame_budget << " frames";
  }
  ::testing::AssertionResult walk_to(const std::string& path, float radius, int frame_budget,
                                     float slow_radius = 1.5f) {
    if (!exists(path)) return ::testing::AssertionFailure() << "walk to " << path << ": no such object";
    return walk_to([this, path] { return position(path); }, radius, frame_budget, "walk to " + path, slow_radius);
  }
  ::testing::AssertionResult walk_to(Vec3 goal, float radius, int frame_budget, const std::string& what) {
    return walk_to([goal] { return goal; }, radius, frame_budget, what);
  }

  /// Angle in degrees between the rabbit's facing and the flat direction to `point`.
  float angle_to(Vec3 point) {
    Vec3 me = position("Rabbit");
    Vec3 fwd = rotation("Rabbit") * hv::k_forward;
    Vec3 to = point - me;
    fwd.y = to.y = 0.0f;
    if (glm::length(to) < 1e-3f || glm::length(fwd) < 1e-3f) return 0.0f;
    float c = glm::dot(glm::normalize(fwd), glm::normalize(to));
    return glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
  }
  /// Turns on the spot (a light touch of the stick) until the rabbit faces `point`.
  ::testing::AssertionResult face(Vec3 point, float tolerance_deg = 8.0f, int frame_budget = 180) {
    for (int used = 0; used < frame_budget; used += 2) {
      if (angle_to(point) <= tolerance_deg) {
        stand_still();
        return ::testing::AssertionSuccess();
      }
      steer_along(point - position("Rabbit"), 0.12f);
      step(2);
    }
    stand_still();
    return ::testing::AssertionFailure() << "the rabbit at " << describe(position("Rabbit")) << " could not turn to "
                                         << describe(point) << " (still " << angle_to(point) << " degrees off)";
  }

  /// One tap of the bite button.
  void bite() {
    press(k_controls + "AttackButton");
    step(1);
    release(k_controls + "AttackButton");
  }

  /// Fights the object at `enemy` until `beaten` says so: closes in, faces it and taps bite about
  /// seven times a second, as fast as a thumb keeps up. Fails when the fail screen opens or the
  /// budget runs out.
  ::testing::AssertionResult fight(const std::string& enemy, const std::function<bool()>& beaten, int frame_budget,
                                   float bite_range = 1.6f) {
    for (int used = 0; used < frame_budget;) {
      if (beaten()) {
        stand_still();
        return ::testing::AssertionSuccess();
      }
      if (shown(k_screens[fail]))
        return ::testing::AssertionFailure() << "fighting " << enemy << ": the fail screen opened (rabbit's health "
                                             << health() << ")";
      if (!shown(enemy)) {
        step(4);
        used += 4;
        continue;
      }
      Vec3 foe = position(enemy);
      if (flat_distance(position("Rabbit"), foe) > bite_range) {
        auto near = walk_to([this, enemy] { return position(enemy); }, bite_range * 0.8f, 120, "close in on " + enemy);
        used += 120;
        if (!near && shown(k_screens[fail])) return near;
        continue;
      }
      if (angle_to(foe) > 12.0f) {
        steer_along(foe - position("Rabbit"), 0.12f);
        step(2);
        used += 2;
        stand_still();
        continue;
      }
      bite();
      step(7);
      used += 8;
    }
    stand_still();
    return ::testing::AssertionFailure() << "fighting " << enemy << ": not beaten after " << frame_budget
                                         << " frames; rabbit at " << describe(position("Rabbit")) << " with health "
                                         << health() << ", enemy at " << describe(position(enemy));
  }

  /// Walks up to the food item, picks it up with the pick button and holds eat until it is gone.
  ::testing::AssertionResult pick_and_eat(const std::string& food, int frame_budget = 1800) {
    auto picked = pick(food, frame_budget / 2);
    if (!picked) return picked;
    return eat_carried(frame_budget / 2);
  }

  /// Walks up to the item until the pick control shows, then taps it; succeeds once it is carried.
  ::testing::AssertionResult pick(const std::string& food, int frame_budget = 900) {
    const std::string pick_btn = k_controls + "PickButton";
    if (carrying()) return ::testing::AssertionFailure() << "pick " << food << ": the rabbit already carries something";
    auto near = walk_to(food, 1.4f, frame_budget, 1.2f);
    if (!near) return near;
    // Creep forward, facing the item, until a reach ray touches it.
    for (int used = 0; !shown(pick_btn) && used < 240; used += 2) {
      Vec3 at = position(food), me = position("Rabbit");
      if (flat_distance(at, me) < 0.55f) {  // too close to see it: back off a little
        steer_along(me - at, 0.3f);
      } else {
        steer_along(at - me, 0.2f);
      }
      step(2);
    }
    stand_still();
    step(2);
    if (!shown(pick_btn))
      return ::testing::AssertionFailure() << "pick " << food << ": the pick control never showed; rabbit at "
                                           << describe(position("Rabbit")) << ", food at " << describe(position(food));
    click(pick_btn);
    for (int used = 0; !carrying() && used < 12; used += 2) step(2);
    if (!carrying()) return ::testing::AssertionFailure() << "pick " << food << ": tapped pick but nothing was carried";
    return ::testing::AssertionSuccess();
  }

  /// Holds the eat control until the carried item is eaten.
  ::testing::AssertionResult eat_carried(int frame_budget = 900) {
    const std::string eat = k_controls + "EatButton";
    for (int used = 0; !shown(eat) && used < 30; used += 2) step(2);
    if (!press(eat)) return ::testing::AssertionFailure() << "eat: the eat control is not shown";
    int used = 0;
    while (carrying() && used < frame_budget) {
      step(10);
      used += 10;
    }
    release(eat);  // refused when finishing hid it under the finger
    step(1);
    if (carrying())
      return ::testing::AssertionFailure() << "eat: the carried item was not finished after " << frame_budget
                                           << " frames";
    return ::testing::AssertionSuccess();
  }

  /// Taps the drop control so the carried item falls where the rabbit stands.
  ::testing::AssertionResult drop() {
    const std::string drop_btn = k_controls + "DropButton";
    if (!click(drop_btn)) return ::testing::AssertionFailure() << "drop: the drop control is not shown";
    for (int used = 0; used < 120; used += 4) {
      step(4);
      if (!carrying()) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "drop: the item stayed in the rabbit's mouth";
  }

  /// Steps until `done` holds; fails when the fail screen opens first or the budget runs out.
  ::testing::AssertionResult wait_for(const std::function<bool()>& done, int frame_budget, const std::string& what) {
    for (int used = 0; used <= frame_budget; used += 4) {
      if (done()) return ::testing::AssertionSuccess();
      if (shown(k_screens[fail])) return ::testing::AssertionFailure() << what << ": the fail screen opened";
      step(4);
    }
    return ::testing::AssertionFailure() << what << ": not within " << frame_budget << " frames (screen "
                                         << screen() << ")";
  }

  /// Whether walks may run; off while leading a follower that cannot keep up with a running rabbit.
  void set_may_run(bool on) {
    m_may_run = on;
    if (!on) set_run(false);
  }

  /// Leads the follower at `follower` until it is within `within` of `spot`: walks to the spot,
  /// and when the follower stops short (it waits a few units behind the rabbit), walks on past the
  /// spot, away from the follower, so it has to cross it.
  ::testing::AssertionResult lead(const std::string& follower, const std::function<Vec3()>& spot, float within,
                                  int frame_budget, const std::string& what) {
    set_may_run(false);
    auto reached = [&] { return flat_distance(position(follower), spot()) <= within; };
    int used = 0;
    auto there = walk_to(spot, 1.0f, frame_budget / 2, what);
    used += frame_budget / 2;
    for (int attempt = 0; there && !reached() && attempt < 6 && used < frame_budget; ++attempt) {
      // Give the follower a moment to catch up, then step beyond the spot.
      if (wait_for(reached, 3 * 60, what)) break;
      used += 3 * 60;
      Vec3 s = spot(), f = position(follower);
      Vec3 away = s - f;
      away.y = 0.0f;
      away = glm::length(away) > 1e-3f ? glm::normalize(away) : hv::k_forward;
      float beyond = 1.5f + 0.5f * static_cast<float>(attempt);
      there = walk_to(s + away * beyond, 0.6f, 10 * 60, what);
      used += 10 * 60;
    }
    set_may_run(true);
    if (!there) return there;
    if (reached() || wait_for(reached, 5 * 60, what)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << follower << " stayed at " << describe(position(follower))
                                         << ", " << flat_distance(position(follower), spot()) << " from "
                                         << describe(spot()) << "; the rabbit is at " << describe(position("Rabbit"));
  }

  /// Path of the scene's main camera.
  const std::string& camera() {
    if (m_camera.empty()) {
      auto cams = find("tag", "MainCamera");
      m_camera = cams.empty() ? std::string("Main Camera") : cams.front();
    }
    return m_camera;
  }

private:
  static Vec3 vec(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

  void set_run(bool on) {
    if (on == m_running) return;
    const std::string run = k_controls + "RunButton";
    m_running = on ? press(run) : (release(run), false);
  }

  hopvale::Runner& m_runner;
  int m_jumps = 0;
  std::string m_camera;
  std::vector<std::string> m_seen;
  float m_h = 0.0f, m_v = 0.0f;
  bool m_running = false;
  bool m_close_messages = true;
  bool m_may_run = true;
  long long m_frames = 0;
};

}  // namespace e2e
