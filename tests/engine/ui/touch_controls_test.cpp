// On-screen touch controls feed the virtual input; readings change at the next frame's sample.

#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.hpp"

namespace ui_test {
namespace {

// A 200×200 stick centred at screen (200, 200) and a jump button at (1100, 200).
class TouchTest : public UiTest {
protected:
  // The stick is anchored to the bottom-left corner, so its anchored position is a screen point;
  // the jump button hangs from the bottom-right, at 1280 - 180 = 1100. The closing step runs a
  // frame before any touch is fed.
  TouchTest() {
    hv::GameObject& pad = element("Stick", {200, 200}, {200, 200});
    auto& rect = *pad.get_component<hv::RectTransform>();
    rect.anchor_min = rect.anchor_max = {0, 0};
    stick = &pad.add_component<hv::TouchJoystick>();
    hv::GameObject& knob = element("Knob", {0, 0}, {40, 40}, &pad);
    stick->knob = knob.get_component<hv::RectTransform>();
    hv::GameObject& jump_object = element("JumpButton", {-180, 200}, {120, 120});
    auto& jump_rect = *jump_object.get_component<hv::RectTransform>();
    jump_rect.anchor_min = jump_rect.anchor_max = {1, 0};
    jump = &jump_object.add_component<hv::TouchButton>();
    world.step();
  }
  // Runs the frame that hands the touch to the controls. What they write is readable only after
  // one more step, hence the extra world.step() before most checks.
  void touch(int id, hv::Vec2 at, bool down = true) {
    input.feed_touch(id, at, down);
    world.step();
  }
  hv::Vec2 axes() const { return {input.get_axis("Horizontal"), input.get_axis("Vertical")}; }

  hv::TouchJoystick* stick = nullptr;
  hv::TouchButton* jump = nullptr;
};

TEST_F(TouchTest, TheStickWritesItsOffsetAsAxesAndZeroOnRelease) {
  struct Step {
    hv::Vec2 at;
    hv::Vec2 axes;
  };
  const float d = std::sqrt(0.5f);
  // Expected axes are the offset from (200, 200) over the half-size 100: (200, 120) gives -80 /
  // 100 = -0.8. The last point gives (1, 1), of length 1.414, scaled back to (0.707, 0.707).
  const Step drag[] = {
      {{250, 200}, {0.5f, 0.0f}},
      {{200, 120}, {0.0f, -0.8f}},
      {{400, 200}, {1.0f, 0.0f}},  // outside the stick: kept within the unit circle
      {{300, 300}, {d, d}},
  };
  for (const Step& s : drag) {
    touch(1, s.at);
    world.step();  // read at the next sample
    EXPECT_NEAR(axes().x, s.axes.x, 1e-4f);
    EXPECT_NEAR(axes().y, s.axes.y, 1e-4f);
    EXPECT_NEAR(input.get_axis_raw("Horizontal"), s.axes.x, 1e-4f);  // passes through unsmoothed
  }
  EXPECT_NEAR(stick->knob->anchored_position().x, d * 100.0f, 1e-3f);
  touch(1, {300, 300}, false);
  world.step();
  EXPECT_EQ(axes(), hv::Vec2(0.0f));
  EXPECT_EQ(stick->knob->anchored_position(), hv::Vec2(0.0f));
}

TEST_F(TouchTest, ATouchThatLandsOffTheStickDoesNotMoveIt) {
  touch(1, {640, 360});
  // The same finger slides to a point that would read 0.5 had it landed there; where a touch
  // begins decides whether the stick follows it.
  touch(1, {250, 200});
  world.step();
  EXPECT_EQ(axes(), hv::Vec2(0.0f));
}

TEST_F(TouchTest, HidingTheStickWhileHeldLetsGoOfTheAxes) {
  touch(1, {250, 250});
  stick->game_object().set_active(false);
  world.step();
  EXPECT_EQ(axes(), hv::Vec2(0.0f));
}

TEST_F(TouchTest, TheTouchButtonHoldsItsButtonWhileTheStickIsDragged) {
  touch(1, {150, 200});
  touch(2, {1100, 200});
  world.step();
  EXPECT_TRUE(input.get_button_down("Jump"));
  EXPECT_NEAR(axes().x, -0.5f, 1e-4f);
  for (int i = 0; i < 3; ++i) {
    // Moving 10 units stays inside the 120×120 button, so the hold continues while the down edge,
    // already reported, is gone.
    touch(2, {1110, 210});
    EXPECT_TRUE(input.get_button("Jump"));
    EXPECT_FALSE(input.get_button_down("Jump"));
  }
  touch(2, {1110, 210}, false);
  world.step();
  EXPECT_TRUE(input.get_button_up("Jump"));
  EXPECT_NEAR(axes().x, -0.5f, 1e-4f);  // the other finger still holds the stick
}

TEST_F(TouchTest, ATapOnTheTouchButtonIsNotLost) {
  // Press and release are both fed before any step, so one frame receives them together and must
  // still produce a press.
  input.feed_touch(3, {1100, 200}, true);
  input.feed_touch(3, {1100, 200}, false);
  world.step();
  world.step();
  EXPECT_TRUE(input.get_button_down("Jump"));
}

TEST_F(TouchTest, ATouchButtonCanHoldAKey) {
  jump->button.clear();
  jump->key = hv::Key::keypad0;
  touch(1, {1100, 200});
  world.step();
  EXPECT_TRUE(input.get_key_down(hv::Key::keypad0));
  EXPECT_FALSE(input.get_button("Jump"));
}

}  // namespace
}  // namespace ui_test
