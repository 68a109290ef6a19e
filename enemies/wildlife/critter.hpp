#pragma once
// A small critter that roams on its own: it crawls forward swaying left and right, now and then
// stops with one of two idle clips, and after killTime seconds plays "die" and is removed 4 seconds
// later. Its choices are rolls of the world's random source at random intervals. Its object carries
// a clip player with "move", "idle", "idle2" and "die".

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class EnAn_critterBehavior final : public hv::Behaviour {
public:
  /// States: 1 moving, 2 idle, 3 dying, 4 second idle.
  static constexpr int k_moving = 1, k_idle = 2, k_dying = 3, k_idle2 = 4;
  /// Seconds from entering the dying state to the object's removal.
  static constexpr float k_removal_delay = 4.0f;

  float moveSpeed = 0.65f;    ///< Crawling speed, units per second.
  float moveAnimSpeed = 1.0f; ///< Playback speed of "move".
  float rotSpeed = 1.0f;      ///< Scale of the sway.
  float rotTreshold = 80.0f;  ///< Limit of the sway rate in both directions, degrees per second. [Limits: >= 0; a scene giving less is logged]
  float killTime = 30.0f;     ///< Lifetime, seconds.

  void start() override;
  void update() override;

  /// The state a behaviour step's roll (0..99) leads to from `state`; the dying state never changes.
  static int state_after_roll(int state, int roll);

  int current_state() const { return state; }
  /// Seconds between behaviour steps.
  float behaviour_change_time() const { return behavChangeTime; }
  /// Signed sway rate before rotSpeed, degrees per second.
  float sway_rate() const { return lendulet; }
  bool swaying_right() const { return right; }
  /// Seconds since the last behaviour step.
  float time_since_step() const { return timeCounter; }
  /// The roll of the last behaviour step (-1 before the first, and for steps with no roll).
  int last_roll() const { return m_last_roll; }

  static void describe(hv::Describer<EnAn_critterBehavior>& d);

private:
  void behaviour_step();
  void crawl(float dt);
  void play_state_clip();

  int state = k_moving;
  bool stateChangeDone = false;
  float timeCounter = 0.0f;
  float behavChangeTime = 1.0f;
  bool right = true;
  float timeOfChange = 0.0f;
  float rotTimeCounter = 0.0f;
  float lendulet = 0.0f;
  float killTimeCounter = 0.0f;
  int m_last_roll = -1;
  bool m_warned = false;
};
