// The animation controller at run time: conditions, triggers, exit times, cross-fades, damping,
// normalised time and root motion.

#include <cmath>
#include <functional>

#include "anim_fixture.hpp"
#include "engine/core/game_object.hpp"

namespace anim_test {
namespace {

using AnimatorConditions = AnimTest;

// Runs small controllers, written inline as JSON, through a world step by step and checks what the
// animator reports. Setters only store parameters; transitions are judged when the world steps, so
// tests set, step and then read. Within a step, transitions are judged before time advances:
// any-state transitions come first, then those of the current state, and a transition that fires
// uses up its trigger. The state reached then plays for that same step, and its root motion goes
// to the transform or to a behaviour's hook. Parameter damping is the exception, as it advances
// inside set_float by the time passed in.
TEST_F(AnimatorConditions, FireExactlyWhenTheirComparisonHolds) {
  struct Case {
    const char* name;
    const char* parameter;
    const char* condition;
    std::function<void(hv::Animator&)> set;
    bool fires;
  };
  const Case cases[] = {
      {"bool true", R"({"name": "P", "type": "bool"})", R"({"parameter": "P", "mode": "true"})",
       [](hv::Animator& a) { a.set_bool("P", true); }, true},
      {"bool true, unset", R"({"name": "P", "type": "bool"})", R"({"parameter": "P", "mode": "true"})",
       [](hv::Animator&) {}, false},
      {"bool false", R"({"name": "P", "type": "bool", "default": true})", R"({"parameter": "P", "mode": "false"})",
       [](hv::Animator& a) { a.set_bool("P", false); }, true},
      {"float greater", R"({"name": "P", "type": "float"})", R"({"parameter": "P", "mode": "greater", "threshold": 0.5})",
       [](hv::Animator& a) { a.set_float("P", 0.6f); }, true},
      {"float greater is strict", R"({"name": "P", "type": "float"})",
       R"({"parameter": "P", "mode": "greater", "threshold": 0.5})", [](hv::Animator& a) { a.set_float("P", 0.5f); },
       false},
      {"float less", R"({"name": "P", "type": "float", "default": 1})",
       R"({"parameter": "P", "mode": "less", "threshold": 0.5})", [](hv::Animator& a) { a.set_float("P", 0.4f); }, true},
      {"int equals", R"({"name": "P", "type": "int"})", R"({"parameter": "P", "mode": "equals", "threshold": 3})",
       [](hv::Animator& a) { a.set_int("P", 3); }, true},
      {"int equals, other value", R"({"name": "P", "type": "int"})",
       R"({"parameter": "P", "mode": "equals", "threshold": 3})", [](hv::Animator& a) { a.set_int("P", 2); }, false},
      {"int not equals", R"({"name": "P", "type": "int", "default": 3})",
       R"({"parameter": "P", "mode": "not_equals", "threshold": 3})", [](hv::Animator& a) { a.set_int("P", 4); }, true},
      {"int greater", R"({"name": "P", "type": "int"})", R"({"parameter": "P", "mode": "greater", "threshold": 2})",
       [](hv::Animator& a) { a.set_int("P", 3); }, true},
      {"trigger", R"({"name": "P", "type": "trigger"})", R"({"parameter": "P", "mode": "trigger"})",
       [](hv::Animator& a) { a.set_trigger("P"); }, true},
  };
  for (const Case& c : cases) {
    hv::Animator& a = animator(two_states(c.parameter, std::string(R"({"to": "B", "conditions": [)") + c.condition + "]}"));
    world.step(k_dt);
    EXPECT_EQ(a.current_state_name(0), "A") << c.name << ": nothing fires before the change";
    c.set(a);
    world.step(k_dt);
    EXPECT_EQ(a.current_state_name(0), c.fires ? "B" : "A") << c.name;
  }
}

TEST_F(AnimatorConditions, AllConditionsOfATransitionMustHold) {
  hv::Animator& a = animator(two_states(R"({"name": "X", "type": "bool"}, {"name": "Y", "type": "float"})",
                                        R"({"to": "B", "conditions": [{"parameter": "X", "mode": "true"},
                                           {"parameter": "Y", "mode": "greater", "threshold": 1}]})"));
  // Y is still at 0, so one condition holds and the other doesn't, and the rabbit must stay in A.
  // X isn't set again later: a bool keeps its value between steps.
  a.set_bool("X", true);
  world.step(k_dt);
  EXPECT_TRUE(a.is_in_state(0, "A"));
  a.set_float("Y", 2.0f);
  world.step(k_dt);
  EXPECT_TRUE(a.is_in_state(0, "B"));
}

using AnimatorTriggers = AnimTest;

TEST_F(AnimatorTriggers, OnlyTheFirstTransitionWantingATriggerFires) {
  hv::Animator& a = animator(R"({"format": 1, "parameters": [{"name": "Go", "type": "trigger"}],
    "layers": [{"states": [
      {"name": "A", "transitions": [{"to": "B", "conditions": [{"parameter": "Go", "mode": "trigger"}]}]},
      {"name": "B", "transitions": [{"to": "C", "conditions": [{"parameter": "Go", "mode": "trigger"}]}]},
      {"name": "C"}]}]})");
  a.set_trigger("Go");
  // Three steps, not one: if the trigger outlived the first transition, the second step would
  // carry the rabbit on from B to C.
  world.step_frames(3);
  EXPECT_EQ(a.current_state_name(0), "B");
  EXPECT_FALSE(a.get_trigger("Go"));
  // A new trigger is needed for the second hop, and the step after it takes B to C.
  a.set_trigger("Go");
  world.step(k_dt);
  EXPECT_EQ(a.current_state_name(0), "C");
}

