#include "enemies/wildlife/critter.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/anim/animation.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace {
// Random integers "from lo to hi", both ends included.
int roll_between(hv::World& world, int lo, int hi) { return world.random().range(lo, hi + 1); }
}  // namespace

int EnAn_critterBehavior::state_after_roll(int from, int roll) {
  switch (from) {
    case k_moving:
      // 10 falls between the two bands and keeps the critter moving.
      if (roll < 10) return k_idle;
      if (roll > 10 && roll < 20) return k_idle2;
      return k_moving;
    case k_idle:
      if (roll < 50) return k_moving;
      return roll > 75 ? k_idle2 : k_idle;
    case k_idle2:
      if (roll < 50) return k_moving;
      return roll > 75 ? k_idle : k_idle2;
    default:
      return from;
  }
}

void EnAn_critterBehavior::start() {
  behavChangeTime = static_cast<float>(roll_between(world(), 1, 3));
  timeOfChange = static_cast<float>(roll_between(world(), 0, 2));
}

void EnAn_critterBehavior::update() {
  const float dt = world().time().delta_time();
  timeCounter += dt;
  killTimeCounter += dt;
  if (timeCounter > behavChangeTime) behaviour_step();

  if (killTimeCounter > killTime) {
    if (state != k_dying) {
      world().destroy(game_object(), k_removal_delay);
      state = k_dying;
    }
  } else if (state == k_moving) {
    crawl(dt);
  }
  play_state_clip();
}

void EnAn_critterBehavior::behaviour_step() {
  timeCounter = 0.0f;
  if (state == k_dying) {
    m_last_roll = -1;
    return;
  }
  stateChangeDone = true;
  const int roll = roll_between(world(), 0, 99);
  m_last_roll = roll;
  const int from = state;
  state = state_after_roll(from, roll);
  // Only a moving step sets the pace of the next one; idle states keep the last moving step's.
  if (from == k_moving) behavChangeTime = roll >= 60 ? 0.5f : static_cast<float>(roll_between(world(), 1, 3));
  stateChangeDone = false;
}

void EnAn_critterBehavior::crawl(float dt) {
  rotTimeCounter += dt;
  if (rotTimeCounter > timeOfChange) {
    right = !right;
    timeOfChange = static_cast<float>(roll_between(world(), 0, 2));
    rotTimeCounter = 0.0f;
  }
  lendulet += (right ? -10.0f : 10.0f) * rotSpeed * dt;
  // Reaching a limit turns the sway back.
  if (lendulet > rotTreshold) {
    lendulet = rotTreshold;
    right = true;
  }
  if (lendulet < -rotTreshold) {
    lendulet = -rotTreshold;
    right = false;
  }
  hv::Transform& t = transform();
  t.rotate(hv::k_up, lendulet * dt * rotSpeed, hv::Space::self);
  t.set_position(t.position() + t.forward() * (moveSpeed * dt));

  if (hv::Animation* clips = game_object().get_component<hv::Animation>(); clips != nullptr && !clips->is_playing("move")) {
    clips->cross_fade("move", 0.3f);
    clips->set_speed("move", moveAnimSpeed);
  }
}

void EnAn_critterBehavior::play_state_clip() {
  hv::Animation* clips = game_object().get_component<hv::Animation>();
  if (clips == nullptr) {
    if (!m_warned) {
      m_warned = true;
      hv::log(hv::LogLevel::warning, "critter: no Animation clip player; it crawls without clips", game_object().name());
    }
    return;
  }
  if (state == k_idle && !clips->is_playing("idle")) clips->cross_fade("idle", 0.3f);
  if (state == k_dying && !clips->is_playing("die")) clips->cross_fade("die");
  if (state == k_idle2 && !clips->is_playing("idle2")) clips->cross_fade("idle2", 0.5f);
}

// Negative tunables are scene mistakes the critter copes with, so the scene loads and each is
// logged: the steps run as written with them (a negative threshold makes the two sway limits
// cross, so the critter turns one way at that rate; a negative lifetime ends it in its first frame).
void EnAn_critterBehavior::describe(hv::Describer<EnAn_critterBehavior>& d) {
  d.field("moveSpeed", &EnAn_critterBehavior::moveSpeed);
  d.field("moveAnimSpeed", &EnAn_critterBehavior::moveAnimSpeed);
  d.field("rotSpeed", &EnAn_critterBehavior::rotSpeed);
  d.field("rotTreshold", &EnAn_critterBehavior::rotTreshold);
  d.field("killTime", &EnAn_critterBehavior::killTime);
  d.warn([](const EnAn_critterBehavior& c, std::vector<std::string>& warnings) {
    auto negative = [&](const char* name, float value, const char* effect) {
      if (!(value < 0.0f)) return;
      char text[160];
      std::snprintf(text, sizeof text, "%s is negative (%g): %s", name, static_cast<double>(value), effect);
      warnings.emplace_back(text);
    };
    negative("moveSpeed", c.moveSpeed, "the critter crawls backwards");
    negative("moveAnimSpeed", c.moveAnimSpeed, "\"move\" plays backwards");
    negative("rotSpeed", c.rotSpeed, "the sway sticks at a limit and the critter circles");
    negative("rotTreshold", c.rotTreshold, "the sway limits cross and the critter turns one way");
    negative("killTime", c.killTime, "the critter dies in its first frame");
  });
}
