// Scene mistakes of the wildlife that the animals cope with: the scene loads, each mistake is
// logged once with the animal's path, and the animal does what its rules say with the value.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/wildlife/critter.hpp"
#include "enemies/wildlife/patrol.hpp"
#include "enemies/wildlife/patrol_behavior.hpp"
#include "enemies/wildlife/register.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/register.hpp"
#include "engine/scene/scene_loader.hpp"
#include "support/process.hpp"

namespace {

// One step is a sixtieth of a second, so the frame counts in the tests read as seconds:
// step_frames(60) is one second of game time and 3 * 60 frames are three.
constexpr float k_dt = 1.0f / 60.0f;

// Each test builds a small scene as JSON text, loads it through the real SceneLoader and then
// reads the captured log and the animals' state. Systems are attached to the world before load()
// is called, so the components find physics and animation in place.
class WildlifeChecks : public ::testing::Test {
protected:
  // The members exist before this body runs, so the log capture is already active. The types must
  // be registered before load(), because the scene names its components by class string. Output to
  // stderr is switched off since these tests provoke warnings on purpose.
  WildlifeChecks() {
    hv::register_physics_types();
    hv::register_anim_types();
    register_wildlife_types();
    hv::set_log_to_stderr(false);
  }
  // The body runs before any member is destroyed, so the scene's objects go while physics and
  // animation still exist.
  ~WildlifeChecks() override {
    world.unload_all();
    hv::set_log_to_stderr(true);
  }

  // One scene of a trail of two points, the animals given and nothing else.
  bool load(const std::string& animals) {
    // The scene list has one entry, which makes wild.json scene 0, the index load() asks for
    // below.
    test_support::write_file(dir.path() / "build.json", R"({"format": 1, "scenes": ["wild.json"]})");
    // Trail comes first and Herd second, so an animal's place in the file starts with
    // /objects/1/children/, which the message checks rely on. Moving or adding an object ahead of
    // Herd would change that path.
    test_support::write_file(dir.path() / "wild.json", R"({"format": 1, "objects": [
      {"name": "Trail", "children": [{"name": "P0", "position": [0, 0, 6]}, {"name": "P1", "position": [6, 0, 6]}]},
      {"name": "Herd", "children": [)" + animals + "]}]}");
    world.set_scene_source(std::make_unique<hv::SceneLoader>(dir.path()));
    // The text of the result is kept in error so that a failing ASSERT_TRUE can print it; an empty
    // text means the scene loaded.
    return (error = world.load_scene_now(0).text()).empty();
  }

  // The fields text is spliced in after a comma, so it must hold at least one JSON member and no
  // surrounding braces; an empty text would leave a trailing comma. No position is given for the
  // animal, and the tests count on it starting at the origin.
  static std::string patroller(const std::string& name, const std::string& cls, const std::string& fields) {
    return R"({"name": ")" + name + R"(", "components": [
      {"class": "Animation", "fields": {"clips": [{"name": "walk", "wrap": "Loop"}, {"name": "graze", "wrap": "Loop"}]}},
      {"class": "Rigidbody"},
      {"class": ")" + cls + R"(", "fields": {"patrolPoints": ["Trail/P0", "Trail/P1"],
        "patrolWalkAnimationList": ["walk"], "patrolIdleAnimationList": ["graze"], )" + fields + "}}]}";
  }

  // Only warnings whose context equals the full path, such as Herd/Deer, are returned. They keep
  // the order in which they were logged, and the tests index into them by that order.
  std::vector<hv::LogCapture::Line> warnings_about(std::string_view object) const {
    std::vector<hv::LogCapture::Line> out;
    for (const auto& l : log.lines())
      if (l.level == hv::LogLevel::warning && l.context == object) out.push_back(l);
    return out;
  }

  test_support::TempDir dir;
  hv::LogCapture log;
  hv::World world{hv::WorldSettings{k_dt, 0.1f, 0x5EED}};
  // Physics and animation are built on the world, so they are declared after it and therefore
  // destroyed before it.
  hv::PhysicsWorld physics{world};
  hv::AnimationSystem animation{world};
  std::string error;
};

// A stop minimum above its maximum: logged, and each stop is drawn between the two.
TEST_F(WildlifeChecks, APatrolWithItsStopLimitsCrossedStopsBetweenThem) {
  // Deer and Stag use different classes with the same field names, so both are checked by one
  // scene. The crossed limits 3 and 1 give Deer stops of 1 to 3 seconds; 4 and 0.5 give Stag stops
  // of 0.5 to 4.
  ASSERT_TRUE(load(patroller("Deer", "PatrolBehavior", R"("delayAtPatrolPointMin": 3, "delayAtPatrolPointMax": 1)") + ", " +
                   patroller("Stag", "Patrol", R"("delayAtPatrolPointMin": 4, "delayAtPatrolPointMax": 0.5)")))
      << error;
  for (const char* path : {"Herd/Deer", "Herd/Stag"}) {
    SCOPED_TRACE(path);
    auto lines = warnings_about(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("wild.json: /objects/1/children/"), std::string::npos) << lines[0].message;
    EXPECT_NE(lines[0].message.find("is above delayAtPatrolPointMax"), std::string::npos) << lines[0].message;
  }
  auto* deer = world.find("Herd/Deer")->get_component<PatrolBehavior>();
  auto* stag = world.find("Herd/Stag")->get_component<Patrol>();
  int stops = 0;
  // The loop ends at six stops counted over both animals, or after 3600 frames, one minute. If the
  // animals never stop, the test fails on the count below instead of hanging.
  for (int frame = 0; frame < 60 * 60 && stops < 6; ++frame) {
    // The states are read before the step, so a stop is counted only in the frame where walking
    // turns into waiting, not again in each frame of the wait.
    const bool deer_walking = deer->state() == PatrolBehavior::PatrolBehaviorState::MovingToNextPatrolPoint;
    const bool stag_walking = stag->state() == Patrol::PatrolBehaviorState::MovingToNextPatrolPoint;
    world.step();
    if (deer_walking && deer->state() == PatrolBehavior::PatrolBehaviorState::WaitingForNextMove) {
      ++stops;
      // The wait is read in the same frame the stop begins, when the drawn value has just been
      // set.
      EXPECT_GE(deer->time_to_wait(), 1.0f);
      EXPECT_LE(deer->time_to_wait(), 3.0f);
    }
    if (stag_walking && stag->state() == Patrol::PatrolBehaviorState::WaitingForNextMove) {
      ++stops;
      EXPECT_GE(stag->time_to_wait(), 0.5f);
      EXPECT_LE(stag->time_to_wait(), 4.0f);
    }
  }
  EXPECT_GE(stops, 6) << "the animals stop and walk on";
  EXPECT_EQ(warnings_about("Herd/Deer").size(), 1u) << "logged once, at load";
}