TEST_F(AnimatorTriggers, ATriggerConsumedByOneLayerIsGoneForTheNext) {
  hv::Animator& a = animator(R"({"format": 1, "parameters": [{"name": "Hit", "type": "trigger"}],
    "layers": [
      {"name": "Body", "states": [{"name": "Idle", "transitions": [{"to": "Flinch",
        "conditions": [{"parameter": "Hit", "mode": "trigger"}]}]}, {"name": "Flinch"}]},
      {"name": "Face", "states": [{"name": "Calm", "transitions": [{"to": "Wince",
        "conditions": [{"parameter": "Hit", "mode": "trigger"}]}]}, {"name": "Wince"}]}]})");
  a.set_trigger("Hit");
  // Both layers want the trigger in this one step. Layer 0 is handled first and consumes it, so
  // layer 1 finds it unset and stays in Calm.
  world.step(k_dt);
  EXPECT_EQ(a.current_state_name(0), "Flinch");
  EXPECT_EQ(a.current_state_name(1), "Calm");
}

TEST_F(AnimatorTriggers, StaysSetUntilATransitionConsumesIt) {
  hv::Animator& a = animator(two_states(R"({"name": "Jump", "type": "trigger"}, {"name": "OnGround", "type": "bool"})",
                                        R"({"to": "B", "conditions": [{"parameter": "Jump", "mode": "trigger"},
                                           {"parameter": "OnGround", "mode": "true"}]})"));
  a.set_trigger("Jump");
  // For 32 steps the trigger is set but OnGround is false. A transition that fails on another
  // condition must not use up the trigger, or the jump asked for here would be lost.
  run(2.0f);
  EXPECT_TRUE(a.is_in_state(0, "A"));
  EXPECT_TRUE(a.get_trigger("Jump"));
  a.set_bool("OnGround", true);
  world.step(k_dt);
  EXPECT_TRUE(a.is_in_state(0, "B"));
  // Consumed by the step in which both conditions held at last.
  EXPECT_FALSE(a.get_trigger("Jump"));
}

TEST_F(AnimatorTriggers, ResetTriggerWithdrawsIt) {
  hv::Animator& a = animator(two_states(R"({"name": "Go", "type": "trigger"})",
                                        R"({"to": "B", "conditions": [{"parameter": "Go", "mode": "trigger"}]})"));
  a.set_trigger("Go");
  a.reset_trigger("Go");
  // Setting and resetting between two steps leaves no trace, because no transition is judged in
  // between.
  world.step(k_dt);
  EXPECT_TRUE(a.is_in_state(0, "A"));
}

