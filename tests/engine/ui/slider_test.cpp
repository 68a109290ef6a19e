// Sliders: the value-changed event on code sets and drags, clamping, re-entrancy, the visuals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui_fixture.hpp"

namespace ui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 400-unit slider across the canvas centre: screen x 440 is its minimum, 840 its maximum.
class SliderTest : public UiTest {
protected:
  // Fill is of the filled type, so its fill_amount shows the value, and Handle moves along the
  // track. The bound "level" has no argument of its own, so it receives the slider's new value.
  SliderTest() {
    hv::GameObject& go = element("Volume", {0, 0}, {400, 40});
    slider = &go.add_component<hv::Slider>();
    fill_object = &element("Fill", {0, 0}, {400, 40}, &go);
    fill_object->get_component<hv::Image>()->type = hv::ImageType::filled;
    slider->fill = fill_object->get_component<hv::Image>();
    hv::GameObject& handle = element("Handle", {0, 0}, {20, 40}, &go);
    slider->handle = handle.get_component<hv::RectTransform>();
    slider->on_value_changed.push_back(bind("level"));
    world.step();
  }
  // Fractions above 1 give points past the right end: 2.0 is x 1240.
  static hv::Vec2 at(float fraction) { return {440.0f + 400.0f * fraction, 360.0f}; }

  hv::Slider* slider = nullptr;
  hv::GameObject* fill_object = nullptr;
};

// A set by code fires without regard to the old value, unlike a drag, so listeners hear one event
// per call.
TEST_F(SliderTest, EverySetByCodeFiresOnceEvenToTheSameValue) {
  slider->set_value(0.5f);
  slider->set_value(0.5f);
  slider->set_value(0.5f);
  EXPECT_THAT(calls(), ElementsAre("level 0.5", "level 0.5", "level 0.5"));
}

TEST_F(SliderTest, AHiddenSliderStillFiresOnCodeSets) {
  slider->game_object().set_active(false);
  slider->set_value(0.5f);
  EXPECT_THAT(calls(), ElementsAre("level 0.5"));
}

TEST_F(SliderTest, SetClampsIntoTheRangeAndRoundsWholeNumbers) {
  struct Case {
    float min, max;
    bool whole;
    float set, expected;
  };
  // Values are clamped to the range and whole numbers are rounded, 3.5 going up to 4. NaN compares
  // false with everything and would pass a plain clamp, so it has its own outcome, the minimum.
  const Case cases[] = {
      {0, 1, false, 1.5f, 1.0f},
      {0, 1, false, -2.0f, 0.0f},
      {0, 1, false, 0.37f, 0.37f},
      {0, 10, true, 3.4f, 3.0f},
      {0, 10, true, 3.5f, 4.0f},
      {2, 5, true, 7.0f, 5.0f},
      {0, 1, false, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    slider->min_value = c.min;
    slider->max_value = c.max;
    slider->whole_numbers = c.whole;
    slider->set_value(c.set);
    EXPECT_EQ(slider->value(), c.expected) << c.set << " in " << c.min << ".." << c.max;
  }
}

TEST_F(SliderTest, ADragFiresOnlyWhenItChangesTheValue) {
  // The value starts at 0, so the press itself jumps to 0.5 and fires. Repeats at one point add
  // nothing, and 2.0 and 3.0 both clamp to 1, so the second of them is no change.
  mouse_down(at(0.5f));
  mouse_move(at(0.5f));
  mouse_move(at(0.75f));
  mouse_move(at(0.75f));
  mouse_move(at(2.0f));  // past the end: clamped to the maximum
  mouse_move(at(3.0f));
  mouse_up(at(3.0f));
  EXPECT_THAT(calls(), ElementsAre("level 0.5", "level 0.75", "level 1"));
}

TEST_F(SliderTest, PressingAtTheCurrentValueFiresNothing) {
  slider->set_value(0.25f);
  calls().clear();
  mouse_click(at(0.25f));
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(SliderTest, ANonInteractableSliderIgnoresDrags) {
  slider->interactable = false;
  mouse_down(at(0.5f));
  mouse_move(at(0.9f));
  mouse_up(at(0.9f));
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_EQ(slider->value(), 0.0f);
}

TEST_F(SliderTest, AListenerThatSetsTheValueAgainGetsNoNestedEvent) {
  recorder->slider = slider;
  recorder->echo = 0.2f;
  // The listener that sets the value again runs first, so "level" shows that later listeners still
  // get 0.9 and not the 0.2 stored meanwhile.
  slider->on_value_changed = {hv::Binding{recorder_object, "Recorder", "echo_value", nullptr}, bind("level")};
  slider->set_value(0.9f);
  // Both listeners heard the set of 0.9 once; the inner set stored 0.2 silently.
  EXPECT_THAT(calls(), ElementsAre("echo", "level 0.9"));
  EXPECT_FLOAT_EQ(slider->value(), 0.2f);
  // The silent set still updates the visuals.
  EXPECT_FLOAT_EQ(fill_object->get_component<hv::Image>()->fill_amount(), 0.2f);
  slider->set_value(0.4f);  // and the next set fires again
  EXPECT_THAT(calls(), ElementsAre("echo", "level 0.9", "echo", "level 0.4"));
}

TEST_F(SliderTest, AStaticArgumentIsKeptAndOnlyNumberMethodsGetTheNewValue) {
  slider->on_value_changed = {bind("level", 0.125), bind("level"), bind("record"), bind("ping")};
  slider->set_value(0.5f);
  // Of the bindings with no argument, "level" gets 0.5, while "record" falls back to its default 0
  // and not to a rounded value.
  EXPECT_THAT(calls(), ElementsAre("level 0.125", "level 0.5", "record 0", "ping"));
}

TEST_F(SliderTest, FillAndHandleFollowTheValue) {
  slider->max_value = 10.0f;
  // The maximum goes up to 10 first, or 2.5 would be clamped to 1. As 2.5 of 10 is a quarter, the
  // handle sits at 440 + 0.25 * 400 = 540.
  slider->set_value(2.5f);
  EXPECT_FLOAT_EQ(fill_object->get_component<hv::Image>()->fill_amount(), 0.25f);
  const hv::RectTransform& handle = *slider->handle.get();
  const auto corners = handle.world_corners();
  EXPECT_FLOAT_EQ((corners[0].x + corners[2].x) * 0.5f, 540.0f);  // a quarter of the way along
}

}  // namespace
}  // namespace ui_test
