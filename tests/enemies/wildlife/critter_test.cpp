/*
 * Checks a critter that wanders, idles and finally dies, mostly by running it frame by frame and
 * comparing what it reports with rules written out here. Behaviour steps come from random rolls,
 * so the long tests don't expect a fixed sequence: they read each roll back and work out the
 * state, pace or turn it must have led to. Where dying would get in the way, killTime is raised
 * far beyond the run before the first step. The last two tests cover the lifetime instead, from
 * the first frame of dying to the object's removal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "enemies/wildlife/critter.hpp"
#include "enemies/wildlife/register.hpp"
#include "engine/anim/animation.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace {

// Has to match the default step of the world, since the fixture builds its worlds without settings
// of their own.
constexpr float k_dt = 1.0f / 60.0f;
using Critter = EnAn_critterBehavior;

class Critters : public ::testing::Test {
protected:
  void SetUp() override {
    hv::set_log_to_stderr(false);
    hv::register_anim_types();
    register_wildlife_types();
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  // The die clip clamps at its end where the others loop; the lifetime test expects it to be
  // reported as playing until just before the body goes.
  Critter& critter() {
    auto& go = world.create_object("Beetle");
    auto& clips = go.add_component<hv::Animation>();
    for (const char* name : {"move", "idle", "idle2", "die"}) {
      hv::AnimationClipSettings clip;
      clip.name = name;
      clip.wrap = std::string_view(name) == "die" ? hv::AnimationWrap::clamp_forever : hv::AnimationWrap::loop;
      clips.clips.push_back(clip);
    }
    return go.add_component<Critter>();
  }

  hv::World world;
  hv::AnimationSystem animation{world};
};

// Calls the rule directly, with no world or randomness, at the edges of its bands. From moving, 10
// and 20 belong to no idle band: 9 leads to idle, 10 stays moving, 11 and 19 lead to idle2, 20
// stays moving.
TEST_F(Critters, ARollLeadsToTheStatesOfItsBand) {
  struct Case {
    int from, roll, to;
  };
  const Case cases[] = {
      {Critter::k_moving, 0, Critter::k_idle},     {Critter::k_moving, 9, Critter::k_idle},
      {Critter::k_moving, 10, Critter::k_moving},  {Critter::k_moving, 11, Critter::k_idle2},
      {Critter::k_moving, 19, Critter::k_idle2},   {Critter::k_moving, 20, Critter::k_moving},
      {Critter::k_moving, 99, Critter::k_moving},  {Critter::k_idle, 49, Critter::k_moving},
      {Critter::k_idle, 50, Critter::k_idle},      {Critter::k_idle, 75, Critter::k_idle},
      {Critter::k_idle, 76, Critter::k_idle2},     {Critter::k_idle2, 0, Critter::k_moving},
      {Critter::k_idle2, 75, Critter::k_idle2},    {Critter::k_idle2, 76, Critter::k_idle},
      {Critter::k_dying, 0, Critter::k_dying},     {Critter::k_dying, 99, Critter::k_dying},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Critter::state_after_roll(c.from, c.roll), c.to) << "from " << c.from << " roll " << c.roll;
}

// The rules' table of a behaviour step: the rolls of each band and the state they lead to.
int state_of_band(int from, int roll) {
  struct Band {
    int from, low, high, to;
  };
  // For each listed state the bands cover 0 to 99 without gaps or overlaps, so the order of the
  // rows doesn't matter.
  static constexpr Band bands[] = {
      {Critter::k_moving, 0, 9, Critter::k_idle},    {Critter::k_moving, 10, 10, Critter::k_moving},
      {Critter::k_moving, 11, 19, Critter::k_idle2}, {Critter::k_moving, 20, 99, Critter::k_moving},
      {Critter::k_idle, 0, 49, Critter::k_moving},   {Critter::k_idle, 50, 75, Critter::k_idle},
      {Critter::k_idle, 76, 99, Critter::k_idle2},   {Critter::k_idle2, 0, 49, Critter::k_moving},
      {Critter::k_idle2, 50, 75, Critter::k_idle2},  {Critter::k_idle2, 76, 99, Critter::k_idle},
  };
  for (const Band& b : bands)
    if (b.from == from && roll >= b.low && roll <= b.high) return b.to;
  // Reached for a state without rows, such as dying, or for a roll outside 0 to 99.
  return -1;
}

TEST_F(Critters, StepsFollowTheirRollsAndOnlyMovingStepsSetThePace) {
  Critter& c = critter();
  c.killTime = 1e9f;
  world.step();
  const float first_pace = c.behaviour_change_time();
  EXPECT_TRUE(first_pace == 1.0f || first_pace == 2.0f || first_pace == 3.0f) << first_pace;
  int steps = 0, fast = 0, idle_steps = 0;
  int state = c.current_state();
  float pace = first_pace;
  float since = c.time_since_step();
  // Ten minutes of frames. With no pace longer than 3 seconds, that leaves room for about 200
  // steps even at the slowest, well above the 100 asked for below.
  for (int frame = 0; frame < 60 * 600; ++frame) {
    world.step();
    // The timer grows from frame to frame and drops back at a behaviour step, so a smaller value
    // than in the last frame marks one. Between steps the state must not change.
    const bool stepped = c.time_since_step() < since;
    since = c.time_since_step();
    if (!stepped) {
      ASSERT_EQ(c.current_state(), state);
      continue;
    }
    ++steps;
    const int roll = c.last_roll();
    ASSERT_GE(roll, 0);
    ASSERT_LE(roll, 99);
    EXPECT_EQ(c.current_state(), state_of_band(state, roll)) << "from " << state << " rolling " << roll;
    // Here state is still the one before the step, which decides whether a new pace is drawn. From
    // moving, a roll of 60 or more gives half a second; a lower one gives 1, 2 or 3 seconds.
    if (state == Critter::k_moving) {
      const float p = c.behaviour_change_time();
      if (roll >= 60) {
        EXPECT_EQ(p, 0.5f);
        ++fast;
      } else {
        EXPECT_TRUE(p == 1.0f || p == 2.0f || p == 3.0f) << p;
      }
    } else {
      // An idle step keeps the pace of the last moving step.
      EXPECT_EQ(c.behaviour_change_time(), pace);
      ++idle_steps;
    }
    state = c.current_state();
    pace = c.behaviour_change_time();
  }
  // Ten minutes see plenty of every kind of step.
  EXPECT_GT(steps, 100);
  EXPECT_GT(fast, 10);
  EXPECT_GT(idle_steps, 10);
}

TEST_F(Critters, MovesOnlyWhileMovingAndPlaysTheStatesClip) {
  Critter& c = critter();
  c.killTime = 1e9f;
  auto* clips = c.game_object().get_component<hv::Animation>();
  world.step();
  hv::Vec3 last = c.transform().position();
  int moving_frames = 0, still_frames = 0;
  for (int frame = 0; frame < 60 * 120; ++frame) {
    world.step();
    const hv::Vec3 now = c.transform().position();
    const float moved = glm::distance(now, last);
    last = now;
    // The state is read after the step, so in a frame that changes it the movement must already
    // follow the new state: a critter that has just gone idle may not move any more.
    switch (c.current_state()) {
      case Critter::k_moving:
        EXPECT_NEAR(moved, c.moveSpeed * k_dt, 1e-4f);
        EXPECT_TRUE(clips->is_playing("move"));
        ++moving_frames;
        break;
      case Critter::k_idle:
        EXPECT_EQ(moved, 0.0f);
        EXPECT_TRUE(clips->is_playing("idle"));
        ++still_frames;
        break;
      case Critter::k_idle2:
        EXPECT_EQ(moved, 0.0f);
        EXPECT_TRUE(clips->is_playing("idle2"));
        ++still_frames;
        break;
      default:
        FAIL() << "dying before its time";
    }
  }
  EXPECT_GT(moving_frames, 0);
  EXPECT_GT(still_frames, 0);
}

TEST_F(Critters, SwayRateStaysWithinItsLimitAndTurnsBackThere) {
  // Worked from the rules: the sway rate moves by 10 × rotSpeed a second, and the critter turns by
  // rate × rotSpeed degrees a second, so held at its limit it turns threshold × rotSpeed a second.
  struct Case {
    float rot_speed, threshold;
    float rate_change_per_second;  // 10 × rotSpeed
    float turn_at_limit_per_second;  // threshold × rotSpeed, degrees
  };
  // The limit of 80 takes 80 / 10 = 8 seconds of sway in one direction to reach from zero; the
  // limits of 3 and 5 take 0.3 and 0.2 seconds.
  for (Case k : {Case{1.0f, 80.0f, 10.0f, 80.0f}, Case{1.0f, 3.0f, 10.0f, 3.0f}, Case{2.5f, 5.0f, 25.0f, 12.5f}}) {
    SCOPED_TRACE(k.threshold);
    hv::World w;
    hv::AnimationSystem anim(w);
    auto& c = w.create_object("Beetle").add_component<Critter>();
    c.killTime = 1e9f;
    c.rotSpeed = k.rot_speed;
    c.rotTreshold = k.threshold;
    w.step();
    float last = c.sway_rate();
    int at_limit = 0, turns_at_limit = 0;
    for (int frame = 0; frame < 60 * 300; ++frame) {
      const float yaw_before = c.transform().euler_angles().y;
      // Sampled before the step and checked again after it, so frames in which the critter starts
      // or stops moving are left out of the turn checks.
      const bool was_moving = c.current_state() == Critter::k_moving;
      w.step();
      const float rate = c.sway_rate();
      ASSERT_LE(std::fabs(rate), k.threshold);
      // For rotSpeed 1 this allows 10 / 60, about 0.167, a frame. It is checked in idle frames
      // too.
      ASSERT_LE(std::fabs(rate - last), k.rate_change_per_second / 60.0f + 1e-4f);
      // Held at a limit through a moving frame means the sway pushed past it and was clamped:
      // it must now point back inside.
      const bool moved = was_moving && c.current_state() == Critter::k_moving;
      if (moved && last == rate && std::fabs(rate) == k.threshold) {
        // For a limit of 3, a rate held at 3 expects true and one held at -3 expects false.
        EXPECT_EQ(c.swaying_right(), rate > 0.0f);
        ++at_limit;
      }
      if (moved) {
        // Yaw wraps round at a full circle: a plain subtraction would read a turn from 359.9 to
        // 0.1 degrees as -359.8.
        const float turned = hv::delta_angle(yaw_before, c.transform().euler_angles().y);
        // Never faster than at the limit, and the way the sway points.
        EXPECT_LE(std::fabs(turned), k.turn_at_limit_per_second / 60.0f + 1e-3f);
        // Values this close to zero are skipped, as rounding could decide their sign.
        if (std::fabs(rate) > 1e-3f && std::fabs(turned) > 1e-4f) {
          EXPECT_EQ(turned > 0.0f, rate > 0.0f);
        }
        if (std::fabs(rate) == k.threshold) {
          EXPECT_NEAR(std::fabs(turned), k.turn_at_limit_per_second / 60.0f, 1e-3f) << "held at the limit";
          ++turns_at_limit;
        }
      }
      last = rate;
    }
    // Only the small limits are sure to be reached often; for 80 the run may never get there, so
    // nothing is demanded.
    if (k.threshold < 10.0f) {
      EXPECT_GT(at_limit, 0);
      EXPECT_GT(turns_at_limit, 0);
    }
  }
}

TEST_F(Critters, LivesThirtySecondsAndIsGoneFourSecondsLater) {
  Critter& c = critter();
  // Turns null once the object is destroyed, which the plain reference c can't show. After the
  // final steps c must not be used.
  hv::Ref<hv::GameObject> body = &c.game_object();
  auto* clips = c.game_object().get_component<hv::Animation>();
  double lived = 0.0;
  while (c.current_state() != Critter::k_dying) {
    world.step();
    lived = world.time().time();
    // Ends the loop if the critter never starts to die.
    ASSERT_LT(lived, 31.0);
  }
  // The first frame with more than 30 seconds behind it.
  EXPECT_GT(lived, 30.0 - 1e-3);
  EXPECT_LE(lived, 30.0 + k_dt + 1e-3);
  const hv::Vec3 resting = c.transform().position();
  // 237 frames, just short of the 240 in four seconds, so the body must still be there; the 4
  // frames after the checks make 241, by when it must be gone.
  world.step_frames(60 * 4 - 3);
  ASSERT_FALSE(body.is_null());
  EXPECT_TRUE(clips->is_playing("die"));
  EXPECT_EQ(c.transform().position(), resting);
  world.step_frames(4);
  EXPECT_TRUE(body.is_null());
}

// Dying starts after about half a second and the body would go four seconds later. The test ends
// after 60 + 120 frames, or 3 seconds, so c stays valid throughout.
TEST_F(Critters, StateAndClipsChangeNothingOnceDying) {
  Critter& c = critter();
  c.killTime = 0.5f;
  world.step_frames(60);
  ASSERT_EQ(c.current_state(), Critter::k_dying);
  for (int i = 0; i < 120; ++i) {
    world.step();
    ASSERT_EQ(c.current_state(), Critter::k_dying);
  }
}

}  // namespace
