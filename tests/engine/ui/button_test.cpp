// Buttons: pointer, shortcut and protocol events, the active/interactable gate, bound calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ui_fixture.hpp"

namespace ui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Puts Play at the centre of a 600 by 400 panel, under k_centre. Press, release and click each get
// a binding with its own argument, so the recorded list shows which events ran and in which order.
class ButtonTest : public UiTest {
protected:
  ButtonTest() {
    panel = &element("Panel", {0, 0}, {600, 400});
    play = &button("Play", {0, 0}, panel);
    play->on_press.push_back(bind("record", 1));
    play->on_release.push_back(bind("note", "up"));
    play->on_click.push_back(bind("record", 3));
  }
  hv::GameObject* panel = nullptr;
  hv::Button* play = nullptr;
};

TEST_F(ButtonTest, PointerPressReleaseAndClickRunTheirBindingsWithTheirArguments) {
  mouse_down(k_centre);
  EXPECT_THAT(calls(), ElementsAre("record 1"));
  EXPECT_TRUE(play->pressed());
  mouse_up(k_centre);
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up", "record 3"));
  EXPECT_FALSE(play->pressed());
}

// The release goes to the button that took the press, wherever the pointer is by then, so a held
// button is let go. The click needs the pointer to come up over it.
TEST_F(ButtonTest, ReleasingAwayFromTheButtonReleasesWithoutAClick) {
  mouse_down(k_centre);
  mouse_move({10, 10});
  mouse_up({10, 10});
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up"));
}

TEST_F(ButtonTest, BindingsReachEveryArgumentKind) {
  play->on_click = {bind("ping"), bind("flag", true), bind("level", 0.25), bind("record"), bind("note")};
  std::string error;
  ASSERT_TRUE((error = ui.click(*play).text()).empty());
  world.step();
  // A missing argument gives the method its type's default.
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up", "ping", "flag on", "level 0.25", "record 0", "note "));
}

