// World-space canvases in the 3D view: a bar colours the pixels it projects to, as far as it is
// filled, faces the camera when it is a billboard, and hides behind opaque geometry.

#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace render_test {
namespace {

const hv::Vec4 k_green{0.0f, 1.0f, 0.0f, 1.0f};
const hv::Vec4 k_red{1.0f, 0.0f, 0.0f, 1.0f};
const hv::Vec4 k_blue{0.0f, 0.0f, 1.0f, 1.0f};

class WorldUiRender : public RenderTest {
protected:
  // The camera looks along +z at a bar 2 × 0.4 m at the origin: 200 × 40 units at scale 0.01.
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camera = &add_camera({0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 0.0f});
    camera->clear_flags = hv::CameraClear::solid_color;
    camera->background = k_blue;
    clear_air();
    auto& go = world.create_object("HealthCanvas");
    go.transform().set_local_scale(hv::Vec3(0.01f));
    canvas = &go.add_component<hv::Canvas>();
    canvas->render_mode = hv::CanvasRenderMode::world_space;
    go.add_component<hv::RectTransform>().size_delta = {200.0f, 40.0f};
    bar = &add_image(go, "HealthBar", {100.0f, 20.0f}, {200.0f, 40.0f}, k_green);
    bar->type = hv::ImageType::filled;
  }

  hv::Vec2 screen_of(hv::Vec3 world_point) const {
    return hv::Vec2(camera->world_to_screen_point(world_point, hv::Vec2(k_width, k_height)));
  }
  /// Green pixels along the frame row through the bar's middle.
  int green_in_row(const hv::Pixels& p) const {
    const int y = static_cast<int>(screen_of({0.0f, 0.0f, 0.0f}).y);
    return count(p, 0, y, p.width, y + 1, [](hv::Vec4 c) { return near(c, k_green); });
  }

  hv::Camera* camera = nullptr;
  hv::Canvas* canvas = nullptr;
  hv::Image* bar = nullptr;
};

TEST_F(WorldUiRender, ABarColoursWhereItProjectsAsFarAsItIsFilled) {
  const float left = screen_of({-1.0f, 0.0f, 0.0f}).x, right = screen_of({1.0f, 0.0f, 0.0f}).x;
  ASSERT_GT(right - left, 100.0f);
  for (float amount : {1.0f, 0.5f, 0.25f, 0.0f}) {
    SCOPED_TRACE(amount);
    bar->set_fill_amount(amount);
    const hv::Pixels p = frame(std::string("_").append(std::to_string(static_cast<int>(amount * 100))));
    EXPECT_NEAR(green_in_row(p), (right - left) * amount, 3.0f);
    const int y = static_cast<int>(screen_of({0.0f, 0.0f, 0.0f}).y);
    // Filled from the left; beyond the bar only the background.
    if (amount > 0.0f) {
      EXPECT_TRUE(near(p.at(static_cast<int>(left) + 2, y), k_green));
    }
    EXPECT_TRUE(near(p.at(static_cast<int>(right) + 3, y), k_blue));
    EXPECT_TRUE(near(p.at(static_cast<int>(left) - 3, y), k_blue));
    // 0.4 m tall: nothing a little above it.
    const int above = static_cast<int>(screen_of({0.0f, 0.25f, 0.0f}).y);
    EXPECT_TRUE(near(p.at(static_cast<int>(left) + 2, above), k_blue));
  }
  EXPECT_EQ(renderer->stats().ui_quads, 0);  // nothing of it goes to the screen pass
}

TEST_F(WorldUiRender, ABoxInFrontHidesTheBarAndOneBehindItDoesNot) {
  struct Case {
    const char* name;
    float box_z;
    bool bar_seen;
  };
  const float left = screen_of({-1.0f, 0.0f, 0.0f}).x, right = screen_of({1.0f, 0.0f, 0.0f}).x;
  for (const Case& c : {Case{"in front", -1.5f, false}, Case{"behind", 1.5f, true}}) {
    SCOPED_TRACE(c.name);
    auto& box = add_mesh("Box", "box", {0.0f, 0.0f, c.box_z}, &add_material(k_red, true), hv::Vec3(3.0f, 1.0f, 0.2f));
    const hv::Pixels p = frame(std::string("_") + c.name);
    if (c.bar_seen)
      EXPECT_NEAR(green_in_row(p), right - left, 3.0f);
    else
      EXPECT_EQ(green_in_row(p), 0);
    EXPECT_TRUE(near(p.at(p.width / 2, p.height / 2), c.bar_seen ? k_green : k_red));
    world.destroy(box.game_object());
  }
}

TEST_F(WorldUiRender, OnlyActiveBarsFacingTheViewOrBillboardedShow) {
  struct Case {
    const char* name;
    float turn;  // degrees about y: 90 is edge-on
    bool billboard;
    bool canvas_active;
    bool bar_active;
    bool seen;
  };
  const Case cases[] = {
      {"facing", 0.0f, false, true, true, true},
      {"seen from behind", 180.0f, false, true, true, true},
      {"edge-on", 90.0f, false, true, true, false},
      {"edge-on billboard", 90.0f, true, true, true, true},
      {"canvas hidden", 0.0f, false, false, true, false},
      {"bar hidden", 0.0f, false, true, false, false},
  };
  const float width = screen_of({1.0f, 0.0f, 0.0f}).x - screen_of({-1.0f, 0.0f, 0.0f}).x;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas->transform().set_rotation(hv::quat_from_euler({0.0f, c.turn, 0.0f}));
    canvas->billboard = c.billboard;
    canvas->game_object().set_active(c.canvas_active);
    bar->game_object().set_active(c.bar_active);
    const hv::Pixels p = frame(std::string("_") + c.name);
    if (c.seen)
      EXPECT_NEAR(green_in_row(p), width, 3.0f);
    else
      EXPECT_LE(green_in_row(p), 2);
  }
}

}  // namespace
}  // namespace render_test
