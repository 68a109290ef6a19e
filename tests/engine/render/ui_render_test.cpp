// The UI pass: images plain and filled, text, button tints, circle masks, canvas order and scale.

#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace render_test {
namespace {

// Draws small canvases through the renderer and reads the frame back, checking colours at chosen
// points or counting the pixels that match. A test builds its elements with the fixture's helpers,
// calls frame() for the finished pixels and then samples them. Positions are mostly in canvas
// units with y running upwards, and px() turns them into pixels; the checks on frame scaling and
// on the overlay use raw pixels instead. Tests that run a table of cases share one world, so they
// unload it before building the next case.
const hv::Vec4 k_red{1.0f, 0.0f, 0.0f, 1.0f};
const hv::Vec4 k_green{0.0f, 1.0f, 0.0f, 1.0f};
const hv::Vec4 k_blue{0.0f, 0.0f, 1.0f, 1.0f};
const hv::Vec4 k_white{1.0f, 1.0f, 1.0f, 1.0f};
const hv::Vec4 k_background = hv::Camera::k_default_background;

// Lets expectations name canvas points whatever the frame's size. The regions given to count() get
// no such conversion, so callers wrap their bounds in px() themselves.
class UiRender : public RenderTest {
protected:
  /// The pixel at canvas point `c`.
  static hv::Vec4 at(const hv::Pixels& p, hv::Vec2 c) { return p.at(px(c.x), px(c.y)); }
};

TEST_F(UiRender, AnImageFillsItsRectangleInItsColour) {
  auto& canvas = add_canvas();
  // The position is the rectangle's centre, so this box spans x 200 to 400 and y 150 to 250. The
  // samples below lie 5 units inside its lower left corner, then 10 units outside its left and top
  // edges.
  add_image(canvas.game_object(), "Box", {300.0f, 200.0f}, {200.0f, 100.0f}, k_red);
  const hv::Pixels p = frame();
  EXPECT_TRUE(near(at(p, {300.0f, 200.0f}), k_red));
  EXPECT_TRUE(near(at(p, {205.0f, 155.0f}), k_red));
  EXPECT_TRUE(near(at(p, {190.0f, 200.0f}), k_background));
  EXPECT_TRUE(near(at(p, {300.0f, 260.0f}), k_background));
  const int red = count(p, 0, 0, p.width, p.height, [](hv::Vec4 c) { return near(c, k_red); });
  // Both sides are in pixels. The allowance of 250 absorbs edge rows and columns that rounding or
  // blending may gain or lose.
  EXPECT_NEAR(red, px(200.0f) * px(100.0f), 250);
}

struct FillCase {
  const char* name;
  hv::FillMethod method;
  // The meaning depends on the method: horizontal takes 0 for left and 1 for right, vertical 0 for
  // bottom and 1 for top, and radial360 counts bottom, right, top, left from 0 to 3.
  int origin;
  float amount;
  std::vector<hv::Vec2> filled;  // points in the rectangle, each axis −1..1
  std::vector<hv::Vec2> empty;
};

TEST_F(UiRender, FilledImagesDrawTheirAmountFromTheirOrigin) {
  using hv::FillMethod;
  // Radial points can be checked by their angle from the start of the sweep. For the eighth, 0.125
  // of a turn is 45 degrees from straight down towards the left: (-0.5, -0.9) lies at about 29
  // degrees and is filled, while (-0.9, -0.5) lies at about 61 and stays empty.
  const FillCase cases[] = {
      {"horizontal from the left", FillMethod::horizontal, 0, 0.5f, {{-0.5f, 0.0f}, {-0.9f, 0.9f}}, {{0.5f, 0.0f}, {0.1f, -0.9f}}},
      {"horizontal from the right", FillMethod::horizontal, 1, 0.5f, {{0.5f, 0.0f}}, {{-0.5f, 0.0f}}},
      {"horizontal at 0.25", FillMethod::horizontal, 0, 0.25f, {{-0.6f, 0.0f}}, {{-0.4f, 0.0f}}},
      {"vertical from the bottom", FillMethod::vertical, 0, 0.5f, {{0.0f, -0.5f}}, {{0.0f, 0.5f}}},
      {"vertical from the top", FillMethod::vertical, 1, 0.5f, {{0.0f, 0.5f}}, {{0.0f, -0.5f}}},
      // Radial sweeps run clockwise from the middle of their origin's edge.
      {"radial from the bottom", FillMethod::radial360, 0, 0.25f, {{-0.5f, -0.5f}}, {{0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}}},
      {"radial from the right", FillMethod::radial360, 1, 0.25f, {{0.5f, -0.5f}}, {{0.5f, 0.5f}, {-0.5f, -0.5f}}},
      {"radial from the top", FillMethod::radial360, 2, 0.25f, {{0.5f, 0.5f}}, {{-0.5f, 0.5f}, {0.5f, -0.5f}}},
      {"radial from the left", FillMethod::radial360, 3, 0.25f, {{-0.5f, 0.5f}}, {{-0.5f, -0.5f}, {0.5f, 0.5f}}},
      {"radial three quarters", FillMethod::radial360, 0, 0.75f, {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}}, {{0.5f, -0.5f}}},
      // An eighth reaches exactly the corner: the sweep's edge is the diagonal.
      {"radial eighth", FillMethod::radial360, 0, 0.125f, {{-0.5f, -0.9f}, {-0.85f, -0.95f}}, {{-0.9f, -0.5f}, {0.2f, -0.9f}}},
      {"radial full", FillMethod::radial360, 0, 1.0f, {{0.95f, 0.95f}, {-0.95f, -0.95f}, {0.05f, -0.95f}}, {}},
      {"nothing", FillMethod::horizontal, 0, 0.0f, {}, {{-0.9f, 0.0f}, {0.0f, 0.0f}}},
  };
  // The rectangle must stay square: with unequal halves a 45 degree sweep would no longer end at
  // the corner, and the eighth case would need other points.
  const hv::Vec2 center{640.0f, 360.0f}, half{200.0f, 200.0f};
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's canvas, whose green could otherwise show at points that this case
    // expects empty. References taken from the world in an earlier round must not be used after
    // this.
    world.unload_all();
    auto& canvas = add_canvas();
    auto& image = add_image(canvas.game_object(), "Fill", center, half * 2.0f, k_green);
    image.type = hv::ImageType::filled;
    image.fill_method = c.method;
    image.fill_origin = c.origin;
    image.set_fill_amount(c.amount);
    const hv::Pixels p = frame(std::string("_") + c.name);
    // Scales the relative point to canvas units: (-0.5, 0) becomes (640 - 100, 360), which is
    // (540, 360).
    for (hv::Vec2 q : c.filled) EXPECT_TRUE(near(at(p, center + q * half), k_green)) << "at " << q.x << ", " << q.y;
    for (hv::Vec2 q : c.empty) EXPECT_TRUE(near(at(p, center + q * half), k_background)) << "at " << q.x << ", " << q.y;
  }
}