TEST_F(AnimTest, AnyStateTransitionsGoFirstAndNotBackIntoTheCurrentState) {
  hv::Animator& a = animator(R"({"format": 1, "parameters": [{"name": "Dead", "type": "bool"}],
    "layers": [{"states": [
      {"name": "Walk", "transitions": [{"to": "Idle", "conditions": [{"parameter": "Dead", "mode": "true"}]}]},
      {"name": "Idle"}, {"name": "Die", "loop": true}],
     "any_state_transitions": [{"to": "Die", "conditions": [{"parameter": "Dead", "mode": "true"}]}]}]})");
  // Dead satisfies both Walk's own transition to Idle and the any-state transition to Die, so the
  // state reached tells which was judged first.
  a.set_bool("Dead", true);
  world.step(k_dt);
  EXPECT_EQ(a.current_state_name(0), "Die");
  // Dead stays true for these 16 steps, so the any-state condition holds in each of them while Die
  // is current.
  run(1.0f);
  EXPECT_EQ(a.current_state_name(0), "Die");
  // One step entering Die and 16 more make 17 * 0.0625 = 1.0625 on a clip of 1 s. Restarting on
  // every step would leave it at 0.0625.
  EXPECT_FLOAT_EQ(a.normalized_time(0), 1.0f + k_dt) << "a restart into itself would have reset the time";
}

using AnimatorExitTime = AnimTest;

TEST_F(AnimatorExitTime, ALoopingStateLeavesAtTheExitPointOfTheCycleAfterTheConditionHolds) {
  hv::Animator& a = animator(two_states(R"({"name": "Go", "type": "bool"})",
                                        R"({"to": "B", "has_exit_time": true, "exit_time": 0.75,
                                           "conditions": [{"parameter": "Go", "mode": "true"}]})"));
  run(0.875f);  // past this cycle's exit point
  a.set_bool("Go", true);
  float last_in_a = 0.0f;
  // A takes 14 steps to get from 0.875 to 1.75, and the limit of 64 keeps a transition that never
  // fires from looping forever.
  for (int frame = 0; frame < 64 && a.is_in_state(0, "A"); ++frame) {
    // Read before the step, since after the one that leaves A the same call would report the time
    // of B.
    last_in_a = a.normalized_time(0);
    world.step(k_dt);
  }
  EXPECT_TRUE(a.is_in_state(0, "B"));
  // The exit point of the first cycle, 0.75, was already past when Go was set, so the next one
  // counts: 1 + 0.75 = 1.75. A must leave in the first step that begins at or after that time.
  EXPECT_GE(last_in_a, 1.75f);
  EXPECT_LT(last_in_a, 1.75f + k_dt);
}

TEST_F(AnimatorExitTime, AClampedStateWithOnlyAnExitTimeLeavesWhenItEnds) {
  hv::Animator& a = animator(two_states("", R"({"to": "B", "has_exit_time": true, "exit_time": 1})",
                                        R"("length": 0.5, "loop": false)"));
  // Eight steps bring the 0.5 s clip exactly to its end. The exit time is judged at the start of a
  // step, before time advances, so the transition fires one step later.
  run(0.5f);
  EXPECT_TRUE(a.is_in_state(0, "A"));
  EXPECT_FLOAT_EQ(a.normalized_time(0), 1.0f);
  world.step(k_dt);
  EXPECT_TRUE(a.is_in_state(0, "B"));
}

TEST_F(AnimTest, ACrossFadeKeepsTheSourceStateCurrentUntilItEnds) {
  hv::Animator& a = animator(two_states(R"({"name": "Go", "type": "bool"})",
                                        R"({"to": "B", "duration": 0.25,
                                           "conditions": [{"parameter": "Go", "mode": "true"}]})"));
  a.set_bool("Go", true);
  // The step that starts the fade already counts towards it, leaving 0.1875 s, or three steps, of
  // the 0.25 s.
  world.step(k_dt);
  EXPECT_TRUE(a.is_in_transition(0));
  EXPECT_EQ(a.current_state_name(0), "A");
  EXPECT_EQ(a.next_state_name(0), "B");
  run(0.1875f);
  EXPECT_FALSE(a.is_in_transition(0));
  EXPECT_EQ(a.current_state_name(0), "B");
  // B has advanced in all four steps of the fade: 4 * 0.0625 s on a clip of 1 s.
  EXPECT_FLOAT_EQ(a.normalized_time(0), 0.25f) << "the destination played from 0 during the fade";
}

using AnimatorDamping = AnimTest;

