/*
 * Checks how marked objects become icons on a round minimap: where they sit, when they fade or
 * hide, how they turn, which errors are logged when parts are missing or doubled, and how the goal
 * arrow follows the objective text. The usual order is stage_map(), then add_marker(), then
 * commit(), then a step, because icons are created on the first frame and not at commit. The
 * fixture's raw pointers belong to the current world, so after fresh() they are stale until
 * stage_map() runs again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/register.hpp"
#include "engine/ui/text.hpp"
#include "minimap/goal_arrow.hpp"
#include "minimap/map_canvas_controller.hpp"
#include "minimap/map_marker.hpp"
#include "minimap/map_parts.hpp"
#include "minimap/register.hpp"

namespace {

constexpr float k_inner_size = 180.0f;  // inner map 180 x 180: radius 90
// 90 - 3.25 = 86.75: the icon is drawn wholly inside the circle, so its centre stops half its
// width short of the edge.
constexpr float k_rim = 90.0f - 6.5f / 2.0f;  // where a default-sized icon on the rim sits

// With radar and max_radar equal there is no fade band; tests that need one raise max_radar and
// clear hide_out_of_radius.
struct MapSettings {
  float radar = 10.0f;
  float max_radar = 10.0f;
  bool hide_out_of_radius = true;
  bool use_opacity = true;
  float minimal_opacity = 0.3f;
  float scale = 1.0f;
  bool rotate_map = false;
};

// A canvas with the map rig the gameplay scene uses: Map (controller) > InnerMap > MarkerGroup,
// and Map > Arrow; a player; marked objects. Staged like a scene load, so every part wakes
// before anything starts.
class Minimap : public ::testing::Test {
protected:
  // Runs for each test, so the registrations are repeated within one process. Log output is
  // silenced because several tests provoke errors on purpose; log still captures them.
  void SetUp() override {
    hv::register_ui_types();
    register_minimap_types();
    hv::set_log_to_stderr(false);
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  hv::GameObject& ui(std::string_view name, hv::Transform& parent, hv::Vec2 size) {
    auto& go = w().create_object(name, &parent);
    go.add_component<hv::RectTransform>().size_delta = size;
    return go;
  }

  // Leaves staging open so that add_marker() can join the same load; nothing wakes until commit().
  // With arrow_rect false the arrow becomes a plain object without a RectTransform.
  void stage_map(const MapSettings& s = {}, hv::Vec3 player_position = hv::k_zero3, bool arrow_rect = true) {
    w().begin_staging();
    player = &w().create_object("Player");
    player->transform().set_position(player_position);
    auto& canvas_object = w().create_object("Canvas");
    canvas_object.add_component<hv::Canvas>();
    canvas_object.add_component<hv::RectTransform>();
    canvas = &canvas_object;
    map = &ui("Map", canvas_object.transform(), {200.0f, 200.0f});
    controller = &map->add_component<MapCanvasController>();
    controller->playerTransform = player;
    controller->radarDistance = s.radar;
    controller->maxRadarDistance = s.max_radar;
    controller->hideOutOfRadius = s.hide_out_of_radius;
    controller->useOpacity = s.use_opacity;
    controller->minimalOpacity = s.minimal_opacity;
    controller->scale = s.scale;
    controller->rotateMap = s.rotate_map;
    inner = &ui("InnerMap", map->transform(), {k_inner_size, k_inner_size});
    inner->add_component<InnerMap>();
    group = &ui("MarkerGroup", inner->transform(), {0.0f, 0.0f});
    // Anchors at opposite corners plus a size delta of zero make the group as large as the inner
    // map, so icon positions in it are measured from the same centre.
    group->get_component<hv::RectTransform>()->anchor_min = {0.0f, 0.0f};
    group->get_component<hv::RectTransform>()->anchor_max = {1.0f, 1.0f};
    group->add_component<MarkerGroup>();
    arrow = arrow_rect ? &ui("Arrow", map->transform(), {20.0f, 20.0f}) : &w().create_object("Arrow", &map->transform());
    arrow->add_component<hv::Image>().sprite = "arrow";
    arrow->add_component<MapArrow>();
  }

  MapMarker& add_marker(std::string_view name, hv::Vec3 position, std::string_view sprite = "circle") {
    auto& go = w().create_object(name);
    go.transform().set_position(position);
    auto& marker = go.add_component<MapMarker>();
    marker.markerSprite = std::string(sprite);
    return marker;
  }

  void commit() { w().commit_staging(1, "gameplay"); }

  // Follows where the turned x axis points, which gives -180 to 180 degrees, counter-clockwise
  // positive. Use it for turns about z; a tilt out of the plane would distort the result.
  static float angle_z(const hv::Transform& t) {
    const hv::Vec3 x = t.rotation() * hv::k_right;
    return std::atan2(x.y, x.x) * 180.0f / 3.14159265f;
  }
  // Offset of an icon's centre from the map's centre, in canvas units (through every turn).
  hv::Vec2 on_screen(const MapMarker& marker) const {
    // Needs an icon, so at least one frame must have run. Both centres go through
    // local_to_canvas(), so a turn of the map counts here, whereas local_position() ignores it.
    const auto* icon = marker.MarkerImage()->game_object().get_component<hv::RectTransform>();
    const auto* centre = map->get_component<hv::RectTransform>();
    return icon->local_to_canvas({0.0f, 0.0f}) - centre->local_to_canvas({0.0f, 0.0f});
  }

  // A new, empty world for each case of a table.
  void fresh() { world_ptr = std::make_unique<hv::World>(); }

  // Declared ahead of the world, so it is destroyed after it and outlasts whatever is logged
  // during teardown. It also keeps its lines across fresh().
  hv::LogCapture log;
  std::unique_ptr<hv::World> world_ptr = std::make_unique<hv::World>();
  hv::World& w() { return *world_ptr; }
  hv::GameObject* player = nullptr;
  hv::GameObject* canvas = nullptr;
  hv::GameObject* map = nullptr;
  hv::GameObject* inner = nullptr;
  hv::GameObject* group = nullptr;
  hv::GameObject* arrow = nullptr;
  MapCanvasController* controller = nullptr;
};

struct PlacementCase {
  const char* name;
  MapSettings settings;
  hv::Vec3 player;
  hv::Vec3 marker;
  bool visible;
  hv::Vec2 local;  // expected icon position in the marker group
  float opacity;
};

TEST_F(Minimap, PlacesFadesAndHidesMarkersByPlanarDistance) {
  MapSettings fade;
  fade.hide_out_of_radius = false;
  fade.max_radar = 20.0f;
  MapSettings doubled;
  doubled.scale = 2.0f;
  // Distance over radar distance gives the share of k_rim: (8, 9) seen from (5, 5) is (3, 4), 5
  // units away, so half of 86.75 along (0.6, 0.8), or about (26.0, 34.7). In the fade band the
  // icon stays on the rim and opacity falls from 1 at 10 towards 0 at 20: 15 gives 0.5, while 19
  // gives 0.1 and is raised to the minimum of 0.3.
  const PlacementCase cases[] = {
      {"on the rim at the radar distance", {}, {0, 0, 0}, {10, 0, 0}, true, {k_rim, 0}, 1.0f},
      {"just beyond the radar distance", {}, {0, 0, 0}, {10.01f, 0, 0}, false, {}, 0},
      {"halfway in", {}, {0, 0, 0}, {0, 0, -5}, true, {0, -k_rim / 2}, 1.0f},
      {"in the fade band", fade, {0, 0, 0}, {15, 0, 0}, true, {k_rim, 0}, 0.5f},
      {"near the band's end, at the minimal opacity", fade, {0, 0, 0}, {19, 0, 0}, true, {k_rim, 0}, 0.3f},
      {"beyond the maximum distance", fade, {0, 0, 0}, {20.5f, 0, 0}, false, {}, 0},
      {"straight above the player", {}, {0, 0, 0}, {0, 50, 0}, true, {0, 0}, 1.0f},
      {"height ignored for the distance", {}, {0, 0, 0}, {0, -40, 10}, true, {0, k_rim}, 1.0f},
      {"scale 2 doubles the radar", doubled, {0, 0, 0}, {0, 0, 20}, true, {0, k_rim}, 1.0f},
      {"relative to a player away from the origin", {}, {5, 3, 5}, {8, 0, 9}, true, {0.6f * k_rim / 2, 0.8f * k_rim / 2}, 1.0f},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    stage_map(c.settings, c.player);
    MapMarker& marker = add_marker("Thing", c.marker);
    commit();
    w().step();
    ASSERT_NE(marker.MarkerImage(), nullptr);
    EXPECT_EQ(marker.isVisible(), c.visible);
    if (!c.visible) continue;
    const hv::Vec3 p = marker.MarkerImage()->transform().local_position();
    EXPECT_NEAR(p.x, c.local.x, 1e-3f);
    EXPECT_NEAR(p.y, c.local.y, 1e-3f);
    EXPECT_NEAR(marker.MarkerImage()->color.w, c.opacity, 1e-5f);
  }
}

TEST_F(Minimap, OpacityReplacesAnyTintWithWhite) {
  MapSettings fade;
  fade.hide_out_of_radius = false;
  fade.max_radar = 20.0f;
  stage_map(fade);
  MapMarker& marker = add_marker("Thing", {15, 0, 0});
  commit();
  w().step();
  // Tinted after the icon was placed: the next frame writes white again with the distance's
  // opacity, 0.5 at 15 units, so a tint does not last while opacity is in use.
  marker.MarkerImage()->color = {1.0f, 0.0f, 0.0f, 1.0f};
  w().step();
  EXPECT_EQ(marker.MarkerImage()->color, hv::Vec4(1.0f, 1.0f, 1.0f, 0.5f));
}

TEST_F(Minimap, MarkerStartMakesAHiddenIconUnderTheMarkerGroup) {
  stage_map();
  MapMarker& marker = add_marker("Home_Cube", {3, 0, 0}, "house");
  commit();
  // Before the first frame the marker has not started: no icon.
  EXPECT_EQ(marker.MarkerImage(), nullptr);
  // This one frame both starts the marker, which creates the icon hidden, and checks it in, so by
  // the end it is already visible.
  w().step();
  hv::Image* icon = marker.MarkerImage();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->game_object().name(), "Marker");
  EXPECT_EQ(icon->transform().parent(), &group->transform());
  EXPECT_EQ(icon->sprite, "house");
  EXPECT_EQ(icon->transform().local_scale(), hv::k_one3);
  EXPECT_EQ(icon->game_object().get_component<hv::RectTransform>()->size(), hv::Vec2(6.5f, 6.5f));
  EXPECT_TRUE(marker.isVisible());  // placed by the first check-in
}

TEST_F(Minimap, MarkerWithoutSpriteLogsAndStillShows) {
  stage_map();
  MapMarker& marker = add_marker("Thing", {3, 0, 0}, "");
  commit();
  w().step();
  EXPECT_TRUE(log.contains(hv::LogLevel::error, " Please, specify the marker sprite."));
  EXPECT_TRUE(marker.isVisible());
}

TEST_F(Minimap, IsActiveHidesTheIconOnTheNextFrameAndShowsItAgainInRange) {
  stage_map();
  MapMarker& marker = add_marker("Thing", {4, 0, 0});
  commit();
  w().step();
  ASSERT_TRUE(marker.isVisible());
  marker.isActive = false;
  w().step();
  EXPECT_FALSE(marker.isVisible());
  marker.isActive = true;
  w().step();
  EXPECT_TRUE(marker.isVisible());
  // Back on while out of range stays hidden.
  marker.isActive = false;
  w().step();
  // Moved and switched on before the same frame, so the check sees the new position: 30 is beyond
  // the radar distance of 10.
  marker.transform().set_position({30, 0, 0});
  marker.isActive = true;
  w().step();
  EXPECT_FALSE(marker.isVisible());
}

TEST_F(Minimap, ArrowTurnsAgainstThePlayersHeadingWhileTheMapStays) {
  stage_map();
  MapMarker& marker = add_marker("Thing", {10, 0, 0});
  commit();
  player->transform().set_euler_angles({0, 90, 0});
  w().step();
  EXPECT_NEAR(angle_z(arrow->transform()), -90.0f, 1e-3f);
  EXPECT_NEAR(angle_z(map->transform()), 0.0f, 1e-3f);
  // North up: a marker east of the player is drawn to the right.
  const hv::Vec2 offset = on_screen(marker);
  EXPECT_NEAR(offset.x, k_rim, 1e-2f);
  EXPECT_NEAR(offset.y, 0.0f, 1e-2f);
}

TEST_F(Minimap, RotatingMapTurnsWithThePlayerAndKeepsArrowAndIconsUpright) {
  MapSettings s;
  s.rotate_map = true;
  stage_map(s);
  MapMarker& ahead = add_marker("Ahead", {10, 0, 0});
  MapMarker& behind = add_marker("Behind", {-5, 0, 0});
  commit();
  player->transform().set_euler_angles({0, 90, 0});  // facing +x
  w().step();
  // The map turns by +90, which carries the eastern icon from (86.75, 0) to (0, 86.75), above the
  // centre. Arrow and icons are turned back by the same amount, so their overall rotation is none.
  EXPECT_NEAR(angle_z(map->transform()), 90.0f, 1e-3f);
  EXPECT_NEAR(hv::quat_angle(arrow->transform().rotation(), hv::k_identity), 0.0f, 1e-2f);
  for (MapMarker* m : {&ahead, &behind})
    EXPECT_NEAR(hv::quat_angle(m->MarkerImage()->transform().rotation(), hv::k_identity), 0.0f, 1e-2f);
  // Heading up: what lies ahead of the player is drawn above the centre, what lies behind below.
  EXPECT_NEAR(on_screen(ahead).x, 0.0f, 1e-2f);
  EXPECT_NEAR(on_screen(ahead).y, k_rim, 1e-2f);
  EXPECT_NEAR(on_screen(behind).y, -k_rim / 2, 1e-2f);
}

// The corner is measured from the pivot and the smaller of its two distances counts: 180 x 120
// about its middle puts it at (-90, -60), giving 60. A pivot on the corner itself gives 0.
TEST_F(Minimap, MapRadiusIsTheShorterHalfFromTheBottomLeftCorner) {
  struct Case {
    hv::Vec2 size;
    hv::Vec2 pivot;
    float radius;
  };
  const Case cases[] = {
      {{180, 120}, {0.5f, 0.5f}, 60},
      {{100, 200}, {0.5f, 0.5f}, 50},
      {{100, 100}, {0.25f, 0.5f}, 25},  // bottom left at (-25, -50)
      {{100, 100}, {0.0f, 0.0f}, 0},
  };
  for (const Case& c : cases) {
    fresh();
    stage_map();
    auto* rect = inner->get_component<hv::RectTransform>();
    rect->size_delta = c.size;
    rect->pivot = c.pivot;
    commit();
    EXPECT_FLOAT_EQ(inner->get_component<InnerMap>()->getMapRadius(), c.radius);
  }
}

TEST_F(Minimap, TwoControllersLogTheirErrorAndMarkersRemoveTheirObjects) {
  stage_map();
  auto& second = ui("SecondMap", canvas->transform(), {100.0f, 100.0f});
  second.add_component<MapCanvasController>().playerTransform = player;
  // Ref turns null when its object is destroyed, which makes it fit to watch a removal; a plain
  // marker reference would dangle by then.
  hv::Ref<hv::GameObject> king = &add_marker("King_Rabit", {1, 0, 0}).game_object();
  hv::Ref<hv::GameObject> queen = &add_marker("Queen", {2, 0, 0}).game_object();
  commit();
  w().step();
  EXPECT_TRUE(log.contains(hv::LogLevel::error, "You have more than one MapCanvasController in the scene."));
  EXPECT_TRUE(king.is_null());
  EXPECT_TRUE(queen.is_null());
  w().step();
  // Their icons went with them rather than staying behind as orphans.
  EXPECT_EQ(w().find("Marker"), nullptr);
  EXPECT_EQ(MapCanvasController::Instance(w()), nullptr);
}

// Just as with two controllers, a marker that finds none to register with logs an error and
// destroys the object it sits on.
TEST_F(Minimap, WithoutAControllerMarkersRemoveTheirObjects) {
  w().begin_staging();
  hv::Ref<hv::GameObject> marked = &add_marker("Home_Cube", {1, 0, 0}).game_object();
  commit();
  w().step();
  EXPECT_TRUE(log.contains(hv::LogLevel::error, "MapCanvasController"));
  EXPECT_TRUE(marked.is_null());
}

TEST_F(Minimap, MissingPartsAreReportedOnceAtCreation) {
  w().begin_staging();
  auto& canvas_object = w().create_object("Canvas");
  canvas_object.add_component<hv::Canvas>();
  auto& bare = ui("Map", canvas_object.transform(), {200.0f, 200.0f});
  bare.add_component<MapCanvasController>();
  MapMarker& marker = add_marker("Thing", {1, 0, 0});
  commit();
  w().step_frames(3);
  // Messages are compared whole, so these strings must match the logged ones letter for letter.
  // Three frames have run, which would show an error repeated every frame as a count of 3.
  for (const char* text : {"You must specify the player transform", "InnerMap component is missing from children",
                           "MapArrow component is missing from children",
                           "MerkerGroup component is missing. It must be a child of InnerMap"}) {
    SCOPED_TRACE(text);
    int count = 0;
    for (const auto& line : log.lines()) count += line.level == hv::LogLevel::error && line.message == text;
    EXPECT_EQ(count, 1);
  }
  // Without a player nothing is checked in: the icon stays hidden.
  ASSERT_NE(marker.MarkerImage(), nullptr);
  EXPECT_FALSE(marker.isVisible());
}

TEST_F(Minimap, ArrowWithoutItsOwnRectLogsAnError) {
  stage_map({}, hv::k_zero3, false);
  commit();
  w().step_frames(2);
  EXPECT_TRUE(log.contains(hv::LogLevel::error, "RectTransform was not found"));
}

TEST_F(Minimap, DestroyingAMarkerDestroysItsIconAndHidingItsObjectHidesTheIcon) {
  stage_map();
  MapMarker& kept = add_marker("Kept", {1, 0, 0});
  MapMarker& gone = add_marker("Gone", {2, 0, 0});
  commit();
  w().step();
  hv::Ref<hv::GameObject> gone_icon = &gone.MarkerImage()->game_object();
  w().destroy(gone.game_object());
  w().step_frames(2);
  EXPECT_TRUE(gone_icon.is_null());

  kept.game_object().set_active(false);
  // Hiding reaches the icon at once, without a frame; showing it again waits for the next
  // check-in.
  EXPECT_FALSE(kept.isVisible());
  kept.game_object().set_active(true);
  w().step();
  EXPECT_TRUE(kept.isVisible());
}

TEST_F(Minimap, AMapHiddenAtLoadStillTakesTheIcons) {
  stage_map();
  MapMarker& marker = add_marker("Thing", {1, 0, 0});
  // Inactive before the load ends, so the controller and group must be found even while hidden. If
  // they were not, the marker would destroy its object, as it does without a controller.
  map->set_active(false);
  commit();
  w().step();
  ASSERT_NE(marker.MarkerImage(), nullptr);
  EXPECT_EQ(marker.MarkerImage()->transform().parent(), &group->transform());
  EXPECT_FALSE(log.contains(hv::LogLevel::error, "MapCanvasController"));
}

TEST_F(Minimap, InstanceIsFoundAgainAfterTheMapIsReplaced) {
  stage_map();
  commit();
  EXPECT_EQ(MapCanvasController::Instance(w()), controller);
  // The old world and all it held are gone here, and the second stage_map() points controller at
  // the new rig. An instance remembered from the first world would no longer match.
  fresh();
  stage_map();
  commit();
  EXPECT_EQ(MapCanvasController::Instance(w()), controller);
}

TEST_F(Minimap, TheGoalArrowPointsFromTheRimToTheCurrentObjectivesGoalAndHidesWithoutOne) {
  stage_map({}, {5.0f, 0.0f, 5.0f});
  auto& home = w().create_object("Home");
  home.transform().set_position({5.0f, 0.0f, 105.0f});  // due north, far off the map
  auto& king = w().create_object("King");
  king.transform().set_position({-95.0f, 3.0f, 5.0f});  // due west
  auto& text = w().create_object("Objective").add_component<hv::Text>();
  auto& pointer = ui("GoalArrow", map->transform(), {20.0f, 20.0f});
  // Sits on an object of its own, so switching the arrow off does not switch this component off
  // with it.
  auto& goal = w().create_object("Goal").add_component<MapGoalArrow>();
  goal.objective = &text;
  goal.goal_texts = {"Go To Home", " Find Your King"};
  goal.goals = {hv::Ref<hv::GameObject>(&home), hv::Ref<hv::GameObject>(&king)};
  goal.arrow = &pointer;
  commit();

  struct Case {
    const char* text;
    int goal;
    hv::Vec2 at;      // local position on the map
    float degrees;    // turn about the screen axis (counter-clockwise)
  } cases[] = {
      {"Go To Home", 0, {0.0f, 90.0f - 14.0f}, 0.0f},
      {" Find Your King", 1, {-(90.0f - 14.0f), 0.0f}, 90.0f},
      {"Find Your King", -1, {}, 0.0f},  // texts compare exactly
      {"Fill Health_Bar By Eating Food", -1, {}, 0.0f},
  };
  // Both goals are 100 units off, ten times the radar distance, yet the arrow stays 90 - 14 = 76
  // from the centre. From the player at (5, 5), Home lies at (0, 100), straight up with no turn,
  // and King at (-100, 0), to the left with a turn of +90.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    text.set_text(c.text);
    w().step();
    EXPECT_EQ(goal.current_goal(), c.goal);
    EXPECT_EQ(pointer.active_self(), c.goal >= 0);
    if (c.goal < 0) continue;
    EXPECT_NEAR(pointer.transform().local_position().x, c.at.x, 1e-3f);
    EXPECT_NEAR(pointer.transform().local_position().y, c.at.y, 1e-3f);
    EXPECT_NEAR(angle_z(pointer.transform()), c.degrees, 1e-2f);
  }
  // A goal that is hidden (not in this level) shows no arrow.
  text.set_text("Go To Home");
  home.set_active(false);
  w().step();
  EXPECT_FALSE(pointer.active_self());
}

}  // namespace
