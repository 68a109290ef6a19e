/*
 * Feeds keyboard, mouse, gamepad, touch and script input to an Input tied to a world, steps the
 * world by a fixed frame and reads axes, buttons, keys and touches. Input fed between two steps is
 * judged together at the next one, so the order of feed, frame and read is what each test is
 * about. Edges such as down and up last for one frame, while held states and script values stay
 * until they are changed. The last tests cover name lookup, both for unknown axes and buttons and
 * for keys.
 */
#include "engine/input/input.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace {

using hv::GamepadAxis;
using hv::GamepadButton;
using hv::Key;

// A fixed length, so that the expected axis values can be worked out by hand.
constexpr float k_frame = 0.05f;  // 3 units/s moves a key axis 0.15 per frame

struct InputTest : ::testing::Test {
  // Declared before `input`, which is built on it and has to be destroyed first.
  hv::World world;
  hv::Input input{world};
  void frame() { world.step(k_frame); }
};

// ---- Axes ----

TEST_F(InputTest, KeyAxisMovesTowardsRawAtThreeUnitsPerSecondAndFallsBack) {
  input.feed_key(Key::d, true);
  // Six frames of 0.15 reach 0.90. The seventh would give 1.05 and is stopped at 1, where the axis
  // stays. The raw value is at 1 from the first frame.
  const float rising[] = {0.15f, 0.30f, 0.45f, 0.60f, 0.75f, 0.90f, 1.0f, 1.0f};
  for (float expected : rising) {
    frame();
    EXPECT_NEAR(input.get_axis("Horizontal"), expected, 1e-5f);
    EXPECT_EQ(input.get_axis_raw("Horizontal"), 1.0f);
  }
  input.feed_key(Key::d, false);
  // The way back runs at the same speed, 1 - 0.15 = 0.85 and so on, while the raw value drops to 0
  // at once.
  const float falling[] = {0.85f, 0.70f, 0.55f};
  for (float expected : falling) {
    frame();
    EXPECT_NEAR(input.get_axis("Horizontal"), expected, 1e-5f);
    EXPECT_EQ(input.get_axis_raw("Horizontal"), 0.0f);
  }
}

TEST_F(InputTest, KeyAxisSnapsToZeroWhenTheDirectionReverses) {
  input.feed_key(Key::w, true);
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_NEAR(input.get_axis("Vertical"), 0.6f, 1e-5f);
  // Release and opposite press fall between the same two frames, so the axis never sees a frame
  // with no key held and the reversal alone must cause the snap.
  input.feed_key(Key::w, false);
  input.feed_key(Key::down_arrow, true);
  frame();
  // From 0, not from 0.6: one frame of travel past the snap.
  EXPECT_NEAR(input.get_axis("Vertical"), -0.15f, 1e-5f);
  EXPECT_EQ(input.get_axis_raw("Vertical"), -1.0f);
}

TEST_F(InputTest, OppositeKeysHeldTogetherCancel) {
  input.feed_key(Key::a, true);
  input.feed_key(Key::d, true);
  frame();
  EXPECT_EQ(input.get_axis_raw("Horizontal"), 0.0f);
  EXPECT_EQ(input.get_axis("Horizontal"), 0.0f);
}