TEST_F(AnimatorDamping, ConvergesWithoutOvershootingAndDampZeroIsExact) {
  hv::Animator& a = animator(two_states(R"({"name": "Forward", "type": "float"})",
                                        R"({"to": "B", "has_exit_time": true, "exit_time": 100})"));
  // The second target lies on the other side of the start, so the value has to turn round after
  // settling near 1. Here any speed kept from the first approach would show as a move the wrong
  // way.
  for (float target : {1.0f, -0.5f}) {
    float start = a.get_float("Forward");
    float previous = start;
    for (int step = 0; step < 100; ++step) {
      // The world isn't stepped in this test. Each call moves the value by 0.02 s with a damp time
      // of 0.1 s, so 100 calls cover 20 damp times.
      a.set_float("Forward", target, 0.1f, 0.02f);
      float now = a.get_float("Forward");
      // The product is positive when the change has the same sign as the way to the target. Going
      // from about 1 to -0.5 the way is negative, so a falling value passes and a rising one
      // fails.
      EXPECT_GE((now - previous) * (target - start), 0.0f) << "moves only towards the target";
      EXPECT_LE(std::fabs(now - start), std::fabs(target - start)) << "never beyond the target";
      previous = now;
    }
    EXPECT_NEAR(a.get_float("Forward"), target, 1e-3f);
  }
  // With a time step of 0 the target must have no effect, however far away it is.
  a.set_float("Forward", 0.25f, 0.1f, 0.0f);
  EXPECT_NEAR(a.get_float("Forward"), -0.5f, 1e-3f) << "no time, no change";
  // With a damp time of 0 the value jumps straight to the target, hence the exact comparison.
  a.set_float("Forward", 0.25f, 0.0f, 0.02f);
  EXPECT_EQ(a.get_float("Forward"), 0.25f);
}

TEST_F(AnimatorDamping, HalfwayAfterRoughlyTheDampTime) {
  // Critically damped with smooth time T: about 0.6 of the way after T, nearly there after 3 T.
  hv::Animator& a = animator(two_states(R"({"name": "Turn", "type": "float"})",
                                        R"({"to": "B", "has_exit_time": true, "exit_time": 100})"));
  // Five calls of 0.02 s make up one damp time of 0.1 s; the ten further down bring the total to
  // three. The bounds are wide so that the test pins the shape of the curve and not one formula's
  // digits.
  for (int step = 0; step < 5; ++step) a.set_float("Turn", 1.0f, 0.1f, 0.02f);
  EXPECT_GT(a.get_float("Turn"), 0.4f);
  EXPECT_LT(a.get_float("Turn"), 0.8f);
  for (int step = 0; step < 10; ++step) a.set_float("Turn", 1.0f, 0.1f, 0.02f);
  EXPECT_GT(a.get_float("Turn"), 0.95f);
}

TEST_F(AnimTest, NormalizedTimeIsStateTimeOverClipLength) {
  struct Case {
    const char* name;
    const char* state;
    float animator_speed;
    float seconds;
    float expected;
  };
  // Each clip is 2 s long, so the result is seconds times speed, divided by 2. The speed parameter
  // S defaults to 3, which gives 1 * 3 / 2 = 1.5. A looping state keeps counting past 1, while the
  // clamped one stops there although 3 s would give 1.5.
  const Case cases[] = {
      {"2 s clip after 1 s", R"("length": 2, "loop": true)", 1.0f, 1.0f, 0.5f},
      {"looping grows past 1", R"("length": 2, "loop": true)", 1.0f, 3.0f, 1.5f},
      {"clamped stops at 1", R"("length": 2)", 1.0f, 3.0f, 1.0f},
      {"state speed", R"("length": 2, "loop": true, "speed": 2)", 1.0f, 1.0f, 1.0f},
      {"playback speed", R"("length": 2, "loop": true)", 0.5f, 1.0f, 0.25f},
      {"speed parameter", R"("length": 2, "loop": true, "speed_parameter": "S")", 1.0f, 1.0f, 1.5f},
  };
  for (const Case& c : cases) {
    // The transition asks for S below 0, which never holds with S at 3, so A stays current for the
    // whole run.
    hv::Animator& a = animator(two_states(R"({"name": "S", "type": "float", "default": 3})",
                                          R"({"to": "B", "conditions": [{"parameter": "S", "mode": "less", "threshold": 0}]})",
                                          c.state));
    a.speed = c.animator_speed;
    run(c.seconds);
    EXPECT_FLOAT_EQ(a.normalized_time(0), c.expected) << c.name;
    // The length is that of the clip itself and isn't changed by any of the speeds.
    EXPECT_FLOAT_EQ(a.current_state_length(0), 2.0f) << c.name;
  }
}

// ---------------------------------------------------------------- root motion

