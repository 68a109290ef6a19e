// Scene 1 as the game runs it headless: the wildlife, the minimap and the play camera together.

#include <gtest/gtest.h>

#include <vector>

#include "app/game_host.hpp"
#include "cameras/camera_rigs.hpp"
#include "enemies/wildlife/critter.hpp"
#include "enemies/wildlife/patrol.hpp"
#include "enemies/wildlife/patrol_behavior.hpp"
#include "engine/core/log.hpp"
#include "minimap/map_canvas_controller.hpp"
#include "minimap/map_marker.hpp"
#include "support/host_settings.hpp"

namespace {

// The reference to the animal can be tested for null, which lets the playthrough notice an animal
// that was removed and not only one that strayed.
struct Walker {
  hv::Ref<hv::GameObject> animal;
  hv::Vec3 start;
  hv::Vec3 low, high;  // the loop's box, grown by the arrival radius and a step
};

// Patrol and PatrolBehavior are separate classes that both offer patrolPoints and
// k_arrival_radius, so one template serves both. Results are appended to out, which lets two calls
// fill the same list.
template <class P>
void collect(hv::World& world, std::vector<Walker>& out) {
  std::vector<P*> found;
  world.find_objects_of_type(found);
  for (P* p : found) {
    // The box starts inside out, low at 1e9 and high at -1e9, so the first point sets both
    // corners. Points (0, 0, 6) and (6, 0, 6) would give exactly those two corners before the
    // margin is added.
    Walker w{&p->game_object(), p->transform().position(), hv::Vec3(1e9f), hv::Vec3(-1e9f)};
    for (const auto& point : p->patrolPoints) {
      // A null point would be dereferenced just below. The failed assertion returns from collect()
      // only, so the calling test carries on with the walkers gathered so far.
      ASSERT_TRUE(point) << p->game_object().name();
      w.low = glm::min(w.low, point->transform().position());
      w.high = glm::max(w.high, point->transform().position());
    }
    const float margin = P::k_arrival_radius + 0.1f;
    // The margin widens all three axes, so even a loop on level ground gets some height to move
    // in.
    w.low -= hv::Vec3(margin);
    w.high += hv::Vec3(margin);
    out.push_back(w);
  }
}

class GameplayScene : public ::testing::Test {
protected:
  static hopvale::HostSettings settings() { return test_support::in_memory_host(); }
  // A fatal failure here keeps the test body from running, so the tests can assume that the host
  // has started.
  void SetUp() override {
    hv::set_log_to_stderr(false);
    std::string error;
    ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  hv::World& world() { return host.world(); }

  // The capture is declared before the host, so it already listens while the host is built and
  // outlives it at the end.
  hv::LogCapture log;
  hopvale::GameHost host{settings()};
};

TEST_F(GameplayScene, PlaythroughSixtySecondsLogNoErrorAndKeepEveryPatrolAnimalOnItsLoop) {
  std::vector<Walker> walkers;
  collect<Patrol>(world(), walkers);
  // The count of Patrol animals is kept so that the second collect() can be shown to have added at
  // least one PatrolBehavior animal.
  const std::size_t deer = walkers.size();
  collect<PatrolBehavior>(world(), walkers);
  ASSERT_GT(deer, 0u);
  ASSERT_GT(walkers.size(), deer);
  std::vector<EnAn_critterBehavior*> critters;
  world().find_objects_of_type(critters);
  ASSERT_FALSE(critters.empty());
  // The critters are removed during the run, which would leave the raw pointers dangling.
  // References to their objects are taken before the first step and read as null afterwards.
  std::vector<hv::Ref<hv::GameObject>> critter_objects;
  for (auto* c : critters) critter_objects.emplace_back(&c->game_object());

  // The positions are sampled once a second, after each 60 frames, for a total of 3600 frames.
  for (int second = 0; second < 60; ++second) {
    world().step_frames(60);
    for (const Walker& w : walkers) {
      ASSERT_TRUE(w.animal);
      const hv::Vec3 p = w.animal->transform().position();
      ASSERT_TRUE(glm::all(glm::greaterThanEqual(p, w.low)) && glm::all(glm::lessThanEqual(p, w.high)))
          << w.animal->name() << " left its loop at second " << second;
    }
  }
  for (const auto& line : log.lines()) EXPECT_NE(line.level, hv::LogLevel::error) << line.message;
  // An animal that never moved would also pass the box check, so each one must end more than half
  // a unit from its start.
  for (const Walker& w : walkers) EXPECT_GT(glm::distance(w.animal->transform().position(), w.start), 0.5f) << w.animal->name();
  // Critters live 30 seconds and are removed 4 seconds later.
  for (const auto& c : critter_objects) EXPECT_TRUE(c.is_null());
}

TEST_F(GameplayScene, TheMinimapMarksTheSceneAndTheCameraFollowsTheRabbit) {
  world().step_frames(2);
  MapCanvasController* map = MapCanvasController::Instance(world());
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->MarkerGroup(), nullptr);
  std::vector<MapMarker*> markers;
  world().find_objects_of_type(markers);
  ASSERT_GE(markers.size(), 5u);
  for (MapMarker* m : markers) {
    ASSERT_NE(m->MarkerImage(), nullptr) << m->game_object().name();
    EXPECT_EQ(m->MarkerImage()->transform().parent(), &map->MarkerGroup()->transform());
  }

  hv::GameObject* camera = world().find_with_tag("MainCamera");
  ASSERT_NE(camera, nullptr);
  hv::GameObject* rabbit = world().find_with_tag("Player");
  ASSERT_NE(rabbit, nullptr);
  // The offset is taken after the first frames have run, and the rabbit is then moved by (3, 0,
  // 4), a distance of 5. The camera has to make up all 5 units in a single step, so a follow that
  // eased in over several frames would fail.
  const hv::Vec3 offset = camera->transform().position() - rabbit->transform().position();
  rabbit->transform().set_position(rabbit->transform().position() + hv::Vec3(3, 0, 4));
  world().step();
  const hv::Vec3 now = camera->transform().position() - rabbit->transform().position();
  EXPECT_NEAR(glm::distance(now, offset), 0.0f, 1e-3f);
}

}  // namespace
