// Rect layout (anchors, pivot, nesting, rotation and scale), canvas scaling and hit testing.

#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.hpp"

namespace ui_test {
namespace {

void expect_near(hv::Vec2 actual, hv::Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

using LayoutTest = UiTest;

TEST_F(LayoutTest, AnchorsPivotAndOffsetPlaceTheRectInItsParent) {
  struct Case {
    const char* what;
    hv::Vec2 anchor_min, anchor_max, pivot, position, size_delta;
    hv::Vec2 min, max;  // canvas corners expected
  };
  // The canvas is 1280 by 720. For the inset case, anchor {1, 1} is the point (1280, 720), the
  // position moves it to (1270, 710), and the pivot makes that the top right corner; 100 by 50
  // then puts the lower left at (1170, 660). For the stretched case the anchors span the whole
  // canvas, so a delta of -20 gives 1260 by 700 and leaves 10 on each side.
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {540, 310}, {740, 410}},
      {"top right, inset", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {1170, 660}, {1270, 710}},
      {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {10, 10}, {1270, 710}},
      {"bottom left from its corner", {0, 0}, {0, 0}, {0, 0}, {30, 40}, {100, 100}, {30, 40}, {130, 140}},
      {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 80}, {0, 0}, {1280, 80}},
      {"pivot off centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {100, 100}, {640, 260}, {740, 360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hv::GameObject& go = world.create_object(c.what, &canvas_object->transform());
    auto& rect = go.add_component<hv::RectTransform>();
    rect.anchor_min = c.anchor_min;
    rect.anchor_max = c.anchor_max;
    rect.pivot = c.pivot;
    rect.size_delta = c.size_delta;
    rect.set_anchored_position(c.position);
    // Corner 0 is the rect's lower left and corner 2 its upper right, so these two fix an unturned
    // rect.
    const auto corners = rect.world_corners();
    expect_near(corners[0], c.min);
    expect_near(corners[2], c.max);
    expect_near(rect.size(), c.max - c.min);
    // Own space has its origin at the pivot.
    expect_near(rect.local_corners()[0], -c.pivot * (c.max - c.min));
  }
}

TEST_F(LayoutTest, AChildIsPlacedInItsParentsRect) {
  hv::GameObject& parent = element("Box", {100, 100}, {400, 200});
  auto& parent_rect = *parent.get_component<hv::RectTransform>();
  // Box now runs from (100, 100) to (500, 300). The child's anchor and pivot are both at the top
  // right, so that corner lies on (500, 300) and its 50 units reach back to (450, 250).
  parent_rect.anchor_min = parent_rect.anchor_max = parent_rect.pivot = {0, 0};
  hv::GameObject& child = element("Corner", {0, 0}, {50, 50}, &parent);
  auto& rect = *child.get_component<hv::RectTransform>();
  rect.anchor_min = rect.anchor_max = rect.pivot = {1, 1};
  const auto corners = rect.world_corners();
  expect_near(corners[0], {450, 250});
  expect_near(corners[2], {500, 300});
}

TEST_F(LayoutTest, TheTransformsTurnAboutTheScreenAxisAndScaleApplyAboutThePivot) {
  auto& rect = *element("Bar", {0, 0}, {200, 100}).get_component<hv::RectTransform>();
  rect.transform().set_local_euler_angles({0, 0, 90});
  auto corners = rect.world_corners();
  expect_near(corners[0], {690, 260});  // (-100, -50) turned a quarter anticlockwise, about the centre
  expect_near(corners[2], {590, 460});
  // Takes the turn back first, so that the scale is seen alone: (-100, -50) becomes (-200, -25),
  // which from the centre (640, 360) is (440, 335).
  rect.transform().set_local_euler_angles({0, 0, 0});
  rect.transform().set_local_scale({2, 0.5f, 1});
  corners = rect.world_corners();
  expect_near(corners[0], {440, 335});
  expect_near(corners[2], {840, 385});
}

TEST_F(LayoutTest, AChildSetUprightInWorldStaysUprightOnATurnedParent) {
  hv::GameObject& map = element("Map", {0, 0}, {300, 300});
  map.transform().set_local_euler_angles({0, 0, 30});
  hv::GameObject& icon = element("Icon", {0, 0}, {10, 10}, &map);
  icon.transform().set_local_position({100, 0, 0});
  // Sets the world rotation, so the icon's local one has to undo the map's 30 degrees. Its
  // position was given in the map's space and still turns with the map.
  icon.transform().set_rotation(hv::k_identity);
  const auto corners = icon.get_component<hv::RectTransform>()->world_corners();
  // Its edges are axis-aligned again, and its centre was carried round by the map's turn.
  EXPECT_NEAR(corners[0].y, corners[3].y, 1e-3f);
  EXPECT_NEAR(corners[0].x, corners[1].x, 1e-3f);
  const float c = std::cos(glm::radians(30.0f)), s = std::sin(glm::radians(30.0f));
  // 100 units along the turned x axis are about (86.6, 50), so the centre lands near (726.6, 410).
  expect_near((corners[0] + corners[2]) * 0.5f, hv::Vec2(640 + 100 * c, 360 + 100 * s));
}

TEST_F(LayoutTest, SetSizeWorksThroughStretchedAnchors) {
  auto& rect = *element("Panel", {0, 0}, {0, 0}).get_component<hv::RectTransform>();
  rect.anchor_min = {0, 0};
  rect.anchor_max = {1, 1};
  rect.set_size({100, 60});
  expect_near(rect.size(), {100, 60});
  // Size is the span of the anchors plus size_delta: 1280 - 1180 is 100 and 720 - 660 is 60.
  expect_near(rect.size_delta, {-1180, -660});
}

TEST(CanvasScale, MatchesWidthOrHeightInLogSpace) {
  struct Case {
    hv::Vec2 screen;
    float match;
    float scale;
  };
  // 2560 by 720 is 2 times the reference width and 1 times its height. Halfway between their
  // logarithms is the square root of 2, about 1.414, where a plain average would give 1.5.
  const Case cases[] = {
      {{1280, 720}, 0.5f, 1.0f},   {{1920, 1080}, 0.5f, 1.5f},  {{640, 360}, 0.5f, 0.5f},
      {{2560, 720}, 0.0f, 2.0f},   {{2560, 720}, 1.0f, 1.0f},   {{2560, 720}, 0.5f, std::sqrt(2.0f)},
  };
  for (const Case& c : cases) {
    hv::Canvas canvas;
    canvas.match_width_or_height = c.match;
    EXPECT_NEAR(canvas.scale_factor(c.screen), c.scale, 1e-5f) << c.screen.x << "x" << c.screen.y << " match " << c.match;
    EXPECT_NEAR(canvas.size(c.screen).x, c.screen.x / c.scale, 1e-2f);
  }
}

TEST_F(LayoutTest, AnElementKeepsItsPlaceOnTheScreenAtAnyResolution) {
  // A 100-unit square in the top right corner.
  hv::GameObject& corner = element("Pause", {0, 0}, {100, 100});
  auto& rect = *corner.get_component<hv::RectTransform>();
  rect.anchor_min = rect.anchor_max = rect.pivot = {1, 1};
  struct Case {
    hv::Vec2 screen, point;
    bool hit;
  };
  // At 1920 by 1080 the square covers x from 1770 and y from 930 up to the corner. The point at
  // 1845 is 1230 times 1.5, and 1760 is ten pixels short of the left edge.
  const Case cases[] = {
      {{1280, 720}, {1230, 670}, true},
      {{1920, 1080}, {1845, 1005}, true},  // the same place, 1.5 pixels per unit
      {{1920, 1080}, {1230, 670}, false},  // the old pixel is now mid-screen
      {{1920, 1080}, {1919, 1079}, true},
      {{1920, 1080}, {1760, 1005}, false},  // 150 pixels is the square's width there
  };
  for (const Case& c : cases) {
    ui.set_screen_size(c.screen.x, c.screen.y);
    EXPECT_EQ(ui.raycast_screen(c.point) == corner.get_component<hv::Image>(), c.hit)
        << c.point.x << "," << c.point.y << " on " << c.screen.x << "x" << c.screen.y;
  }
}

TEST_F(LayoutTest, RaycastFindsTheTopmostActiveTarget) {
  // Back covers x 440 to 840 and Front 590 to 690, so 800 meets Back alone and 1000 meets neither.
  hv::GameObject& back = element("Back", {0, 0}, {400, 400});
  hv::GameObject& front = element("Front", {0, 0}, {100, 100});
  const hv::Vec2 centre{640, 360};
  EXPECT_EQ(ui.raycast(centre), front.get_component<hv::Image>()) << "later in scene order draws on top";
  EXPECT_EQ(ui.raycast({800, 360}), back.get_component<hv::Image>());
  EXPECT_EQ(ui.raycast({1000, 360}), nullptr);

  front.get_component<hv::Image>()->raycast_target = false;
  EXPECT_EQ(ui.raycast(centre), back.get_component<hv::Image>()) << "not a raycast target";
  front.get_component<hv::Image>()->raycast_target = true;
  front.set_active(false);
  EXPECT_EQ(ui.raycast(centre), back.get_component<hv::Image>()) << "inactive";
  front.set_active(true);

  // A higher sort order puts a canvas on top even when it comes first in the scene.
  canvas->sort_order = 5;
  // The new canvas keeps its default sort order; the first one is put above it with 5 and then
  // below it with -1. Cover lies under the same centre point both times.
  hv::GameObject& other_canvas = world.create_object("Overlay");
  other_canvas.add_component<hv::Canvas>();
  hv::GameObject& cover = world.create_object("Cover", &other_canvas.transform());
  cover.add_component<hv::RectTransform>().size_delta = {1000, 1000};
  cover.add_component<hv::Image>();
  EXPECT_EQ(ui.raycast(centre), front.get_component<hv::Image>());
  canvas->sort_order = -1;
  EXPECT_EQ(ui.raycast(centre), cover.get_component<hv::Image>());
}

TEST_F(LayoutTest, ATurnedElementIsHitInsideItsTurnedRectOnly) {
  hv::GameObject& bar = element("Bar", {0, 0}, {200, 20});
  // Turned upright, the bar covers x 630 to 650 and y 260 to 460. The first point would miss the
  // unturned bar and the second would hit it.
  bar.transform().set_local_euler_angles({0, 0, 90});
  const hv::Image* image = bar.get_component<hv::Image>();
  EXPECT_EQ(ui.raycast({640, 450}), image);
  EXPECT_EQ(ui.raycast({720, 360}), nullptr);
}

TEST_F(LayoutTest, AnElementScaledToNothingIsNeverHit) {
  hv::GameObject& dot = element("Dot", {0, 0}, {100, 100});
  // The rect shrinks to a line at x 640, and the point lies right on it, yet there is no area to
  // hit.
  dot.transform().set_local_scale({0, 1, 1});
  EXPECT_EQ(ui.raycast({640, 360}), nullptr);
}

}  // namespace
}  // namespace ui_test
