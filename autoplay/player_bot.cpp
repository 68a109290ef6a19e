/*
 * Turns goals such as walking to a spot, fighting or eating into protocol requests and frames of
 * play. Each action is a loop that reads the game's state, sets the stick or a button, steps a few
 * frames and looks again until the goal is met or its frame budget runs out. Requests go through
 * ask() and frames through frame(), which releases the controls and sets m_handed_over when the
 * player takes over; loops test that flag or a false step() to stop. The stick, run and
 * held-button members mirror what the game was last told.
 */
#include "autoplay/player_bot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace autoplay {

std::string describe(Vec3 v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return text;
}

// Measured on the ground plane, so height is ignored: a target straight above the rabbit is at
// distance 0.
float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// After the hand-over the refusal is made up here in the protocol's own shape, so the readers
// below fall back to their failure values without a check of their own.
Json PlayerBot::ask(const Json& request) {
  if (m_handed_over) return Json{{"ok", false}, {"error", "the bot no longer has the controls"}};
  return m_game.ask(request);
}

std::optional<Json> PlayerBot::inspect(const std::string& path) {
  Json a = ask({{"op", "inspect"}, {"path", path}});
  if (!ok(a)) return std::nullopt;
  return a;
}

// False for a missing object as well as for an inactive one.
bool PlayerBot::shown(const std::string& path) {
  auto a = inspect(path);
  return a && (*a)["active_in_hierarchy"].get<bool>();
}

// A missing object reads as the origin, which looks like a real place, so callers that need
// certainty check for the object first. The problem is reported only while the bot has the
// controls, since every request fails afterwards.
Vec3 PlayerBot::position(const std::string& path) {
  auto a = inspect(path);
  if (!a) {
    if (!m_handed_over && m_problem) m_problem("no object at " + path);
    return {};
  }
  return vec((*a)["position"]);
}

hv::Quat PlayerBot::rotation(const std::string& path) {
  auto a = inspect(path);
  if (!a) return hv::k_identity;
  return hv::quat_from_euler(vec((*a)["rotation"]));
}

Json PlayerBot::field(const std::string& path, const std::string& component, const std::string& name) {
  Json a = ask({{"op", "get"}, {"path", path}, {"component", component}, {"field", name}});
  return ok(a) ? a["value"] : Json();
}

// A bar that cannot be read gives -1, which walk_to() treats as too little power to run.
float PlayerBot::fill(const std::string& image_path) {
  Json v = field(image_path, "Image", "fill_amount");
  return v.is_number() ? v.get<float>() : -1.0f;
}

// `kind` is the request's key, such as "class" or "tag". No match and a refused request both give
// an empty list.
std::vector<std::string> PlayerBot::find(const char* kind, const std::string& what) {
  Json a = ask({{"op", "find"}, {kind, what}});
  std::vector<std::string> paths;
  if (ok(a))
    for (const Json& p : a["paths"]) paths.push_back(p.get<std::string>());
  return paths;
}

std::string PlayerBot::path_of_class(const std::string& class_name) {
  auto paths = find("class", class_name);
  return paths.empty() ? std::string() : paths.front();
}

int PlayerBot::stored(const std::string& key) {
  Json a = ask({{"op", "store_get"}, {"key", key}, {"type", "int"}});
  return ok(a) ? a["value"].get<int>() : -1;
}

// With several screens open the one listed first in k_screens wins; -1 means none is shown.
int PlayerBot::screen() {
  for (int i = 0; i < static_cast<int>(std::size(k_screens)); ++i)
    if (shown(k_screens[i])) return i;
  return -1;
}

std::string PlayerBot::objective() {
  Json text = field(k_message_text, "Text", "text");
  return text.is_string() ? text.get<std::string>() : std::string();
}

// Only forgets, and sends no request: the camera is looked up again at its next use, and buttons
// held until now get no release.
void PlayerBot::forget_scene() {
  m_camera.clear();
  m_running = false;
  m_held.clear();
}

// The single place where play advances and where the hand-over happens. m_frames counts only
// frames after which the bot still had the controls.
bool PlayerBot::frame() {
  if (m_handed_over) return false;
  if (m_game.step_frame()) {
    ++m_frames;
    return true;
  }
  // The last requests: let go of the stick and every button, so nothing stays held for the player.
  axes(0.0f, 0.0f);
  set_run(false);
  if (m_jump_held) ask({{"op", "button"}, {"name", "Jump"}, {"down", false}});
  m_jump_held = false;
  // Walks over a copy, because release() erases from m_held.
  for (const std::string& path : std::vector<std::string>(m_held)) release(path);
  // Set last, since ask() would otherwise refuse the releases above.
  m_handed_over = true;
  return false;
}