TEST_F(ButtonTest, AnInactiveOrNonInteractableButtonDoesNothingAndTheProtocolSaysWhy) {
  // Each case spoils one condition, then tries the mouse and the three protocol calls. A hidden
  // parent is reported under the button's own path, since what counts is whether the button is
  // active in the whole tree.
  struct Case {
    const char* what;
    std::function<void(hv::Button&, hv::GameObject& panel)> spoil;
    const char* error;
  };
  const Case cases[] = {
      {"not interactable", [](hv::Button& b, hv::GameObject&) { b.interactable = false; },
       "button Canvas/Panel/Play is not interactable"},
      {"own object hidden", [](hv::Button& b, hv::GameObject&) { b.game_object().set_active(false); },
       "button Canvas/Panel/Play is inactive"},
      {"parent hidden", [](hv::Button&, hv::GameObject& p) { p.set_active(false); }, "button Canvas/Panel/Play is inactive"},
      {"component disabled", [](hv::Button& b, hv::GameObject&) { b.set_enabled(false); },
       "button Canvas/Panel/Play is inactive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls().clear();
    play->interactable = true;
    play->set_enabled(true);
    play->game_object().set_active(true);
    panel->set_active(true);
    c.spoil(*play, *panel);

    mouse_click(k_centre);
    std::string error;
    EXPECT_FALSE((error = ui.click(*play).text()).empty());
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE((error = ui.press(*play).text()).empty());
    EXPECT_FALSE((error = ui.release(*play).text()).empty());
    // A refused request must not stay queued: if one had, this step would run it and the list
    // would not be empty.
    world.step();
    EXPECT_THAT(calls(), IsEmpty());
  }
}

TEST_F(ButtonTest, AButtonMadeNonInteractableWhileHeldNeitherReleasesNorClicks) {
  mouse_down(k_centre);
  play->interactable = false;
  // The held state is cleared though no release or click binding runs. The gate stops the events
  // and not the reset of pressed().
  mouse_up(k_centre);
  EXPECT_THAT(calls(), ElementsAre("record 1"));
  EXPECT_FALSE(play->pressed());
}

// Reads the recorder's calls during update, to show when the queued click ran.
class Watcher : public hv::Behaviour {
public:
  Recorder* recorder = nullptr;
  std::size_t seen = 0;
  void update() override { seen = recorder->calls.size(); }
};

TEST_F(ButtonTest, AProtocolClickRunsInTheNextFramesInputStepBeforeUpdate) {
  auto& watcher = world.create_object("Watcher").add_component<Watcher>();
  watcher.recorder = recorder;
  world.step();
  std::string error;
  ASSERT_TRUE((error = ui.click(*play).text()).empty()) << error;
  EXPECT_THAT(calls(), IsEmpty());  // queued, not run inside the call
  world.step();
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up", "record 3"));
  // Three calls were already recorded when update looked, so dispatch came first in the frame.
  // Dispatch after update would have left seen at 0.
  EXPECT_EQ(watcher.seen, 3u);
}

TEST_F(ButtonTest, AQueuedClickIsCheckedAgainWhenItIsDispatched) {
  hv::LogCapture log;
  std::string error;
  ASSERT_TRUE((error = ui.click(*play).text()).empty());
  // The request was good when it was queued. Hiding the panel afterwards makes it fail at
  // dispatch, when the call has already returned, so the reason goes to the log as a warning.
  panel->set_active(false);
  world.step();
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_TRUE(log.contains(hv::LogLevel::warning, "is inactive"));
}

TEST_F(ButtonTest, ProtocolPressAndReleaseRunOnlyTheirOwnBindings) {
  std::string error;
  ASSERT_TRUE((error = ui.press(*play).text()).empty());
  world.step();
  EXPECT_THAT(calls(), ElementsAre("record 1"));
  EXPECT_TRUE(play->pressed());
  world.step();
  ASSERT_TRUE((error = ui.release(*play).text()).empty());
  world.step();
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up"));
  EXPECT_FALSE(play->pressed());
}

TEST_F(ButtonTest, TheTopmostElementTakesThePointer) {
  // A later sibling draws over the button and takes its clicks, even with no handler of its own.
  element("Cover", {0, 0}, {50, 50}, panel);
  // Cover reaches 25 units to each side of the shared centre, so it takes this click, and the
  // point 80 units to the right misses it.
  mouse_click(k_centre);
  EXPECT_THAT(calls(), IsEmpty());
  mouse_click(k_centre + hv::Vec2(80, 0));  // outside the cover, still on the button
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up", "record 3"));
}

TEST_F(ButtonTest, AClickOnAChildLabelReachesTheButton) {
  auto& label = element("Label", {0, 0}, {100, 40}, &play->game_object());
  // The element's own Image is switched off so that the Text is what the pointer hits. The label
  // has no handler, and the events pass up to the button that is its parent.
  label.get_component<hv::Image>()->set_enabled(false);
  label.add_component<hv::Text>().raycast_target = true;
  mouse_click(k_centre);
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up", "record 3"));
}

TEST_F(ButtonTest, TheMouseOverAButtonGivesItTheHighlightedTintUntilItLeaves) {
  auto& other = button("Other", {0, 150}, panel);
  mouse_move(k_centre);
  EXPECT_TRUE(play->hovered());
  EXPECT_EQ(play->current_color(), play->highlighted_color);
  EXPECT_FALSE(other.hovered());
  mouse_down(k_centre);
  EXPECT_EQ(play->current_color(), play->pressed_color) << "pressed wins over hovered";
  mouse_up(k_centre);
  EXPECT_EQ(play->current_color(), play->highlighted_color);

  mouse_move(k_centre + hv::Vec2(0, 150));
  EXPECT_FALSE(play->hovered());
  EXPECT_EQ(play->current_color(), play->normal_color);
  EXPECT_TRUE(other.hovered());

  other.interactable = false;  // a locked button never looks pressable, mouse or not
  world.step();
  EXPECT_FALSE(other.hovered());
  EXPECT_EQ(other.current_color(), other.disabled_color);
  mouse_move({5, 5});
  EXPECT_FALSE(play->hovered());
  EXPECT_FALSE(other.hovered());
}

TEST_F(ButtonTest, BlockedPointersReachNothingUntilUnblockedAndBlockingLetsGoWithoutAClick) {
  mouse_down(k_centre);
  ASSERT_TRUE(play->pressed());
  ui.set_pointers_blocked(true);  // a full-screen ad comes up under the finger
  // The press and the hover are both gone as soon as the call returns, before any step.
  EXPECT_FALSE(play->pressed());
  EXPECT_FALSE(play->hovered());
  // This mouse_up and the whole click after it reach nothing, so the one "note up" in the list
  // comes from the blocking itself.
  mouse_up(k_centre);
  mouse_click(k_centre);
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up")) << "released, never clicked";
  EXPECT_FALSE(play->hovered());

  std::string error;
  ASSERT_TRUE((error = ui.click(*play).text()).empty()) << "the protocol still acts";
  world.step();
  calls().clear();
  ui.set_pointers_blocked(false);  // the ad closed: the game has its pointers back at once
  // No mouse movement is fed here: the step finds the button under the resting pointer again.
  world.step();
  EXPECT_TRUE(play->hovered());
  mouse_click(k_centre);
  EXPECT_THAT(calls(), ElementsAre("record 1", "note up", "record 3"));
}

TEST_F(ButtonTest, AHiddenButtonLosesItsHoverLook) {
  mouse_move(k_centre);
  ASSERT_TRUE(play->hovered());
  // Hiding and showing again with no step between would leave a stale hover if it were cleared
  // just once a frame, so it has to go when the object is hidden.
  play->game_object().set_active(false);
  play->game_object().set_active(true);
  EXPECT_FALSE(play->hovered());
  EXPECT_EQ(play->current_color(), play->normal_color);
}

// A key clicks on the way down, so "record 3" comes before "note up", the reverse of the pointer's
// order.
TEST_F(ButtonTest, AShortcutKeyPressesAndClicksOnDownAndReleasesOnUp) {
  play->shortcut = hv::Key::return_key;
  input.feed_key(hv::Key::return_key, true);
  world.step();
  EXPECT_THAT(calls(), ElementsAre("record 1", "record 3"));
  // The key is still held: a second frame adds no repeated press or click.
  world.step();
  EXPECT_THAT(calls(), ElementsAre("record 1", "record 3"));
  input.feed_key(hv::Key::return_key, false);
  world.step();
  EXPECT_THAT(calls(), ElementsAre("record 1", "record 3", "note up"));
}

TEST_F(ButtonTest, AShortcutOfAHiddenButtonDoesNothing) {
  play->shortcut = hv::Key::space;
  panel->set_active(false);
  input.set_script_key(hv::Key::space, true);
  world.step();
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(ButtonTest, AScreenShownByAShortcutDoesNotTakeTheSamePress) {
  play->shortcut = hv::Key::return_key;
  auto& next_screen = element("Next", {0, 0}, {600, 400});
  hv::Button& next = button("Continue", {0, 0}, &next_screen);
  next.shortcut = hv::Key::return_key;
  next.on_click.push_back(bind("ping"));
  // Continue answers to the same key as Play and starts hidden; Play's click shows it through the
  // recorder.
  next_screen.set_active(false);
  recorder->to_show = &next_screen;
  play->on_click = {bind("show")};

  // Down and up are both fed before one step, a tap shorter than a frame. The press and click
  // still run, and the list after that step has no "note up" yet.
  input.feed_key(hv::Key::return_key, true);
  input.feed_key(hv::Key::return_key, false);
  world.step();
  EXPECT_THAT(calls(), ElementsAre("record 1", "show"));
  world.step();
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "ping"), 0);
  input.feed_key(hv::Key::return_key, true);
  world.step();
  // Counts "ping" alone, because Play shares the key and can add calls of its own. Continue
  // answers now that it sees a fresh press.
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "ping"), 1);
}