TEST_F(UiRender, TextDrawsItsGlyphsInItsColourInsideItsRectangle) {
  auto& canvas = add_canvas();
  // A black backdrop over the whole canvas, so that a red channel above 0.1 can only come from the
  // text. The default background could not promise that.
  add_image(canvas.game_object(), "Backdrop", {640.0f, 360.0f}, {1280.0f, 720.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
  auto& label = add_element(canvas.game_object(), "Label", {640.0f, 360.0f}, {600.0f, 120.0f}).add_component<hv::Text>();
  label.set_text("Hopvale");
  label.font_size = 64.0f;
  const hv::Pixels p = frame();
  // Two thresholds for two questions: white accepts only nearly solid strokes, while ink also
  // catches faint, blended glyph edges and so makes the checks for stray drawing stricter.
  auto white = [](hv::Vec4 c) { return c.x > 0.9f && c.y > 0.9f && c.z > 0.9f; };
  auto ink = [](hv::Vec4 c) { return c.x > 0.1f; };
  // The label's own rectangle: 640 ± 300 across and 360 ± 60 up. The stray ink checks below start
  // 20 units beyond its bottom and top edges.
  const int inside = count(p, px(340.0f), px(300.0f), px(940.0f), px(420.0f), white);
  EXPECT_GT(inside, 400) << "the glyphs' solid strokes";
  EXPECT_LT(inside, px(600.0f) * px(120.0f) / 2) << "letters, not a filled block";
  EXPECT_EQ(count(p, 0, 0, p.width, px(280.0f), ink), 0) << "nothing below the label";
  EXPECT_EQ(count(p, 0, px(440.0f), p.width, p.height, ink), 0) << "nothing above the label";
}

TEST_F(UiRender, TextAlignmentPlacesTheInkInItsCorner) {
  struct Case {
    hv::TextAnchor anchor;
    bool left, top;
  };
  // All four corners are covered, so an implementation that mixes up or ignores either axis fails
  // at least one case.
  for (const Case& c : {Case{hv::TextAnchor::upper_left, true, true}, Case{hv::TextAnchor::lower_right, false, false},
                        Case{hv::TextAnchor::lower_left, true, false}, Case{hv::TextAnchor::upper_right, false, true}}) {
    SCOPED_TRACE(static_cast<int>(c.anchor));
    world.unload_all();
    auto& canvas = add_canvas();
    auto& label = add_element(canvas.game_object(), "Label", {640.0f, 360.0f}, {1000.0f, 500.0f}).add_component<hv::Text>();
    label.set_text("OK");
    label.font_size = 60.0f;
    label.alignment = c.anchor;
    const hv::Pixels p = frame();
    auto white = [](hv::Vec4 v) { return v.x > 0.9f && v.y > 0.9f && v.z > 0.9f; };
    // The label is centred on the canvas, so the frame's halves are also the label's halves. The
    // word is short enough to stay within one quarter of the 1000 × 500 rectangle.
    const int left = count(p, 0, 0, p.width / 2, p.height, white), right = count(p, p.width / 2, 0, p.width, p.height, white);
    const int bottom = count(p, 0, 0, p.width, p.height / 2, white), top = count(p, 0, p.height / 2, p.width, p.height, white);
    // Picks the half that should hold the ink, and the next line demands that the other is empty.
    // For upper_left, left must exceed 50 pixels and right must be 0.
    EXPECT_GT(c.left ? left : right, 50);
    EXPECT_EQ(c.left ? right : left, 0);
    EXPECT_GT(c.top ? top : bottom, 50);
    EXPECT_EQ(c.top ? bottom : top, 0);
  }
}

TEST_F(UiRender, ALongTextWrapsBetweenWordsInsideItsWidth) {
  auto& canvas = add_canvas();
  // The rectangle spans x 520 to 760. The side checks below sit 5 units further out, at 515 and
  // 765, which leaves room for a blended edge.
  auto& label = add_element(canvas.game_object(), "Label", {640.0f, 360.0f}, {240.0f, 600.0f}).add_component<hv::Text>();
  label.set_text("Fill Health_Bar By Eating Food");
  label.font_size = 40.0f;
  const hv::Pixels p = frame();
  auto white = [](hv::Vec4 v) { return v.x > 0.9f && v.y > 0.9f && v.z > 0.9f; };
  EXPECT_EQ(count(p, 0, 0, px(515.0f), p.height, white), 0);
  EXPECT_EQ(count(p, px(765.0f), 0, p.width, p.height, white), 0);
  // Several lines: ink above and below the middle band of one line's height.
  EXPECT_GT(count(p, 0, px(400.0f), p.width, p.height, white), 50);
  // Together with the count above 400 this proves the wrap: the band from 320 to 400 is twice the
  // font size, so one centred line would not put ink on both sides of it.
  EXPECT_GT(count(p, 0, 0, p.width, px(320.0f), white), 50);
}

TEST_F(UiRender, AButtonTintsItsImageByItsState) {
  auto& canvas = add_canvas();
  auto& image = add_image(canvas.game_object(), "Button", {640.0f, 360.0f}, {300.0f, 100.0f}, {1.0f, 1.0f, 0.5f, 1.0f});
  auto& button = image.game_object().add_component<hv::Button>();
  // Tints multiply the image's colour channel by channel. Half grey over (1, 1, 0.5) gives (0.5,
  // 0.5, 0.25), and the disabled 0.2 gives (0.2, 0.2, 0.1). The image's uneven blue shows that the
  // tint is not simply replacing its colour.
  button.pressed_color = {0.5f, 0.5f, 0.5f, 1.0f};
  button.disabled_color = {0.2f, 0.2f, 0.2f, 1.0f};
  EXPECT_TRUE(near(at(frame("_normal"), {640.0f, 360.0f}), {1.0f, 1.0f, 0.5f, 1.0f}));
  std::string error;
  // The status text is empty on success; keeping it in error lets a failure print the reason.
  ASSERT_TRUE((error = ui.press(button).text()).empty()) << error;
  EXPECT_TRUE(near(at(frame("_pressed"), {640.0f, 360.0f}), {0.5f, 0.5f, 0.25f, 1.0f}));
  // Ends the press before the button is disabled, so the last frame tests the disabled tint
  // without a press still held.
  ASSERT_TRUE((error = ui.release(button).text()).empty()) << error;
  button.interactable = false;
  EXPECT_TRUE(near(at(frame("_disabled"), {640.0f, 360.0f}), {0.2f, 0.2f, 0.1f, 1.0f}));
}

TEST_F(UiRender, ACircleImageMasksItsChildrenToTheCircle) {
  auto& canvas = add_canvas();
  auto& map = add_image(canvas.game_object(), "Map", {640.0f, 360.0f}, {400.0f, 400.0f}, k_white);
  // This sprite is what makes the map a mask as well as a picture: its children are cut to the
  // circle of radius 200 about its centre.
  map.sprite = "circle";
  // A child's position counts from its parent's lower left corner, so (200, 200) is the map's
  // centre. The ground therefore reaches 300 units from it on each side, well past the map.
  add_image(map.game_object(), "Ground", {200.0f, 200.0f}, {600.0f, 600.0f}, k_green);  // larger than the map
  add_image(canvas.game_object(), "After", {1100.0f, 360.0f}, {100.0f, 100.0f}, k_blue);  // a sibling: not masked
  const hv::Pixels p = frame();
  EXPECT_TRUE(near(at(p, {640.0f, 360.0f}), k_green));
  EXPECT_TRUE(near(at(p, {640.0f + 190.0f, 360.0f}), k_green)) << "inside the rim";
  // The point is about 255 units from the centre (180 times the square root of 2), so it is inside
  // the map's square but outside its circle.
  EXPECT_TRUE(near(at(p, {640.0f + 180.0f, 360.0f + 180.0f}), k_background)) << "the map's corner, outside the circle";
  EXPECT_TRUE(near(at(p, {640.0f + 260.0f, 360.0f}), k_background)) << "the child beyond the map";
  EXPECT_TRUE(near(at(p, {1100.0f, 360.0f}), k_blue));
}

TEST_F(UiRender, HigherSortOrderCanvasesDrawOnTop) {
  // Made first on purpose: by scene order alone the green canvas would be drawn later and cover
  // the red one.
  auto& top = add_canvas(1);
  add_image(top.game_object(), "Red", {640.0f, 360.0f}, {400.0f, 400.0f}, k_red);
  auto& bottom = add_canvas(0);  // later in scene order, lower sort order
  add_image(bottom.game_object(), "Green", {640.0f, 360.0f}, {600.0f, 600.0f}, k_green);
  const hv::Pixels p = frame();
  EXPECT_TRUE(near(at(p, {640.0f, 360.0f}), k_red));
  // At 250 units from the centre the point is past red's half width of 200 but within green's 300.
  EXPECT_TRUE(near(at(p, {640.0f + 250.0f, 360.0f}), k_green));
}

TEST_F(UiRender, TheCanvasScalesWithTheFrame) {
  auto& canvas = add_canvas();
  add_image(canvas.game_object(), "Corner", {100.0f, 100.0f}, {100.0f, 100.0f}, k_red);
  const hv::Pixels small = frame("_small");
  EXPECT_TRUE(near(small.at(50, 50), k_red));
  EXPECT_TRUE(near(small.at(90, 90), k_background));
  // At this size one canvas unit is one pixel, so the box covers pixels 50 to 150. Pixel 140 turns
  // red only if the canvas has grown with the frame.
  renderer->resize(1280, 720);
  EXPECT_EQ(ui.screen_size(), hv::Vec2(1280.0f, 720.0f));
  const hv::Pixels large = frame("_large");
  ASSERT_EQ(large.width, 1280);
  EXPECT_TRUE(near(large.at(100, 100), k_red));
  EXPECT_TRUE(near(large.at(140, 140), k_red));
  EXPECT_TRUE(near(large.at(160, 160), k_background));
}

TEST_F(UiRender, HiddenElementsAndCanvasesAreNotDrawn) {
  struct Case {
    const char* name;
    std::function<void(hv::Canvas&, hv::Image&)> hide;
  };
  const Case cases[] = {
      {"element inactive", [](hv::Canvas&, hv::Image& i) { i.game_object().set_active(false); }},
      {"image disabled", [](hv::Canvas&, hv::Image& i) { i.set_enabled(false); }},
      {"canvas disabled", [](hv::Canvas& c, hv::Image&) { c.set_enabled(false); }},
      {"canvas inactive", [](hv::Canvas& c, hv::Image&) { c.game_object().set_active(false); }},
      {"transparent", [](hv::Canvas&, hv::Image& i) { i.color.w = 0.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.unload_all();
    auto& canvas = add_canvas();
    auto& image = add_image(canvas.game_object(), "Box", {640.0f, 360.0f}, {200.0f, 200.0f}, k_red);
    // Proves that the box was visible first, so the background seen in the next frame is due to
    // hide() and not to a broken setup. It also makes the change happen on elements that have
    // already been drawn once.
    EXPECT_TRUE(near(at(frame(), {640.0f, 360.0f}), k_red));
    c.hide(canvas, image);
    EXPECT_TRUE(near(at(frame(), {640.0f, 360.0f}), k_background));
  }
}

TEST_F(UiRender, AButtonWithAShortcutShowsTheKeyInItsCorner) {
  auto& canvas = add_canvas();
  auto& image = add_image(canvas.game_object(), "Eat", {640.0f, 360.0f}, {240.0f, 160.0f}, k_green);
  auto& button = image.game_object().add_component<hv::Button>();
  auto white = [](hv::Vec4 c) { return c.x > 0.85f && c.y > 0.85f && c.z > 0.85f; };
  // The button spans x 520 to 760 and y 280 to 440, so its top right quarter starts at its centre.
  // The green image never counts as white, because its red and blue are 0.
  const int x0 = px(640.0f), y0 = px(360.0f), x1 = px(760.0f), y1 = px(440.0f);  // the top right quarter
  EXPECT_EQ(count(frame("_none"), x0, y0, x1, y1, white), 0);
  button.shortcut = hv::Key::e;
  EXPECT_GT(count(frame("_e"), x0, y0, x1, y1, white), 10);
}

TEST_F(UiRender, OverlayShapesAndTextShowOverTheUiForOneFrame) {
  auto& canvas = add_canvas(5);
  add_image(canvas.game_object(), "Panel", {640.0f, 360.0f}, {1280.0f, 720.0f}, k_green);
  // Overlay shapes are given in frame pixels by two opposite corners, not by centre and size,
  // which is why the checks read p directly without px(). They must be queued before the frame
  // that should show them.
  renderer->overlay_rect({100.0f, 100.0f}, {300.0f, 200.0f}, k_red);
  renderer->overlay_text({320.0f, 100.0f}, {620.0f, 300.0f}, "Ad", 80.0f, k_white);
  hv::Pixels p = frame("_on");
  EXPECT_TRUE(near(p.at(200, 150), k_red)) << "over the highest canvas";
  EXPECT_GT(count(p, 320, 100, 620, 300, [](hv::Vec4 c) { return near(c, k_white); }), 100);
  // Nothing is queued again, so this frame must show the plain panel: overlay requests last for a
  // single frame.
  p = frame("_gone");
  EXPECT_TRUE(near(p.at(200, 150), k_green));
  EXPECT_EQ(count(p, 320, 100, 620, 300, [](hv::Vec4 c) { return near(c, k_white); }), 0);
}

// The window reports a new drawable size once, and the renderer passes it on to the UI.
TEST_F(UiRender, AResizedWindowReachesTheRendererAndTheUi) {
  hv::Window& window = *gpu();
  const int old_width = window.width(), old_height = window.height();
  window.set_size(320, 200);
  ASSERT_TRUE(window.poll_resize());
  EXPECT_EQ(window.width(), 320);
  EXPECT_EQ(window.height(), 200);
  // The first poll used up the report, so a second one without a new size must return false.
  EXPECT_FALSE(window.poll_resize());
  renderer->resize(window.width(), window.height());
  EXPECT_EQ(ui.screen_size(), hv::Vec2(320.0f, 200.0f));
  EXPECT_EQ(frame().width, 320);
  // Restores the size, and the poll after it takes the resulting report, so neither the small
  // window nor an unread resize is left behind.
  window.set_size(old_width, old_height);
  window.poll_resize();
}

}  // namespace
}  // namespace render_test