Result PlayerBot::handed_over_result(const std::string& what) const {
  return Result::failure(what, ": the player took the controls");
}

// Steps in chunks of up to four frames so that a message is closed soon after it opens: step(10)
// runs 4, 4 and 2 with a check after each. Closing a message runs a frame of its own that is not
// counted in `frames`.
bool PlayerBot::step(int frames) {
  while (frames > 0) {
    int chunk = std::min(frames, 4);
    for (int i = 0; i < chunk; ++i)
      if (!frame()) return false;
    frames -= chunk;
    if (m_close_messages) close_message_if_shown();
  }
  // Catches a hand-over during the frame that closed a message.
  return !m_handed_over;
}

bool PlayerBot::close_message_if_shown() {
  if (!shown(k_screens[message])) return false;
  std::string text = objective();
  // Text equal to the last entry is not added again, so a message that needs several tries to
  // close is noted once.
  if (m_seen.empty() || m_seen.back() != text) m_seen.push_back(text);
  if (!click(k_message_close)) return false;
  // Uses frame() rather than step(), which would call back into this method.
  frame();
  return true;
}

// Sends only an axis that changed, so callers may set the same stick position on every pass at no
// cost.
void PlayerBot::axes(float horizontal, float vertical) {
  if (horizontal != m_h) ask({{"op", "axis"}, {"name", "Horizontal"}, {"value", horizontal}});
  if (vertical != m_v) ask({{"op", "axis"}, {"name", "Vertical"}, {"value", vertical}});
  m_h = horizontal;
  m_v = vertical;
}

void PlayerBot::stand_still() {
  axes(0.0f, 0.0f);
  set_run(false);
}

// Only an accepted press is remembered, and once per path; frame() goes through this list to let
// go of everything at the hand-over.
bool PlayerBot::press(const std::string& path) {
  if (!ok(ask({{"op", "press"}, {"path", path}}))) return false;
  if (std::find(m_held.begin(), m_held.end(), path) == m_held.end()) m_held.push_back(path);
  return true;
}

// Forgotten before asking, so a button that refuses the release, for instance because it is hidden
// by now, does not linger in m_held.
bool PlayerBot::release(const std::string& path) {
  std::erase(m_held, path);
  return ok(ask({{"op", "release"}, {"path", path}}));
}

// Jumps on the spot, then puts the stick back as it was. Heights are relative to the start: from
// ground at 1.0, take-off counts above 1.3 and landing below 1.05, so the rabbit is expected to
// come down at about the level it left.
Result PlayerBot::jump() {
  const float h = m_h, v = m_v;
  axes(0.0f, 0.0f);
  if (!step(10)) return handed_over_result("jump");  // let it come to a stand
  const float ground = position("Rabbit").y;
  ask({{"op", "button"}, {"name", "Jump"}, {"down", true}});
  // Set before the step, so that frame() releases Jump if the player takes over in that very
  // frame.
  m_jump_held = true;
  const bool stepped = step(1);
  ask({{"op", "button"}, {"name", "Jump"}, {"down", false}});
  m_jump_held = false;
  if (!stepped) return handed_over_result("jump");
  Result up = wait_for([&] { return position("Rabbit").y > ground + 0.3f; }, 30, "take-off");
  Result down = up ? wait_for([&] { return position("Rabbit").y < ground + 0.05f; }, 3 * 60, "landing") : up;
  ++m_jumps;
  axes(h, v);
  return down;
}

// Converts a world direction into stick axes as seen from the camera; `amount` is the deflection
// of the larger axis, from 0 to 1.
void PlayerBot::steer_along(Vec3 dir, float amount) {
  dir.y = 0.0f;
  float len = glm::length(dir);
  // No usable direction: let go of the stick instead of dividing by a length near zero.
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
  // Scales by the larger part so that it reaches `amount` and the angle is kept: v 0.6 and h 0.8
  // with amount 0.2 give 0.15 and 0.2. With dir of unit length in the plane of fwd and right, the
  // larger part is not zero.
  float big = std::max(std::abs(v), std::abs(h));
  axes(h / big * amount, v / big * amount);
}