TEST_F(ButtonTest, ABindingWhoseTargetIsGoneLogsOnceAndTheOthersStillRun) {
  hv::GameObject& other = world.create_object("Other");
  other.add_component<Recorder>();
  play->on_click = {hv::Binding{&other, "Recorder", "ping", nullptr}, bind("record", 3)};
  world.destroy(other);
  hv::LogCapture log;
  for (int i = 0; i < 2; ++i) mouse_click(k_centre);
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "record 3"), 2);
  std::size_t lines = 0;
  // Adds 1 for each log line with the message. Two clicks must give one such line while "record 3"
  // runs twice.
  for (const auto& line : log.lines()) lines += line.message.find("target object is gone") != std::string::npos;
  EXPECT_EQ(lines, 1u);
}

// Reads in the ordinary update (after the UI's events) whether "Jump" went down this frame.
class JumpReader final : public hv::Behaviour {
public:
  void update() override {
    const auto* in = world().find_system<hv::Input>();
    // Asks for the down edge, so a held button counts once. A press that a button has consumed
    // reads as not down here.
    downs += in != nullptr && in->get_button_down("Jump") ? 1 : 0;
    space_downs += in != nullptr && in->get_key_down(hv::Key::space) ? 1 : 0;
  }
  int downs = 0;
  int space_downs = 0;
};