TEST_F(InputTest, AnalogueSourcesPassThroughUnsmoothed) {
  struct Case {
    const char* source;
    std::function<void(hv::Input&)> apply;
    float expected;
  };
  // Each source drives the same axis. The stick maps what lies beyond the dead zone onto the full
  // range: (0.595 - 0.19) / (1 - 0.19) = 0.405 / 0.81 = 0.5. Below 0.19 it reads 0, and a script
  // value of 4 is limited to 1.
  const Case cases[] = {
      {"script axis", [](hv::Input& in) { in.set_script_axis("Horizontal", 0.3f); }, 0.3f},
      {"touch joystick", [](hv::Input& in) { in.set_virtual_axis("Horizontal", -0.7f); }, -0.7f},
      // Past the 0.19 dead zone the stick is rescaled to start from 0.
      {"gamepad stick", [](hv::Input& in) { in.feed_gamepad_axis(GamepadAxis::left_x, 0.595f); }, 0.5f},
      {"gamepad stick in the dead zone", [](hv::Input& in) { in.feed_gamepad_axis(GamepadAxis::left_x, 0.15f); }, 0.0f},
      {"script axis beyond the range", [](hv::Input& in) { in.set_script_axis("Horizontal", 4.0f); }, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A new world and input for each case, because a script or touch value would otherwise stay
    // set and compete with the next source.
    hv::World w;
    hv::Input in(w);
    c.apply(in);
    w.step(k_frame);
    EXPECT_NEAR(in.get_axis("Horizontal"), c.expected, 1e-5f);
    EXPECT_NEAR(in.get_axis_raw("Horizontal"), c.expected, 1e-5f);
  }
}

TEST_F(InputTest, TheSourceOfLargestMagnitudeWins) {
  input.feed_key(Key::d, true);                // smoothed 0.15, raw 1
  input.set_script_axis("Horizontal", -0.5f);  // analogue -0.5
  frame();
  // The smoothed and the raw axis are decided separately. Smoothed, 0.15 from the key loses to 0.5
  // from the script. Raw, the key's 1 wins, so the two readings even differ in sign.
  EXPECT_NEAR(input.get_axis("Horizontal"), -0.5f, 1e-5f);
  EXPECT_EQ(input.get_axis_raw("Horizontal"), 1.0f);
  input.set_script_axis("Horizontal", 0.0f);
  frame();
  EXPECT_NEAR(input.get_axis("Horizontal"), 0.30f, 1e-5f);  // the key's smoothing went on underneath
}

TEST_F(InputTest, MouseAxesReadThisFramesMotionTimesSensitivity) {
  // Motion events add up until the next frame: 12 + 8 = 20 on x. After that frame the sum starts
  // from 0 again, so a still mouse reads 0.
  input.feed_mouse_motion({12.0f, -3.0f});
  input.feed_mouse_motion({8.0f, 0.0f});
  frame();
  EXPECT_NEAR(input.get_axis("Mouse X"), 2.0f, 1e-5f);  // 20 px × 0.1, not clamped
  EXPECT_NEAR(input.get_axis_raw("Mouse Y"), -0.3f, 1e-5f);
  frame();
  EXPECT_EQ(input.get_axis("Mouse X"), 0.0f);
}

TEST_F(InputTest, ScriptAxisHoldsItsValueUntilSetAgain) {
  input.set_script_axis("Vertical", 1.0f);
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_EQ(input.get_axis("Vertical"), 1.0f);
  }
  input.set_script_axis("Vertical", 0.0f);
  frame();
  EXPECT_EQ(input.get_axis("Vertical"), 0.0f);
}

TEST_F(InputTest, SmoothingRunsOnUnscaledTime) {
  // A time scale of 0 stops scaled time altogether, yet the axis still moves by a full 0.15.
  world.time().set_time_scale(0.0f);
  input.feed_key(Key::d, true);
  frame();
  EXPECT_NEAR(input.get_axis("Horizontal"), 0.15f, 1e-5f);
}

// ---- Buttons and keys ----

TEST_F(InputTest, ButtonDownLastsOneFrameAndUpFollowsTheRelease) {
  input.feed_key(Key::space, true);
  frame();
  EXPECT_TRUE(input.get_button_down("Jump"));
  EXPECT_TRUE(input.get_button("Jump"));
  frame();
  EXPECT_FALSE(input.get_button_down("Jump"));
  EXPECT_TRUE(input.get_button("Jump"));
  // Up must not fire merely because the down edge has passed. It waits for the release.
  EXPECT_FALSE(input.get_button_up("Jump"));
  input.feed_key(Key::space, false);
  frame();
  EXPECT_TRUE(input.get_button_up("Jump"));
  EXPECT_FALSE(input.get_button("Jump"));
  frame();
  EXPECT_FALSE(input.get_button_up("Jump"));
}