// Walks straight at the target without planning a path. The target is asked for again on every
// pass, so a moving one is followed, and getting stuck is answered with side-steps of growing
// length.
Result PlayerBot::walk_to(const std::function<Vec3()>& target, float radius, int frame_budget, const std::string& what,
                          float slow_radius) {
  const int chunk = 4;
  float best = 1e9f;
  int since_progress = 0, detours = 0, detour_left = 0;
  float detour_side = 1.0f;
  Vec3 detour_dir{};
  for (int used = 0; used <= frame_budget; used += chunk) {
    if (shown(k_screens[fail])) {
      stand_still();
      return Result::failure(what, ": the fail screen opened on the way");
    }
    Vec3 me = position("Rabbit"), goal = target();
    float dist = flat_distance(me, goal);
    if (dist <= radius) {
      stand_still();
      return Result::success();
    }
    // Progress means coming at least 0.25 nearer than the best so far, so jitter against an
    // obstacle does not count. The counter also runs during a detour, so a long one that gains
    // nothing is followed by the next at once.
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
      // Mostly sideways with a little forward: for a goal along +x the first detour heads (0.3, 0,
      // -1) and the second (0.3, 0, 1).
      detour_dir = glm::normalize(Vec3(to.z, 0.0f, -to.x)) * detour_side + glm::normalize(Vec3(to.x, 0, to.z)) * 0.3f;
      detour_side = -detour_side;
      // Grows from 60 frames on the first detour to 160 on the sixth, to get round wider
      // obstacles.
      detour_left = 40 + 20 * detours;
      since_progress = 0;
      // Progress is now judged from here, because the side-step may lead away from the goal.
      best = dist;
      set_run(false);
      steer_along(detour_dir, 1.0f);
    } else {
      // Eases off near the goal but keeps enough push to move: with slow_radius 2, distance 1
      // gives 0.5 and distance 0.4 gives the floor of 0.35. A slow_radius of 0 turns this off.
      float amount = dist < slow_radius ? std::max(0.35f, dist / slow_radius) : 1.0f;
      steer_along(goal - me, amount);
      float power = fill(k_power_bar);
      // Running starts above 0.4 power and beyond 10, and stops below 0.15 or within 6; the gaps
      // keep the button from flickering at a threshold.
      if (!m_running && m_may_run && dist > 10.0f && power > 0.4f) set_run(true);
      if (m_running && (dist < 6.0f || power < 0.15f)) set_run(false);
    }
    if (!step(chunk)) return handed_over_result(what);
  }
  stand_still();
  Vec3 me = position("Rabbit"), goal = target();
  return Result::failure(what, ": the rabbit got stuck at ", describe(me), ", the target is at ", describe(goal), " (",
                         flat_distance(me, goal), " away, wanted ", radius, ") after ", frame_budget, " frames");
}

Result PlayerBot::walk_to(const std::string& path, float radius, int frame_budget, float slow_radius) {
  // Checked up front because position() would send the rabbit to the origin for a missing object.
  if (!exists(path)) return m_handed_over ? handed_over_result("walk to " + path) : Result::failure("walk to ", path, ": no such object");
  return walk_to([this, path] { return position(path); }, radius, frame_budget, "walk to " + path, slow_radius);
}

Result PlayerBot::walk_to(Vec3 goal, float radius, int frame_budget, const std::string& what) {
  return walk_to([goal] { return goal; }, radius, frame_budget, what);
}

// Unsigned angle on the ground, 0 to 180 degrees. A point at the rabbit's own spot has no
// direction and counts as faced.
float PlayerBot::angle_to(Vec3 point) {
  Vec3 me = position("Rabbit");
  Vec3 fwd = rotation("Rabbit") * hv::k_forward;
  Vec3 to = point - me;
  fwd.y = to.y = 0.0f;
  if (glm::length(to) < 1e-3f || glm::length(fwd) < 1e-3f) return 0.0f;
  float c = glm::dot(glm::normalize(fwd), glm::normalize(to));
  // Rounding can push the dot product just past 1, where acos gives NaN.
  return glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
}