constexpr const char* k_walker = R"({"format": 1,
  "parameters": [{"name": "Forward", "type": "float"}, {"name": "Turn", "type": "float"}],
  "layers": [{"states": [{"name": "Walk", "loop": true,
    "root_motion": {"forward_speed": 2, "scale_parameter": "Forward", "turn_speed_degrees": 90, "turn_parameter": "Turn"}}]}]})";

// Takes over root motion by overriding the hook, and only records it. As it doesn't move the
// object itself, a transform that stays put shows that the engine has left the motion to the hook.
class MoveTaker : public hv::Behaviour {
public:
  void on_animator_move() override {
    ++calls;
    // The step's motion is already worked out when the hook runs, so it can be read from the
    // animator here.
    seen = game_object().get_component<hv::Animator>()->delta_position();
  }
  int calls = 0;
  hv::Vec3 seen{0.0f};
};

using AnimatorRootMotion = AnimTest;

TEST_F(AnimatorRootMotion, WithoutAHookTheTransformMovesAlongItsForwardAxisAndTurns) {
  hv::Animator& a = animator(k_walker);
  // A quarter turn about the up axis makes forward point along +x, so motion wrongly applied in
  // world space would show up in z.
  a.transform().set_rotation(hv::angle_axis(90.0f, hv::k_up));  // facing +x
  a.set_float("Forward", 0.5f);
  world.step(k_dt);
  EXPECT_NEAR(a.transform().position().x, 2.0f * 0.5f * k_dt, 1e-6f);
  EXPECT_NEAR(a.transform().position().z, 0.0f, 1e-6f);
  // Velocity is the step's motion over its time: 0.0625 units in 0.0625 s.
  EXPECT_NEAR(a.velocity().x, 1.0f, 1e-5f);

  // With forward at 0 only the turn is left: 90 degrees per second for one second, added to the 90
  // set above, gives 180.
  a.set_float("Forward", 0.0f);
  a.set_float("Turn", 1.0f);
  run(1.0f);
  EXPECT_NEAR(hv::quat_angle(a.transform().rotation(), hv::angle_axis(180.0f, hv::k_up)), 0.0f, 0.01f);
}

TEST_F(AnimatorRootMotion, ABehaviourWithTheHookGetsTheDeltaAndTheTransformStays) {
  hv::Animator& a = animator(k_walker);
  auto& taker = a.game_object().add_component<MoveTaker>();
  a.set_float("Forward", 1.0f);
  world.step(k_dt);
  EXPECT_EQ(taker.calls, 1);
  EXPECT_FLOAT_EQ(taker.seen.z, 2.0f * k_dt);
  EXPECT_EQ(a.transform().position(), hv::k_zero3);

  // The component stays on the object but is disabled, so the next step must go to the transform
  // without calling it.
  taker.set_enabled(false);
  world.step(k_dt);
  EXPECT_EQ(taker.calls, 1);
  // One step's worth, 0.125, and not two: the motion handed to the hook in the first step isn't
  // made up for later.
  EXPECT_FLOAT_EQ(a.transform().position().z, 2.0f * k_dt) << "a disabled hook hands motion back to the engine";
}

TEST_F(AnimatorRootMotion, ApplyRootMotionOffLeavesTheTransformAndCallsNoHook) {
  hv::Animator& a = animator(k_walker);
  auto& taker = a.game_object().add_component<MoveTaker>();
  a.apply_root_motion = false;
  a.set_float("Forward", 1.0f);
  a.set_float("Turn", 1.0f);
  run(0.5f);
  EXPECT_EQ(taker.calls, 0);
  EXPECT_EQ(a.transform().position(), hv::k_zero3);
  EXPECT_EQ(a.transform().rotation(), hv::k_identity);
  // The value covers the last step alone, not the eight before it. It still points along z because
  // the turn wasn't applied to the transform either.
  EXPECT_FLOAT_EQ(a.delta_position().z, 2.0f * k_dt) << "the motion is still evaluated";
}