TEST_F(InputTest, ATapBetweenFramesIsSeenOnceFromEverySource) {
  struct Case {
    const char* source;
    std::function<void(hv::Input&, bool)> hold;
  };
  // Five different sources that all press Jump, so a single set of checks applies to each.
  const Case cases[] = {
      {"keyboard", [](hv::Input& in, bool on) { in.feed_key(Key::space, on); }},
      {"gamepad", [](hv::Input& in, bool on) { in.feed_gamepad_button(GamepadButton::south, on); }},
      {"touch button", [](hv::Input& in, bool on) { in.set_virtual_button("Jump", on); }},
      {"script button", [](hv::Input& in, bool on) { in.set_script_button("Jump", on); }},
      {"script key", [](hv::Input& in, bool on) { in.set_script_key(Key::space, on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    hv::World w;
    hv::Input in(w);
    w.step(k_frame);
    // Press and release both come before the step, so at the frame itself nothing is held any
    // more. The press must be remembered for one frame, and the release is put off to the
    // following frame so that down and up don't fall together.
    c.hold(in, true);
    c.hold(in, false);
    w.step(k_frame);
    EXPECT_TRUE(in.get_button_down("Jump"));
    EXPECT_TRUE(in.get_button("Jump"));
    EXPECT_FALSE(in.get_button_up("Jump"));
    w.step(k_frame);
    EXPECT_FALSE(in.get_button_down("Jump"));
    EXPECT_FALSE(in.get_button("Jump"));
    EXPECT_TRUE(in.get_button_up("Jump"));
    w.step(k_frame);
    EXPECT_FALSE(in.get_button_up("Jump"));
  }
}

TEST_F(InputTest, ATappedKeyIsSeenByKeyReadsAndItsAxis) {
  input.feed_key(Key::keypad0, true);
  input.feed_key(Key::keypad0, false);
  input.feed_key(Key::a, true);
  input.feed_key(Key::a, false);
  frame();
  EXPECT_TRUE(input.get_key_down(Key::keypad0));
  EXPECT_TRUE(input.get_key(Key::keypad0));
  // The tapped key counts as held for this one frame, so its axis reads the full -1.
  EXPECT_EQ(input.get_axis_raw("Horizontal"), -1.0f);
  frame();
  EXPECT_TRUE(input.get_key_up(Key::keypad0));
  EXPECT_EQ(input.get_axis_raw("Horizontal"), 0.0f);
}

TEST_F(InputTest, KeyHeldAcrossFramesMakesNoNewEdges) {
  input.feed_key(Key::c, true);
  frame();
  EXPECT_TRUE(input.get_key_down(Key::c));
  for (int i = 0; i < 5; ++i) {
    frame();
    EXPECT_TRUE(input.get_key(Key::c));
    EXPECT_FALSE(input.get_key_down(Key::c));
    EXPECT_FALSE(input.get_key_up(Key::c));
    EXPECT_TRUE(input.get_button("Crouch"));
  }
}

TEST_F(InputTest, AButtonHeldByTwoSourcesGoesUpOnlyWhenBothLetGo) {
  input.feed_key(Key::space, true);
  frame();
  // The button is held while at least one source holds it, and edges come from that combined
  // state. The second press therefore makes no down, and the first release makes no up.
  input.feed_gamepad_button(GamepadButton::south, true);
  frame();
  EXPECT_FALSE(input.get_button_down("Jump"));  // already held by the key
  input.feed_key(Key::space, false);
  frame();
  EXPECT_TRUE(input.get_button("Jump"));
  EXPECT_FALSE(input.get_button_up("Jump"));
  input.feed_gamepad_button(GamepadButton::south, false);
  frame();
  EXPECT_TRUE(input.get_button_up("Jump"));
}

TEST_F(InputTest, AKeyHeldByDeviceAndScriptPressesItsButtonOnce) {
  input.feed_key(Key::space, true);
  frame();
  // The script takes the key over before the device lets go, so between the two frames the key is
  // never free and no new edge may appear.
  input.set_script_key(Key::space, true);
  input.feed_key(Key::space, false);
  frame();
  EXPECT_FALSE(input.get_key_down(Key::space));
  EXPECT_FALSE(input.get_button_down("Jump"));
  EXPECT_TRUE(input.get_button("Jump"));
}

TEST_F(InputTest, ReleaseThenPressBetweenFramesReadsAsANewPress) {
  input.feed_mouse_button(0, true);
  frame();
  // The button is held at both frames, so comparing held states would find no change. The press in
  // between has to be latched to be seen as a new one.
  input.feed_mouse_button(0, false);
  input.feed_mouse_button(0, true);
  frame();
  EXPECT_TRUE(input.get_mouse_button_down(0));
  EXPECT_TRUE(input.get_button_down("Fire1"));
  EXPECT_TRUE(input.get_mouse_button(0));
}

TEST_F(InputTest, ReleasingDevicesLetsGoOfDeviceInputButNotScriptInput) {
  input.feed_key(Key::w, true);
  input.feed_gamepad_axis(GamepadAxis::left_x, 1.0f);
  input.set_script_button("Run", true);
  frame();
  // Stands for a release of every key, button and stick the devices hold. The key gives a normal
  // up edge at the next frame, and the script's button is left alone.
  input.release_devices();
  frame();
  EXPECT_TRUE(input.get_key_up(Key::w));
  EXPECT_EQ(input.get_axis_raw("Horizontal"), 0.0f);
  EXPECT_TRUE(input.get_button("Run"));
}

TEST_F(InputTest, TouchesKeepTheirSlotAndLatchLikeButtons) {
  // The first number identifies the finger and is not an index. The touches take slots 0 and 1 in
  // the order they begin.
  input.feed_touch(7, {100.0f, 50.0f}, true);
  input.feed_touch(9, {300.0f, 60.0f}, true);
  input.feed_touch(9, {300.0f, 60.0f}, false);  // a tap
  frame();
  // Read again after later frames without another call, and the new position shows up in it, so
  // this is a view of the live slots and not a copy.
  auto touches = input.touches();
  EXPECT_EQ(touches[0].id, 7);
  EXPECT_TRUE(touches[0].down);
  EXPECT_EQ(touches[1].id, 9);
  EXPECT_TRUE(touches[1].down);
  input.feed_touch(7, {120.0f, 55.0f}, true);
  frame();
  EXPECT_TRUE(touches[0].held);
  EXPECT_FALSE(touches[0].down);
  EXPECT_EQ(touches[0].position, hv::Vec2(120.0f, 55.0f));
  // The tap went down in the previous frame, so its release shows now. The slot keeps its id for
  // this frame and is given up in the next.
  EXPECT_TRUE(touches[1].up);
  frame();
  EXPECT_EQ(touches[1].id, -1);  // free again
}

// ---- Names ----

TEST_F(InputTest, UnknownNamesReadNothingAndWarnOncePerName) {
  hv::LogCapture log;
  frame();
  // Reads each unknown name several times. The reads return nothing each time, but only the first
  // may write a warning.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(input.get_axis("Horizontall"), 0.0f);
    EXPECT_FALSE(input.get_button_down("jump"));  // names compare exactly
  }
  EXPECT_FALSE(input.set_script_axis("Strafe", 1.0f));
  std::size_t axis_lines = 0, button_lines = 0;
  for (const auto& line : log.lines()) {
    // Adds 1 for each line that matches. The quotes are part of the search, so only the exact name
    // counts.
    axis_lines += line.message.find("\"Horizontall\"") != std::string::npos;
    button_lines += line.message.find("\"jump\"") != std::string::npos;
  }
  EXPECT_EQ(axis_lines, 1u);
  EXPECT_EQ(button_lines, 1u);
  EXPECT_TRUE(log.contains(hv::LogLevel::warning, "\"Strafe\""));
}

TEST(KeyNames, EveryKeyReadsBackFromItsName) {
  // Walks the enum by number, so it relies on key values running from 0 without gaps.
  for (int i = 0; i < hv::k_key_count; ++i) {
    const auto key = static_cast<Key>(i);
    EXPECT_EQ(hv::parse_key(hv::key_name(key)), key) << hv::key_name(key);
  }
}

TEST(KeyNames, AcceptAnyCaseAndTheShortNames) {
  struct Case {
    const char* name;
    Key key;
  };
  // A bare digit means the number row, while brackets mean the keypad. An empty or unknown name
  // gives `none`, and "Spacebar" shows that a name which merely begins like a known one is not
  // accepted.
  const Case cases[] = {
      {"space", Key::space},       {"LEFTSHIFT", Key::left_shift}, {"keypad0", Key::keypad0},
      {"1", Key::alpha1},          {"[0]", Key::keypad0},          {"up", Key::up_arrow},
      {"left shift", Key::left_shift}, {"enter", Key::return_key}, {"c", Key::c},
      {"Return", Key::return_key}, {"", Key::none},                {"Spacebar", Key::none},
  };
  for (const Case& c : cases) EXPECT_EQ(hv::parse_key(c.name), c.key) << c.name;
}

}  // namespace