// Turns by nudging the stick toward the point, so the rabbit may also creep a little while it
// turns.
Result PlayerBot::face(Vec3 point, float tolerance_deg, int frame_budget) {
  for (int used = 0; used < frame_budget; used += 2) {
    if (angle_to(point) <= tolerance_deg) {
      stand_still();
      return Result::success();
    }
    steer_along(point - position("Rabbit"), 0.12f);
    if (!step(2)) return handed_over_result("turning");
  }
  stand_still();
  return Result::failure("the rabbit at ", describe(position("Rabbit")), " could not turn to ", describe(point), " (still ",
                         angle_to(point), " degrees off)");
}

bool PlayerBot::bite() {
  press(k_controls + "AttackButton");
  const bool stepped = step(1);
  // Sent even when the step failed; by then frame() has released the button and this request is
  // simply refused.
  release(k_controls + "AttackButton");
  return stepped;
}

// Each pass does the first thing still needed: wait for a hidden enemy, close in, turn, then bite.
// Victory is decided by `beaten` alone; an enemy out of sight is waited for.
Result PlayerBot::fight(const std::string& enemy, const std::function<bool()>& beaten, int frame_budget, float bite_range) {
  const std::string what = "fighting " + enemy;
  for (int used = 0; used < frame_budget;) {
    if (m_handed_over) return handed_over_result(what);
    if (beaten()) {
      stand_still();
      return Result::success();
    }
    if (shown(k_screens[fail])) return Result::failure(what, ": the fail screen opened (rabbit's health ", health(), ")");
    if (!shown(enemy)) {
      if (!step(4)) return handed_over_result(what);
      used += 4;
      continue;
    }
    Vec3 foe = position(enemy);
    if (flat_distance(position("Rabbit"), foe) > bite_range) {
      // Stops at 0.8 of the range so that a small move by the enemy does not force a new approach:
      // for a range of 2 it walks to 1.6. A walk that merely ran out of time is tried again, and
      // each approach is charged 120 frames however short it was.
      auto near = walk_to([this, enemy] { return position(enemy); }, bite_range * 0.8f, 120, "close in on " + enemy);
      used += 120;
      if (!near && (m_handed_over || shown(k_screens[fail]))) return near;
      continue;
    }
    if (angle_to(foe) > 12.0f) {
      steer_along(foe - position("Rabbit"), 0.12f);
      if (!step(2)) return handed_over_result(what);
      used += 2;
      stand_still();
      continue;
    }
    // One frame of biting and seven of recovery make the 8 charged below.
    if (!bite() || !step(7)) return handed_over_result(what);
    used += 8;
  }
  stand_still();
  return Result::failure(what, ": not beaten after ", frame_budget, " frames; rabbit at ", describe(position("Rabbit")),
                         " with health ", health(), ", enemy at ", describe(position(enemy)));
}

Result PlayerBot::pick_and_eat(const std::string& food, int frame_budget) {
  auto picked = pick(food, frame_budget / 2);
  if (!picked) return picked;
  return eat_carried(frame_budget / 2);
}

// Walks near the food, creeps until the pick control appears, taps it and waits for the item to be
// carried. The creeping has its own limit of 240 frames on top of the budget.
Result PlayerBot::pick(const std::string& food, int frame_budget) {
  const std::string pick_btn = k_controls + "PickButton";
  const std::string what = "pick " + food;
  if (carrying()) return Result::failure(what, ": the rabbit already carries something");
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
    if (!step(2)) return handed_over_result(what);
  }
  stand_still();
  // Lets the stop take effect, then makes sure the control is still there before tapping it.
  if (!step(2)) return handed_over_result(what);
  if (!shown(pick_btn))
    return Result::failure(what, ": the pick control never showed; rabbit at ", describe(position("Rabbit")), ", food at ",
                           describe(position(food)));
  click(pick_btn);
  for (int used = 0; !carrying() && used < 12; used += 2)
    if (!step(2)) return handed_over_result(what);
  if (!carrying()) return Result::failure(what, ": tapped pick but nothing was carried");
  return Result::success();
}

// Holds the eat button down until nothing is carried. This is looked at every 10 frames, so the
// button can stay down a little longer than needed.
Result PlayerBot::eat_carried(int frame_budget) {
  const std::string eat = k_controls + "EatButton";
  for (int used = 0; !shown(eat) && used < 30; used += 2)
    if (!step(2)) return handed_over_result("eat");
  if (!press(eat)) return m_handed_over ? handed_over_result("eat") : Result::failure("eat: the eat control is not shown");
  int used = 0;
  while (carrying() && used < frame_budget) {
    if (!step(10)) return handed_over_result("eat");
    used += 10;
  }
  release(eat);  // refused when finishing hid it under the finger
  if (!step(1)) return handed_over_result("eat");
  if (carrying()) return Result::failure("eat: the carried item was not finished after ", frame_budget, " frames");
  return Result::success();
}

