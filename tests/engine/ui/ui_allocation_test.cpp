// A steady UI frame allocates nothing: input look-ups, a slider dragged every frame, a stick
// held by a touch, shortcut clicks and their bound calls.

#include <gtest/gtest.h>

#include <cmath>

#include "support/counting_allocator.hpp"
#include "ui_fixture.hpp"

namespace ui_test {
namespace {

using UiAllocation = UiTest;

TEST_F(UiAllocation, ASteadyFrameOfInputAndUiAllocatesNothing) {
  hv::GameObject& bar = element("Volume", {0, -200}, {400, 40});
  auto& slider = bar.add_component<hv::Slider>();
  slider.on_value_changed.push_back(bind("tally"));
  hv::GameObject& pad = element("Stick", {-400, 0}, {200, 200});
  pad.add_component<hv::TouchJoystick>();
  hv::Button& play = button("Play", {300, 0});
  play.shortcut = hv::Key::return_key;
  play.on_click.push_back(bind("tally", 1));
  play.on_press.push_back(bind("tally"));

  input.feed_touch(5, {240, 360}, true);
  mouse_down({640, 160});
  for (int i = 0; i < 5; ++i) world.step();  // warm-up: the first frames size their buffers

  float sum = 0.0f;
  auto frame = [&](int i) {
    input.feed_mouse_position({460.0f + 20.0f * static_cast<float>(i % 10), 160.0f});  // the slider's value changes
    input.feed_touch(5, {240.0f + static_cast<float>(i % 7), 360.0f}, true);
    input.feed_key(hv::Key::return_key, i % 2 == 0);
    input.feed_key(hv::Key::d, i % 3 != 0);
    world.step();
    sum += input.get_axis("Horizontal") + input.get_axis_raw("Vertical") + input.get_axis("Mouse X");
    sum += input.get_button_down("Jump") ? 1.0f : 0.0f;
    sum += input.get_key(hv::Key::c) ? 1.0f : 0.0f;
  };
  long allocations = 0;
  {
    test_support::ThreadAllocations counted;
    for (int i = 0; i < 40; ++i) frame(i);
    allocations = counted.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(recorder->tallies, 40);  // the bound calls did run
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace ui_test