TEST_F(ButtonTest, APressAButtonTakesIsConsumedSoSpaceOrAClosingAMessageDoesNotAlsoJump) {
  auto& reader = world.create_object("Reader").add_component<JumpReader>();
  // Key::none and GamepadButton::count stand for no input of that kind, and the guards below keep
  // them from being fed.
  struct Case {
    const char* what;
    hv::Key key;
    hv::GamepadButton pad;
  } cases[] = {
      {"Space as the second key", hv::Key::space, hv::GamepadButton::count},
      {"the pad's A", hv::Key::none, hv::GamepadButton::south},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls().clear();
    // The hidden-panel half of each case leaves downs at 1, so the counters start again from 0.
    reader.downs = reader.space_downs = 0;
    play->shortcut = hv::Key::return_key;
    play->alt_shortcut = c.key;
    play->pad_shortcut = c.pad;
    if (c.key != hv::Key::none) input.feed_key(c.key, true);
    if (c.pad != hv::GamepadButton::count) input.feed_gamepad_button(c.pad, true);
    world.step();
    EXPECT_THAT(calls(), ElementsAre("record 1", "record 3"));
    EXPECT_EQ(reader.downs, 0) << "the press also jumped";
    EXPECT_EQ(reader.space_downs, 0);
    if (c.key != hv::Key::none) input.feed_key(c.key, false);
    if (c.pad != hv::GamepadButton::count) input.feed_gamepad_button(c.pad, false);
    world.step();
    // With the button hidden the same press is the game's again.
    panel->set_active(false);
    // Feeding the same input with the button hidden gives one jump, which shows that the 0 above
    // came from the button and not from an input that "Jump" ignores.
    if (c.key != hv::Key::none) input.feed_key(c.key, true);
    if (c.pad != hv::GamepadButton::count) input.feed_gamepad_button(c.pad, true);
    world.step();
    EXPECT_EQ(reader.downs, 1);
    if (c.key != hv::Key::none) input.feed_key(c.key, false);
    if (c.pad != hv::GamepadButton::count) input.feed_gamepad_button(c.pad, false);
    world.step();
    panel->set_active(true);
  }
}

TEST_F(ButtonTest, TheDpadOrStickMovesTheFocusBetweenButtonsAndAClicksTheFocusedOne) {
  // Play at the centre; Left and Right beside it; Below under it; a pad-only button is skipped.
  hv::Button& left = button("Left", {-300, 0}, panel);
  hv::Button& right = button("Right", {300, 0}, panel);
  hv::Button& below = button("Below", {0, -150}, panel);
  hv::Button& action = button("Action", {0, 150}, panel);
  action.navigable = false;
  left.on_click = {bind("note", "left")};
  right.on_click = {bind("note", "right")};
  below.on_click = {bind("note", "below")};
  action.on_click = {bind("note", "action")};
  // A tap takes two frames, one with the button down and one with it up, so each tap is a separate
  // press.
  auto tap = [this](hv::GamepadButton b) {
    input.feed_gamepad_button(b, true);
    world.step();
    input.feed_gamepad_button(b, false);
    world.step();
  };
  tap(hv::GamepadButton::dpad_right);  // nothing had the focus: the first on show takes it
  EXPECT_TRUE(play->focused());
  EXPECT_EQ(play->current_color(), play->focused_color);
  tap(hv::GamepadButton::dpad_right);
  EXPECT_TRUE(right.focused());
  EXPECT_FALSE(play->focused());
  tap(hv::GamepadButton::dpad_up);  // nothing navigable above: the focus stays
  EXPECT_TRUE(right.focused());
  // The stick flicked left twice: back past Play to Left.
  for (int i = 0; i < 2; ++i) {
    // Each push to -1 moves the focus by one, and the return to 0 ends that flick before the next:
    // Right to Play, then Play to Left.
    input.feed_gamepad_axis(hv::GamepadAxis::left_x, -1.0f);
    world.step();
    input.feed_gamepad_axis(hv::GamepadAxis::left_x, 0.0f);
    world.step();
  }
  EXPECT_TRUE(left.focused());
  tap(hv::GamepadButton::south);
  // The moves above recorded nothing, so changing the focus runs no bindings. There is one entry
  // because Left has an on_click binding and none for press or release.
  EXPECT_THAT(calls(), ElementsAre("note left"));
  // A hidden focus is dropped; the next press starts again from the first on show.
  left.game_object().set_active(false);
  world.step();
  EXPECT_FALSE(left.focused());
  tap(hv::GamepadButton::dpad_down);
  EXPECT_TRUE(play->focused());
  tap(hv::GamepadButton::dpad_down);
  EXPECT_TRUE(below.focused());
}

}  // namespace
}  // namespace ui_test
