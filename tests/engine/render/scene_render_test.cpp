// The 3D pass: what the main camera sees, lit, shadowed, fogged, culled, and only while active.

#include <gtest/gtest.h>

#include "engine/render/models.hpp"
#include "render_fixture.hpp"

namespace render_test {
namespace {

// Builds small 3D scenes, draws them offscreen and checks chosen pixels and the renderer's
// counters. A test adds a camera, perhaps lights and an environment, then meshes; frame() steps
// the world and returns the picture, and a world position is projected through the main camera to
// find the pixel to look at. Counters are read after the frame they describe. Tests that loop over
// cases unload the world first, since one world serves the whole test. The later tests reuse these
// helpers to compare merged static scenery, and the shadows it casts, with what separate meshes
// give.
class SceneRender : public RenderTest {
protected:
  hv::Vec4 center_pixel(const hv::Pixels& p) const { return p.at(p.width / 2, p.height / 2); }
  // The point is projected through the camera as it is now, so the camera must not have moved
  // since the frame was taken, and a main camera must exist. The clamp keeps the index inside the
  // picture: a point off screen reads an edge pixel.
  hv::Vec4 pixel_of(const hv::Pixels& p, hv::Vec3 world_point) {
    const hv::Vec3 s = hv::Camera::main(world)->world_to_screen_point(world_point, hv::Vec2(k_width, k_height));
    return p.at(std::clamp(static_cast<int>(s.x), 0, p.width - 1), std::clamp(static_cast<int>(s.y), 0, p.height - 1));
  }
};

TEST_F(SceneRender, DrawsALitBoxWhereTheCameraLooks) {
  add_camera({0.0f, 1.0f, -5.0f}, {0.0f, 0.0f, 0.0f});
  add_light({0.2f, -0.6f, 1.0f});  // from behind the camera, so the facing side is lit
  clear_air();
  add_mesh("Box", "box", {0.0f, 0.0f, 0.0f}, &add_material({0.9f, 0.1f, 0.1f, 1.0f}));
  const hv::Pixels p = frame();
  const hv::Vec4 c = center_pixel(p);
  // The material is (0.9, 0.1, 0.1), so a lit face must stay clearly red, with little green or
  // blue.
  EXPECT_GT(c.x, 0.45f) << describe(c);
  EXPECT_LT(c.y, 0.25f) << describe(c);
  EXPECT_LT(c.z, 0.25f) << describe(c);
  // The sky fills the top corner.
  const hv::Vec4 sky = p.at(2, p.height - 3);
  EXPECT_GT(sky.z, sky.x) << describe(sky);
  EXPECT_GE(renderer->stats().meshes, 1);
}

TEST_F(SceneRender, WithoutALightTheDefaultSunLightsTheScene) {
  add_camera({0.0f, 2.0f, -4.0f}, {0.0f, 0.0f, 0.0f});
  clear_air();
  add_mesh("Box", "box", {0.0f, 0.0f, 0.0f}, &add_material({0.8f, 0.8f, 0.8f, 1.0f}));
  const hv::Vec4 sunny = pixel_of(frame("_sun"), {0.0f, 0.5f, 0.0f});
  // Even at zero intensity this light takes the default sun's place, so the top of the box must
  // fall darker by more than 0.3.
  add_light({0.0f, -1.0f, 0.0f}).intensity = 0.0f;  // a light of the scene's own, switched off
  const hv::Vec4 dark = pixel_of(frame("_dark"), {0.0f, 0.5f, 0.0f});
  EXPECT_GT(sunny.x, dark.x + 0.3f) << describe(sunny) << " vs " << describe(dark);
}

// A plane faces up and has no underside: seen from below it must vanish. This pins down the
// winding the renderer culls by in the engine's left-handed frame.
TEST_F(SceneRender, PlanesShowTheirTopAndHideTheirUnderside) {
  struct Case {
    const char* name;
    float camera_y;
    bool visible;
  };
  for (const Case& c : {Case{"above", 6.0f, true}, Case{"below", -6.0f, false}}) {
    SCOPED_TRACE(c.name);
    // Without this the camera and plane of the case before would still be in the scene.
    world.unload_all();
    // The small z offset keeps the view from being exactly vertical, where a look-at has no
    // sideways axis to derive from an up vector.
    auto& camera = add_camera({0.0f, c.camera_y, -0.01f}, {0.0f, 0.0f, 0.0f});
    camera.clear_flags = hv::CameraClear::solid_color;
    camera.background = {0.0f, 0.0f, 1.0f, 1.0f};
    // Unlit green on a blue background leaves two possible answers: the plane's own colour or the
    // background's.
    add_mesh("Plane", "plane", {0.0f, 0.0f, 0.0f}, &add_material({0.0f, 1.0f, 0.0f, 1.0f}, true));
    const hv::Vec4 seen = center_pixel(frame(std::string("_") + c.name));
    if (c.visible) EXPECT_TRUE(near(seen, {0.0f, 1.0f, 0.0f, 1.0f})) << describe(seen);
    else EXPECT_TRUE(near(seen, {0.0f, 0.0f, 1.0f, 1.0f})) << describe(seen);
  }
}

TEST_F(SceneRender, UnlitMaterialShowsItsColourAndATextureTintsIt) {
  auto& camera = add_camera({0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 0.0f});
  camera.clear_flags = hv::CameraClear::solid_color;
  clear_air();
  auto& plain = add_mesh("Plain", "box", {-0.6f, 0.0f, 0.0f}, &add_material({0.2f, 0.4f, 0.8f, 1.0f}, true));
  auto& textured = add_mesh("Textured", "box", {0.6f, 0.0f, 0.0f}, &add_material({1.0f, 1.0f, 1.0f, 1.0f}, true, "checker"));
  (void)plain;
  (void)textured;
  const hv::Pixels p = frame();
  // The sample lies at z = -0.5, the middle of the face turned to the camera, not at the box's
  // centre.
  EXPECT_TRUE(near(pixel_of(p, {-0.6f, 0.0f, -0.5f}), {0.2f, 0.4f, 0.8f, 1.0f})) << describe(pixel_of(p, {-0.6f, 0.0f, -0.5f}));
  // The checker's squares are two greys: many distinct shades appear on the textured face.
  const hv::Vec3 s = hv::Camera::main(world)->world_to_screen_point({0.6f, 0.0f, -0.5f}, hv::Vec2(k_width, k_height));
  // Looks at a 60 × 60 square of pixels around the face's centre. Red and blue must nearly agree,
  // which rules out coloured pixels such as the plain box's, with 0.2 red against 0.8 blue.
  const int light = count(p, static_cast<int>(s.x) - 30, static_cast<int>(s.y) - 30, static_cast<int>(s.x) + 30,
                          static_cast<int>(s.y) + 30, [](hv::Vec4 c) { return c.x > 0.8f && std::abs(c.x - c.z) < 0.05f; });
  // The gap between 0.65 here and 0.8 above leaves shades blended along the squares' edges out of
  // both counts.
  const int dark = count(p, static_cast<int>(s.x) - 30, static_cast<int>(s.y) - 30, static_cast<int>(s.x) + 30,
                         static_cast<int>(s.y) + 30, [](hv::Vec4 c) { return c.x < 0.65f && std::abs(c.x - c.z) < 0.05f; });
  EXPECT_GT(light, 100);
  EXPECT_GT(dark, 100);
}

TEST_F(SceneRender, ATransparentMaterialBlendsWithWhatIsBehindIt) {
  auto& camera = add_camera({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f});
  camera.clear_flags = hv::CameraClear::solid_color;
  clear_air();
  // Scaled by 4 around z = 2, the box reaches from z = 0 to z = 4, wholly behind the glass, which
  // ends at z = -0.5.
  add_mesh("Back", "box", {0.0f, 0.0f, 2.0f}, &add_material({0.0f, 0.0f, 1.0f, 1.0f}, true), hv::Vec3(4.0f));
  add_mesh("Glass", "box", {0.0f, 0.0f, -1.0f}, &add_material({1.0f, 0.0f, 0.0f, 0.5f}, true));
  const hv::Vec4 c = center_pixel(frame());
  // Half red over blue gives (0.5, 0, 0.5). It also shows that the glass is blended once: if its
  // far side were blended as well, red would reach 0.5 + 0.5 × 0.5 = 0.75.
  EXPECT_TRUE(near(c, {0.5f, 0.0f, 0.5f, 1.0f}, 0.06f)) << describe(c);
}

TEST_F(SceneRender, DrawsOnlyActiveObjectsWithEnabledRenderers) {
  struct Case {
    const char* name;
    // Applied between two frames of the same scene, so the box has already been drawn once when it
    // is hidden.
    std::function<void(hv::MeshRenderer&)> hide;
  };
  const Case cases[] = {
      {"object inactive", [](hv::MeshRenderer& r) { r.game_object().set_active(false); }},
      {"renderer disabled", [](hv::MeshRenderer& r) { r.set_enabled(false); }},
      {"parent inactive", [this](hv::MeshRenderer& r) {
         auto& parent = world.create_object("Parent");
         // Only the parent is switched off afterwards; the box's own active flag stays as it was,
         // so this case tests what is inherited.
         r.transform().set_parent(&parent.transform());
         parent.set_active(false);
       }},
      {"destroyed", [this](hv::MeshRenderer& r) { world.destroy(r.game_object()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.unload_all();
    auto& camera = add_camera({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f});
    camera.clear_flags = hv::CameraClear::solid_color;
    camera.background = {0.0f, 0.0f, 0.0f, 1.0f};
    auto& r = add_mesh("Box", "box", {0.0f, 0.0f, 0.0f}, &add_material({1.0f, 1.0f, 1.0f, 1.0f}, true));
    // Proves the box was visible at first; otherwise a black pixel later would say nothing about
    // hiding.
    EXPECT_TRUE(near(center_pixel(frame()), {1.0f, 1.0f, 1.0f, 1.0f}));
    // One case destroys the renderer's object, so `r` must not be used after this call.
    c.hide(r);
    const hv::Vec4 hidden = center_pixel(frame(std::string("_") + c.name));
    EXPECT_TRUE(near(hidden, {0.0f, 0.0f, 0.0f, 1.0f})) << describe(hidden);
  }
}

TEST_F(SceneRender, ABoxCastsItsShadowAlongTheLight) {
  add_camera({0.0f, 9.0f, -9.0f}, {1.0f, 0.0f, 0.0f});
  auto& light = add_light(glm::normalize(hv::Vec3(1.0f, -1.0f, 0.0f)));
  light.shadow_strength = 1.0f;
  clear_air();
  add_mesh("Ground", "plane", {0.0f, 0.0f, 0.0f}, &add_material({0.8f, 0.8f, 0.8f, 1.0f}), hv::Vec3(3.0f));
  add_mesh("Box", "box", {0.0f, 2.0f, 0.0f}, &add_material({0.8f, 0.8f, 0.8f, 1.0f}));
  const hv::Pixels p = frame();
  // The light falls at 45° towards +x: the box's shadow lies 2 units over on the ground.
  const hv::Vec4 shaded = pixel_of(p, {2.0f, 0.0f, 0.0f});
  // The light travels towards +x, so the box at x = 0 cannot shade a point at x = -4.
  const hv::Vec4 lit = pixel_of(p, {-4.0f, 0.0f, 0.0f});
  EXPECT_LT(shaded.x, lit.x * 0.75f) << "shadow " << describe(shaded) << " lit " << describe(lit);

  // With shadows off, the same spot must match the lit sample, which shows that it was dark
  // because of the shadow and not through its shading or the box covering it.
  light.shadows = hv::LightShadows::none;
  const hv::Pixels unshadowed = frame("_off");
  EXPECT_TRUE(near(pixel_of(unshadowed, {2.0f, 0.0f, 0.0f}), lit, 0.05f));
}

TEST_F(SceneRender, FogTurnsFarObjectsIntoTheHorizon) {
  add_camera({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f});
  auto& environment = world.create_object("Environment").add_component<hv::Environment>();
  // The near box's face is about 4.6 units from the camera, before the fog begins; the far one's
  // is over 110 away, well past its end.
  environment.fog_start = 10.0f;
  environment.fog_end = 50.0f;
  add_mesh("Near", "box", {-1.0f, 0.0f, 0.0f}, &add_material({0.0f, 0.0f, 0.0f, 1.0f}, true));
  // At scale 20 the front face stands 10 units before the centre, at z = 90, where it is sampled
  // below. The box is black and unlit, so the colour found there comes from the fog.
  add_mesh("Far", "box", {60.0f, 0.0f, 100.0f}, &add_material({0.0f, 0.0f, 0.0f, 1.0f}, true), hv::Vec3(20.0f));
  const hv::Pixels p = frame();
  EXPECT_TRUE(near(pixel_of(p, {-1.0f, 0.0f, -0.5f}), {0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(near(pixel_of(p, {60.0f, 0.0f, 90.0f}), environment.horizon_color)) << describe(pixel_of(p, {60.0f, 0.0f, 90.0f}));
}

TEST_F(SceneRender, TheMainCameraIsTheOneTaggedMainCamera) {
  // The cameras clear to different colours and there is nothing else to draw, so the centre pixel
  // tells which one was used: red, then green, then the default once both are out.
  auto& tagged = add_camera({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  tagged.clear_flags = hv::CameraClear::solid_color;
  tagged.background = {1.0f, 0.0f, 0.0f, 1.0f};
  auto& other_object = world.create_object("Other");  // earlier in scene order would not matter
  auto& other = other_object.add_component<hv::Camera>();
  other.clear_flags = hv::CameraClear::solid_color;
  other.background = {0.0f, 1.0f, 0.0f, 1.0f};
  EXPECT_TRUE(near(center_pixel(frame()), {1.0f, 0.0f, 0.0f, 1.0f}));
  tagged.game_object().set_active(false);  // no tagged camera: the first active one
  EXPECT_TRUE(near(center_pixel(frame()), {0.0f, 1.0f, 0.0f, 1.0f}));
  other.set_enabled(false);  // none at all: the default background
  EXPECT_TRUE(near(center_pixel(frame()), hv::Camera::k_default_background));
}

TEST_F(SceneRender, ObjectsOutsideTheViewAreCulled) {
  add_camera({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f});
  // The camera looks along +z from z = -5. This sphere is straight ahead, the next is 15 units
  // behind it, and the last is 80 to the side at a depth of only 5.
  add_mesh("Seen", "sphere", {0.0f, 0.0f, 0.0f}, nullptr);
  add_mesh("Behind", "sphere", {0.0f, 0.0f, -20.0f}, nullptr);
  add_mesh("Aside", "sphere", {80.0f, 0.0f, 0.0f}, nullptr);
  frame();
  EXPECT_EQ(renderer->stats().meshes, 1);
  // Drawn and culled add up to the three meshes, so each one is counted in exactly one of them.
  EXPECT_EQ(renderer->stats().culled, 2);
}

TEST_F(SceneRender, AnUnknownMeshIsReportedOnceAndNotDrawn) {
  // Has to exist before the first frame, since that is when the report is expected.
  hv::LogCapture log;
  add_camera({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f});
  add_mesh("Mystery", "dragon", {0.0f, 0.0f, 0.0f}, nullptr);
  frame();
  // A second frame meets the unknown name again; the count below stays at one only if it is not
  // reported anew.
  frame();
  EXPECT_EQ(renderer->stats().meshes, 0);
  EXPECT_EQ(lines_with(log, "\"dragon\""), 1u);
}

// Every built-in model uploads and draws something where it stands.
TEST_F(SceneRender, EveryBuiltInModelDraws) {
  for (std::string_view name : hv::builtin_model_names()) {
    SCOPED_TRACE(std::string(name));
    world.unload_all();
    auto& camera = add_camera({0.0f, 1.5f, -4.0f}, {0.0f, 0.4f, 0.0f});
    camera.clear_flags = hv::CameraClear::solid_color;
    camera.background = {0.0f, 0.0f, 0.0f, 1.0f};
    add_light({0.3f, -0.7f, 0.6f});
    clear_air();
    add_mesh("Model", name, {0.0f, 0.0f, 0.0f}, &add_material({0.9f, 0.9f, 0.9f, 1.0f}));
    const hv::Pixels p = frame(std::string("_") + std::string(name));
    // On a black background a pixel counts as drawn once its channels sum to more than 0.15. Forty
    // of the frame's 230,400 pixels are enough, so small models pass too.
    EXPECT_GT(count(p, 0, 0, p.width, p.height, [](hv::Vec4 c) { return c.x + c.y + c.z > 0.15f; }), 40);
  }
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// Static scenery: merged per look into batches that draw what the separate meshes would.
class StaticBatchRender : public SceneRender {
protected:
  // A lit, shadowed field: a ground, boxes and models in two looks, some far enough for their
  // clustered levels, one outside the view.
  std::vector<hv::MeshRenderer*> field() {
    add_camera({0.0f, 8.0f, -12.0f}, {0.0f, 0.0f, 4.0f});
    auto& light = add_light(glm::normalize(hv::Vec3(0.6f, -1.0f, 0.3f)));
    light.shadow_strength = 1.0f;
    clear_air();
    hv::Material& grass = add_material({0.35f, 0.6f, 0.3f, 1.0f});
    hv::Material& stone = add_material({0.6f, 0.58f, 0.55f, 1.0f}, false, "rock");
    std::vector<hv::MeshRenderer*> out;
    // The box is one unit thick and centred at y = -0.5, which puts its top at y = 0, where the
    // models stand.
    out.push_back(&add_mesh("Ground", "box", {0.0f, -0.5f, 0.0f}, &grass, hv::Vec3(80.0f, 1.0f, 80.0f)));
    out.push_back(&add_mesh("Tree", "tree", {-3.0f, 0.0f, 2.0f}, &grass));
    out.push_back(&add_mesh("FarTree", "tree", {8.0f, 0.0f, 30.0f}, &grass));
    out.push_back(&add_mesh("Rock", "rock", {2.0f, 0.0f, 0.0f}, &stone, hv::Vec3(1.5f)));
    out.push_back(&add_mesh("Box", "box", {0.0f, 1.0f, 4.0f}, &stone));
    // The camera stands at z = -12 and looks towards +z, so this bush is behind it.
    out.push_back(&add_mesh("Behind", "bush", {0.0f, 0.0f, -40.0f}, &grass));
    return out;
  }
  // Counts pixels where red, green or blue differs by more than 3 of 255 steps; alpha is ignored.
  // Both pictures must have the same size, as only the first one's is used.
  static int differing(const hv::Pixels& a, const hv::Pixels& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (!near(a.at(x, y), b.at(x, y), 3.0f / 255.0f)) ++n;
    return n;
  }
};

TEST_F(StaticBatchRender, MergedSceneryDrawsTheSamePictureInFewerCalls) {
  std::vector<hv::MeshRenderer*> scenery = field();
  const hv::Pixels separate = frame("_separate");
  // Kept as a copy, because the next frame brings new counters and both sets are compared below.
  const hv::RenderStats before = renderer->stats();
  for (hv::MeshRenderer* r : scenery) r->static_batch = true;
  const hv::Pixels merged = frame("_merged");
  const hv::RenderStats& after = renderer->stats();
  // All six count as merged, the bush outside the view included; culling is counted apart from it.
  EXPECT_EQ(after.merged_meshes, 6);
  EXPECT_EQ(after.static_batches, 2);  // one per look: plain and rock-textured
  // Members are culled and given their levels one by one, as the separate meshes were.
  EXPECT_EQ(after.culled, before.culled);
  EXPECT_EQ(after.vertices, before.vertices);
  EXPECT_LT(after.draw_calls, before.draw_calls);
  // Shadows included; a pixel here or there may round the other way.
  EXPECT_LT(differing(separate, merged), separate.width * separate.height / 2000);
}

TEST_F(StaticBatchRender, LeavingOrChangingTheSetMergesItAgain) {
  struct Case {
    const char* name;
    std::function<void(hv::MeshRenderer&)> change;
    // What the centre pixel shows once the box has gone or changed: the black background, or the
    // blue of the new material.
    hv::Vec4 expected;
  };
  const Case cases[] = {
      {"object inactive", [](hv::MeshRenderer& r) { r.game_object().set_active(false); }, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"renderer disabled", [](hv::MeshRenderer& r) { r.set_enabled(false); }, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"destroyed", [this](hv::MeshRenderer& r) { world.destroy(r.game_object()); }, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"material swapped",
       [this](hv::MeshRenderer& r) { r.set_material(&add_material({0.0f, 0.0f, 1.0f, 1.0f}, true)); },
       {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.unload_all();
    auto& camera = add_camera({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f});
    camera.clear_flags = hv::CameraClear::solid_color;
    camera.background = {0.0f, 0.0f, 0.0f, 1.0f};
    auto& r = add_mesh("Box", "box", {0.0f, 0.0f, 0.0f}, &add_material({1.0f, 1.0f, 1.0f, 1.0f}, true));
    r.static_batch = true;
    // Shares the first box's material, so the batch still has a member when that box leaves. At x
    // = 3 it is clear of the centre pixel.
    add_mesh("Other", "box", {3.0f, 0.0f, 0.0f}, r.material()).static_batch = true;
    EXPECT_TRUE(near(center_pixel(frame()), {1.0f, 1.0f, 1.0f, 1.0f}));
    // Both boxes must already be merged here, so that the change strikes an existing batch and not
    // a first build.
    EXPECT_EQ(renderer->stats().merged_meshes, 2);
    c.change(r);
    const hv::Vec4 now = center_pixel(frame(std::string("_") + c.name));
    EXPECT_TRUE(near(now, c.expected)) << describe(now);
  }
}

TEST_F(StaticBatchRender, AMovingCasterOverStaticShadowsLeavesThemInPlace) {
  add_camera({0.0f, 9.0f, -9.0f}, {1.0f, 0.0f, 0.0f});
  auto& light = add_light(glm::normalize(hv::Vec3(1.0f, -1.0f, 0.0f)));
  light.shadow_strength = 1.0f;
  clear_air();
  add_mesh("Ground", "plane", {0.0f, 0.0f, 0.0f}, &add_material({0.8f, 0.8f, 0.8f, 1.0f}), hv::Vec3(3.0f)).static_batch = true;
  add_mesh("Box", "box", {0.0f, 2.0f, 0.0f}, &add_material({0.8f, 0.8f, 0.8f, 1.0f})).static_batch = true;
  auto& ball = add_mesh("Ball", "sphere", {-6.0f, 2.0f, 6.0f}, &add_material({0.8f, 0.8f, 0.8f, 1.0f}));
  // Sampled at z = 0 to the left of the box, a spot that neither the box's shadow nor the ball's,
  // cast along z = 6, falls on.
  const hv::Vec4 lit = pixel_of(frame(), {-4.0f, 0.0f, 0.0f});
  // The ball moves every frame, so the map is redrawn over its static layer each time, where the ball moved.
  for (int i = 0; i < 3; ++i) {
    // The ball starts where the first frame had it and then moves one unit a frame, to x = -6, -5
    // and -4.
    ball.transform().set_position({-6.0f + static_cast<float>(i), 2.0f, 6.0f});
    const hv::Pixels p = frame("_" + std::to_string(i));
    const hv::Vec4 box_shadow = pixel_of(p, {2.0f, 0.0f, 0.0f});
    // From a height of 2 at 45° the shadow lands two units further along x, so a ball at -6 shades
    // -4.
    const hv::Vec4 ball_shadow = pixel_of(p, {-4.0f + static_cast<float>(i), 0.0f, 6.0f});
    EXPECT_LT(box_shadow.x, lit.x * 0.75f) << i << " box " << describe(box_shadow);
    EXPECT_LT(ball_shadow.x, lit.x * 0.75f) << i << " ball " << describe(ball_shadow);
    // Where the ball's shadow was a frame ago is lit again (only the texels it touched were redrawn).
    const hv::Vec4 was = pixel_of(p, {-5.0f + static_cast<float>(i), 0.0f, 6.0f});
    // One unit behind the present shadow. For i = 1 that is x = -4, shaded in the frame before;
    // for i = 0 it is -5, where no shadow has been.
    EXPECT_GT(was.x, lit.x * 0.8f) << i << " left behind " << describe(was);
  }
}

}  // namespace
}  // namespace render_test
