// World-space canvases: sized by their own rectangle and placed by their transform, and never
// hit by pointers, so they cannot swallow a click meant for the screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui_fixture.hpp"

namespace ui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class WorldCanvasTest : public UiTest {
protected:
  /// A world canvas of `size` units at `position`, scaled by `scale` into metres.
  hv::Canvas& world_canvas(hv::Vec2 size, hv::Vec3 position = hv::Vec3(0.0f), float scale = 1.0f) {
    auto& go = world.create_object("Bar");
    go.transform().set_position(position);
    go.transform().set_local_scale(hv::Vec3(scale));
    auto& c = go.add_component<hv::Canvas>();
    c.render_mode = hv::CanvasRenderMode::world_space;
    go.add_component<hv::RectTransform>().size_delta = size;
    return c;
  }
};

TEST_F(WorldCanvasTest, ItsButtonTakesNoPointerAndTheScreenButtonUnderneathStillDoes) {
  hv::Button& screen_button = button("Play");
  screen_button.on_click.push_back(bind("record", 1));
  // The world canvas is as large as the screen and sorted above it: were it hit-tested as a
  // screen canvas it would take every click.
  hv::Canvas& bar = world_canvas({1280, 720});
  bar.sort_order = 10;
  hv::Button& world_button = button("Cover", {0, 0}, &bar.game_object());
  world_button.game_object().get_component<hv::RectTransform>()->size_delta = {1280, 720};
  world_button.on_press.push_back(bind("record", 9));
  world_button.on_click.push_back(bind("record", 9));

  EXPECT_EQ(ui.raycast_screen(k_centre), screen_button.game_object().get_component<hv::Image>());
  mouse_click(k_centre);
  EXPECT_THAT(calls(), ElementsAre("record 1"));

  calls().clear();
  canvas_object->set_active(false);
  EXPECT_EQ(ui.raycast_screen(k_centre), nullptr);
  EXPECT_EQ(ui.raycast({640, 360}), nullptr);
  mouse_click(k_centre);
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(WorldCanvasTest, ItsElementsLayOutInItsOwnRectangleOnAnyScreen) {
  hv::Canvas& bar = world_canvas({100, 12});
  hv::GameObject& fill = world.create_object("Fill", &bar.transform());
  auto& rect = fill.add_component<hv::RectTransform>();
  rect.anchor_min = hv::Vec2(0.0f);
  rect.anchor_max = hv::Vec2(1.0f);
  rect.size_delta = hv::Vec2(0.0f);
  for (hv::Vec2 screen : {hv::Vec2(1280, 720), hv::Vec2(1920, 1080), hv::Vec2(300, 900)}) {
    ui.set_screen_size(screen.x, screen.y);
    EXPECT_FLOAT_EQ(bar.scale_factor(), 1.0f);
    EXPECT_EQ(rect.size(), hv::Vec2(100, 12)) << screen.x << " x " << screen.y;
    EXPECT_EQ(rect.world_corners()[0], hv::Vec2(0, 0));
    EXPECT_EQ(rect.world_corners()[2], hv::Vec2(100, 12));
  }
}

TEST_F(WorldCanvasTest, ItsTransformPlacesItsRectangleInTheWorld) {
  struct Case {
    const char* name;
    hv::Vec3 euler;
    bool billboard;
    hv::Vec3 right;  // where canvas x runs in the world
  };
  const hv::Quat camera = hv::quat_from_euler({0, 180, 0});  // looking back along −z
  const Case cases[] = {
      {"unturned", {0, 0, 0}, false, {1, 0, 0}},
      {"turned a quarter about y", {0, 90, 0}, false, {0, 0, -1}},
      {"billboard ignores its own turn", {0, 90, 0}, true, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.unload_all();
    hv::Canvas& bar = world_canvas({100, 12}, {1, 2, 3}, 0.01f);
    bar.transform().set_rotation(hv::quat_from_euler(c.euler));
    bar.billboard = c.billboard;
    const hv::Mat4 m = bar.canvas_to_world(camera);
    auto world_of = [&](hv::Vec2 p) { return hv::Vec3(m * hv::Vec4(p, 0, 1)); };
    // The pivot (the middle) sits at the object; 100 units at scale 0.01 span one metre.
    const hv::Vec3 middle = world_of({50, 6}), left = world_of({0, 6}), top = world_of({50, 12});
    EXPECT_NEAR(glm::length(middle - hv::Vec3(1, 2, 3)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length((middle - left) * 2.0f - c.right), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(top - middle - hv::Vec3(0, 0.06f, 0)), 0.0f, 1e-5f);
  }
}

}  // namespace
}  // namespace ui_test
