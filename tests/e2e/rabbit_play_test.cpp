// The player's rabbit in scene 1, played through the control protocol in-process: the test moves
// it only by axis, press, release and click, as a player would, and reads what the scene shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "support/host_settings.hpp"

namespace {

using hv::Json;

constexpr const char* k_controls = "Canvas/Screen0_PlayView/RabbitControls/";
constexpr const char* k_health = "Canvas/Screen0_PlayView/HealthBarBack/HealthBar";
constexpr const char* k_power = "Canvas/Screen0_PlayView/PowerBarBack/PowerBar";

class RabbitPlay : public ::testing::Test {
protected:
  static hopvale::HostSettings settings() { return test_support::in_memory_host(); }

  void SetUp() override {
    hv::set_log_to_stderr(false);
    std::string error;
    ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
    // The level opens on its objective message; the player closes it to reach the play view.
    ask({{"op", "step"}, {"frames", 2}});
    ASSERT_TRUE(ok(ask({{"op", "click"}, {"path", "Canvas/Screen5_Message/CloseButton"}})));
    ask({{"op", "step"}, {"frames", 2}});
    ASSERT_TRUE(ask({{"op", "inspect"}, {"path", "Canvas/Screen0_PlayView"}})["active_self"].get<bool>());
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  Json ask(const Json& request) { return Json::parse(runner.handle(request.dump())); }
  static bool ok(const Json& answer) { return answer["ok"].get<bool>(); }
  void step(int frames) { ask({{"op", "step"}, {"frames", frames}}); }

  Json field(const std::string& path, const char* component, const char* name) {
    Json a = ask({{"op", "get"}, {"path", path}, {"component", component}, {"field", name}});
    EXPECT_TRUE(ok(a)) << a;
    return a["value"];
  }
  float fill(const char* path) { return field(path, "Image", "fill_amount").get<float>(); }
  float rabbit_z() { return ask({{"op", "inspect"}, {"path", "Rabbit"}})["position"][2].get<float>(); }
  bool shown(const std::string& path) { return ask({{"op", "inspect"}, {"path", path}})["active_self"].get<bool>(); }
  bool act(const char* op, const std::string& path) { return ok(ask({{"op", op}, {"path", path}})); }
  void axis(const char* name, double value) { ask({{"op", "axis"}, {"name", name}, {"value", value}}); }

  hopvale::GameHost host{settings()};
  hopvale::Runner runner{host};
};

TEST_F(RabbitPlay, TheStickWalksTheRabbitForwardWalkingFillsThePowerBarAndRunningDrainsIt) {
  const float start_z = rabbit_z();
  const float start_power = fill(k_power);
  axis("Vertical", 1.0);
  step(60);
  EXPECT_GT(rabbit_z(), start_z + 0.5f);
  EXPECT_TRUE(field("Rabbit", "ThirdPersonCharacter", "Walk").get<bool>());
  const float walked_power = fill(k_power);
  EXPECT_GT(walked_power, start_power + 0.1f);

  ASSERT_TRUE(act("press", std::string(k_controls) + "RunButton"));
  step(30);
  EXPECT_TRUE(field("Rabbit", "ThirdPersonCharacter", "Run").get<bool>());
  EXPECT_LT(fill(k_power), walked_power - 0.02f);
  ASSERT_TRUE(act("release", std::string(k_controls) + "RunButton"));
  axis("Vertical", 0.0);
  step(5);
  EXPECT_FALSE(field("Rabbit", "ThirdPersonCharacter", "Walk").get<bool>());
  EXPECT_FALSE(field("Rabbit", "ThirdPersonCharacter", "Run").get<bool>());
}

// The mouth (its bite and reach rays) rides the model's head bone: it keeps its place to the bone
// as the hop moves the head.
TEST_F(RabbitPlay, TheMouthRidesTheHeadBoneAsTheRabbitHops) {
  hv::World& world = host.world();
  const hv::GameObject* rabbit = world.resolve_path("Rabbit");
  const hv::GameObject* mouth = world.resolve_path("Rabbit/Head");
  const hv::GameObject* skin = world.resolve_path("Rabbit/Skin");
  ASSERT_TRUE(rabbit != nullptr && mouth != nullptr && skin != nullptr);
  const auto* model = skin->get_component<hv::SkinnedMeshRenderer>();
  ASSERT_NE(model, nullptr);
  const hv::GameObject* head = model->joint("head");
  ASSERT_NE(head, nullptr);
  const hv::Vec3 in_head = head->transform().inverse_transform_point(mouth->transform().position());
  const hv::Vec3 in_rabbit = rabbit->transform().inverse_transform_point(mouth->transform().position());
  axis("Vertical", 1.0);
  float swayed = 0.0f;
  for (int frame = 0; frame < 60; frame += 3) {
    step(3);
    const hv::Vec3 at = mouth->transform().position();
    EXPECT_LT(glm::length(head->transform().transform_point(in_head) - at), 1e-3f) << "left the head at frame " << frame;
    swayed = std::max(swayed, glm::length(rabbit->transform().inverse_transform_point(at) - in_rabbit));
  }
  EXPECT_GT(swayed, 0.005f) << "the mouth never moved with the head";
}

TEST_F(RabbitPlay, PickingTheCarrotAheadCarriesItAndEatingItRaisesTheHealthFillByAQuarter) {
  const std::string pick = std::string(k_controls) + "PickButton";
  const std::string eat = std::string(k_controls) + "EatButton";

  // Walk up to the carrot until the pick control shows, then stop facing it.
  axis("Vertical", 1.0);
  int frames = 0;
  while (!shown(pick) && frames < 300) {
    step(1);
    ++frames;
  }
  axis("Vertical", 0.0);
  ASSERT_TRUE(shown(pick)) << "the pick control never showed";
  step(20);
  ASSERT_TRUE(shown(pick));

  ASSERT_TRUE(act("click", pick));
  step(6);  // picked in the click's frame; the mouth's trigger reports from the next physics steps
  Json carried = field("Rabbit", "player_scr", "object_picked");
  ASSERT_TRUE(carried.is_object()) << carried;
  EXPECT_EQ(carried["ref"], "Rabbit/Slot/Carrot");
  EXPECT_TRUE(shown(eat));

  const float before = fill(k_health);
  ASSERT_TRUE(act("press", eat));
  frames = 0;
  while (!field("Rabbit", "player_scr", "object_picked").is_null() && frames < 900) {
    step(10);
    frames += 10;
  }
  EXPECT_TRUE(field("Rabbit", "player_scr", "object_picked").is_null()) << "the carrot was never finished";
  EXPECT_NEAR(fill(k_health), before + 0.25f, 1e-6f);
  // Finishing hides the eat control under the finger, so there is nothing left to release.
  EXPECT_FALSE(shown(eat));
  EXPECT_FALSE(act("release", eat));
  EXPECT_FALSE(field("Rabbit", "player_scr", "eat_").get<bool>());
  EXPECT_FALSE(ok(ask({{"op", "inspect"}, {"path", "Rabbit/Slot/Carrot"}})));
}

TEST_F(RabbitPlay, WalkingOnIntoTheCarrotAheadLeavesItWithinReachInsteadOfShovingItAway) {
  const auto at = [this](const std::string& path) {
    const Json p = ask({{"op", "inspect"}, {"path", path}})["position"];
    return hv::Vec3(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
  };
  const hv::Vec3 carrot = at("Food/Carrot");
  // Two seconds of walking on after the pick control showed: into the carrot and against it.
  axis("Vertical", 1.0);
  int frames = 0;
  while (!shown(std::string(k_controls) + "PickButton") && frames < 300) {
    step(1);
    ++frames;
  }
  step(120);
  axis("Vertical", 0.0);
  step(10);
  const hv::Vec3 now = at("Food/Carrot");
  EXPECT_LT(std::hypot(now.x - carrot.x, now.z - carrot.z), 0.6f) << "the carrot was pushed along";
  EXPECT_TRUE(shown(std::string(k_controls) + "PickButton")) << "the carrot is out of the rabbit's reach";
}

}  // namespace