// Tapping is not enough to succeed: the item must be gone from the mouth within 120 frames.
Result PlayerBot::drop() {
  const std::string drop_btn = k_controls + "DropButton";
  if (!click(drop_btn)) return m_handed_over ? handed_over_result("drop") : Result::failure("drop: the drop control is not shown");
  for (int used = 0; used < 120; used += 4) {
    if (!step(4)) return handed_over_result("drop");
    if (!carrying()) return Result::success();
  }
  return Result::failure("drop: the item stayed in the rabbit's mouth");
}

// Tests every four frames, before the first step too, so a condition that already holds costs
// nothing; a budget of 180 gives 46 tests. `done` is tested before the fail screen and wins when
// both are true.
Result PlayerBot::wait_for(const std::function<bool()>& done, int frame_budget, const std::string& what) {
  for (int used = 0; used <= frame_budget; used += 4) {
    if (m_handed_over) return handed_over_result(what);
    if (done()) return Result::success();
    if (shown(k_screens[fail])) return Result::failure(what, ": the fail screen opened");
    if (!step(4)) return handed_over_result(what);
  }
  return Result::failure(what, ": not within ", frame_budget, " frames (screen ", screen(), ")");
}

void PlayerBot::set_may_run(bool on) {
  m_may_run = on;
  // Also stops a run in progress; clearing the flag alone would leave the button held.
  if (!on) set_run(false);
}

// Brings a follower to a spot by walking there and, while it lags behind, walking on past the spot
// to draw it closer. Running is off throughout and allowed again afterwards, whatever it was
// before.
Result PlayerBot::lead(const std::string& follower, const std::function<Vec3()>& spot, float within, int frame_budget,
                       const std::string& what) {
  set_may_run(false);
  auto reached = [&] { return flat_distance(position(follower), spot()) <= within; };
  int used = 0;
  auto there = walk_to(spot, 1.0f, frame_budget / 2, what);
  used += frame_budget / 2;
  // Phases are charged in full even if they end early: with a budget of 3600 the first walk takes
  // 1800 and each round 780, which leaves room for three rounds.
  for (int attempt = 0; there && !reached() && attempt < 6 && used < frame_budget; ++attempt) {
    // Give the follower a moment to catch up, then step beyond the spot.
    if (wait_for(reached, 3 * 60, what)) break;
    if (m_handed_over) break;
    used += 3 * 60;
    Vec3 s = spot(), f = position(follower);
    Vec3 away = s - f;
    away.y = 0.0f;
    // Points from the follower through the spot, so trailing the rabbit takes it across: with the
    // follower at x 3 and the spot at x 5, the first round goes to x 6.5. Each round goes 0.5
    // further, up to 4 beyond the spot.
    away = glm::length(away) > 1e-3f ? glm::normalize(away) : hv::k_forward;
    float beyond = 1.5f + 0.5f * static_cast<float>(attempt);
    there = walk_to(s + away * beyond, 0.6f, 10 * 60, what);
    used += 10 * 60;
  }
  // Must come before the returns below, or running would stay off after a failure.
  set_may_run(true);
  if (m_handed_over) return handed_over_result(what);
  if (!there) return there;
  if (reached() || wait_for(reached, 5 * 60, what)) return Result::success();
  if (m_handed_over) return handed_over_result(what);
  return Result::failure(what, ": ", follower, " stayed at ", describe(position(follower)), ", ",
                         flat_distance(position(follower), spot()), " from ", describe(spot()), "; the rabbit is at ",
                         describe(position("Rabbit")));
}

// Looked up once and kept until forget_scene(), because steer_along() needs it on each call.
const std::string& PlayerBot::camera() {
  if (m_camera.empty()) {
    auto cams = find("tag", "MainCamera");
    m_camera = cams.empty() ? std::string("Main Camera") : cams.front();
  }
  return m_camera;
}

Vec3 PlayerBot::vec(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

void PlayerBot::set_run(bool on) {
  if (on == m_running) return;
  const std::string run = k_controls + "RunButton";
  // A refused press leaves m_running false, so a later call can try again; after a release it is
  // false whatever the answer.
  m_running = on ? press(run) : (release(run), false);
}

}  // namespace autoplay