TEST_F(AnimatorRootMotion, ACrossFadeBlendsTheMotionOfBothStates) {
  hv::Animator& a = animator(R"({"format": 1, "parameters": [{"name": "Run", "type": "bool"}],
    "layers": [{"states": [
      {"name": "Walk", "loop": true, "root_motion": {"forward_speed": 1},
       "transitions": [{"to": "Run", "duration": 0.25, "conditions": [{"parameter": "Run", "mode": "true"}]}]},
      {"name": "Run", "loop": true, "root_motion": {"forward_speed": 5}}]}]})");
  a.set_bool("Run", true);
  world.step(k_dt);  // a quarter of the way
  // The speeds are blended by the fade's progress, 0.0625 / 0.25 = 0.25: 1 + 4 * 0.25 = 2 units
  // per second, so this step moves 0.125.
  EXPECT_FLOAT_EQ(a.delta_position().z, (1.0f + (5.0f - 1.0f) * 0.25f) * k_dt);
  // Four more steps take the fade past its end, and from then on Run alone drives the motion.
  run(0.25f);
  EXPECT_FLOAT_EQ(a.delta_position().z, 5.0f * k_dt);
}

// ---------------------------------------------------------------- misuse and lifecycle

TEST_F(AnimTest, UnknownOrMistypedParametersWarnOncePerNameAndChangeNothing) {
  hv::LogCapture log;
  hv::Animator& a = animator(two_states(R"({"name": "Forward", "type": "float"})",
                                        R"({"to": "B", "has_exit_time": true, "exit_time": 100})"));
  a.set_float("Speed", 1.0f);
  a.set_float("Speed", 2.0f);
  // Reading an unknown name gives 0, and the count below shows that it adds no warning of its own.
  EXPECT_EQ(a.get_float("Speed"), 0.0f);
  // The name exists but is a float, so setting it as a bool is refused and its value stays at 0.
  a.set_bool("Forward", true);
  EXPECT_EQ(a.get_float("Forward"), 0.0f);
  // The two calls for "Speed" share one warning; the wrong type for "Forward" gives the second.
  EXPECT_EQ(log.count(hv::LogLevel::warning), 2u);
  EXPECT_TRUE(log.contains("\"Speed\""));
  EXPECT_TRUE(log.contains("\"Forward\""));
}

TEST_F(AnimTest, WithoutAControllerEverythingReadsEmptyAndWarnsOnce) {
  hv::LogCapture log;
  auto& a = world.create_object("Empty").add_component<hv::Animator>();
  a.set_bool("Walk", true);
  world.step_frames(3);
  EXPECT_EQ(a.current_state_name(0), "");
  EXPECT_FALSE(a.get_bool("Walk"));
  // The setter, three steps and both reads all run without a controller, yet together they give a
  // single warning.
  EXPECT_EQ(log.count(hv::LogLevel::warning), 1u);
}

TEST_F(AnimTest, DisablingResetsParametersAndStatesUnlessAskedToKeepThem) {
  const std::string text = two_states(R"({"name": "Go", "type": "bool"})",
                                      R"({"to": "B", "conditions": [{"parameter": "Go", "mode": "true"}]})");
  hv::Animator& reset = animator(text, "Reset");
  hv::Animator& kept = animator(text, "Kept");
  kept.keep_state_on_disable = true;
  // Both start out alike and reach B in the step below, so any later difference comes from
  // keep_state_on_disable.
  for (hv::Animator* a : {&reset, &kept}) a->set_bool("Go", true);
  world.step(k_dt);
  // No step follows the switch off and on, so the checks see what enabling left behind, before any
  // transition is judged again.
  for (hv::Animator* a : {&reset, &kept}) {
    a->game_object().set_active(false);
    a->game_object().set_active(true);
  }
  EXPECT_EQ(reset.current_state_name(0), "A");
  // Go must be reset along with the state; if it stayed true, the next step would send the
  // animator straight back to B.
  EXPECT_FALSE(reset.get_bool("Go"));
  EXPECT_EQ(kept.current_state_name(0), "B");
  EXPECT_TRUE(kept.get_bool("Go"));
}

TEST_F(AnimTest, AnInactiveAnimatorDoesNotAdvance) {
  hv::Animator& a = animator(two_states("", R"({"to": "B", "has_exit_time": true, "exit_time": 100})",
                                        R"("length": 2, "loop": true)"));
  // Needed because disabling would otherwise reset the state, and the time read at the end would
  // say nothing about whether it had advanced.
  a.keep_state_on_disable = true;
  run(0.5f);
  a.set_enabled(false);
  run(0.5f);
  // Only the first half second counts: 0.5 s of a 2 s clip. Had the disabled animator gone on,
  // this would be 0.5.
  EXPECT_FLOAT_EQ(a.normalized_time(0), 0.25f);
}

}  // namespace
}  // namespace anim_test