// Negative speeds and stops: logged, one line each; the animal walks backwards along its heading.
TEST_F(WildlifeChecks, APatrolWithANegativeSpeedWalksAwayFromItsPoint) {
  ASSERT_TRUE(load(patroller("Doe", "PatrolBehavior",
                             R"("patrolWalkSpeed": -2, "delayAtPatrolPointMin": -1, "delayAtPatrolPointMax": -0.5)")))
      << error;
  auto lines = warnings_about("Herd/Doe");
  // The minimum of -1 is still below the maximum of -0.5, so no crossed-limits line joins the
  // three about negative values.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].message.find("patrolWalkSpeed is negative (-2)"), std::string::npos) << lines[0].message;
  EXPECT_NE(lines[1].message.find("delayAtPatrolPointMin is negative (-1)"), std::string::npos) << lines[1].message;
  EXPECT_NE(lines[2].message.find("delayAtPatrolPointMax is negative (-0.5)"), std::string::npos) << lines[2].message;
  hv::GameObject& doe = *world.find("Herd/Doe");
  // Sixty frames make one second, so a speed of -2 should take the animal from z = 0 to z = -2.
  // The tolerance of 0.05 is a little more than one frame of movement, 2 / 60 = 0.033.
  world.step_frames(60);
  // Facing its first point at (0, 0, 6), it backs away along -z at 2 units a second.
  EXPECT_NEAR(doe.transform().position().z, -2.0f, 0.05f);
  EXPECT_EQ(log.count(hv::LogLevel::error), 0u);
}

TEST_F(WildlifeChecks, ACritterWithNegativeTunablesIsLoggedAndCrawlsByItsRules) {
  // Beetle's killTime of 4 outlasts the three seconds stepped below, so its component pointer
  // stays valid for the whole loop. Ladybird has no Animation component and must still load, die
  // and be removed.
  ASSERT_TRUE(load(R"({"name": "Beetle", "components": [
      {"class": "Animation", "fields": {"clips": [{"name": "move", "wrap": "Loop"}, {"name": "idle", "wrap": "Loop"},
                                                  {"name": "idle2", "wrap": "Loop"}, {"name": "die"}]}},
      {"class": "EnAn_critterBehavior", "fields": {"moveSpeed": -0.5, "rotTreshold": -5, "killTime": 4}}]},
    {"name": "Ladybird", "components": [{"class": "EnAn_critterBehavior", "fields": {"killTime": -1}}]})"))
      << error;
  auto beetle = warnings_about("Herd/Beetle");
  ASSERT_EQ(beetle.size(), 2u);
  EXPECT_NE(beetle[0].message.find("moveSpeed is negative (-0.5)"), std::string::npos) << beetle[0].message;
  EXPECT_NE(beetle[1].message.find("rotTreshold is negative (-5)"), std::string::npos) << beetle[1].message;
  auto ladybird = warnings_about("Herd/Ladybird");
  ASSERT_EQ(ladybird.size(), 1u);
  EXPECT_NE(ladybird[0].message.find("killTime is negative (-1)"), std::string::npos) << ladybird[0].message;

  auto* critter = world.find("Herd/Beetle")->get_component<EnAn_critterBehavior>();
  for (int frame = 0; frame < 3 * 60; ++frame) {
    world.step();
    // With the limits crossed the sway rate sits at the threshold's size, never beyond it.
    EXPECT_LE(std::abs(critter->sway_rate()), 5.0f + 1e-4f);
  }
  // A lifetime below zero ends in the first frame; the critter is gone 4 seconds later.
  ASSERT_NE(world.find("Herd/Ladybird"), nullptr);
  EXPECT_EQ(world.find("Herd/Ladybird")->get_component<EnAn_critterBehavior>()->current_state(), EnAn_critterBehavior::k_dying);
  // The loop above ran 180 frames and these make 242. Dying in the first frame plus 4 seconds, or
  // 240 frames, falls at about frame 241, so one frame is left for rounding.
  world.step_frames(62);
  EXPECT_EQ(world.find("Herd/Ladybird"), nullptr);
  EXPECT_EQ(log.count(hv::LogLevel::error), 0u);
}

}  // namespace
