// The followers' health as scenes author it: a maximum must be given and positive, and a loaded
// follower's damage operation acts on the bar the scene wired to it.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "companions/clan_member.hpp"
#include "companions/escort_partner.hpp"
#include "companions/partner.hpp"
#include "companions/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/ui/register.hpp"
#include "support/process.hpp"

namespace {

// Each test passes its own objects to load(), which wraps them in a scene file and loads it as
// scene 0. Only the UI and companion types are registered, so these scenes can use no Animator or
// NavMeshAgent.
class FollowerScene : public ::testing::Test {
protected:
  FollowerScene() {
    hv::register_ui_types();
    register_companions_types();
    hv::set_log_to_stderr(false);
    std::ofstream(dir / "build.json") << R"({"format": 1, "scenes": ["followers.json"]})";
    world.set_scene_source(std::make_unique<hv::SceneLoader>(dir.path()));
  }
  ~FollowerScene() override { hv::set_log_to_stderr(true); }

  // `objects` is the inside of a JSON array, comma-separated and without the brackets. `error` is
  // overwritten on each call and left empty on success.
  bool load(const std::string& objects, std::string& error) {
    std::ofstream(dir / "followers.json") << R"({"format": 1, "name": "followers", "objects": [)" << objects << "]}";
    return (error = world.load_scene_now(0).text()).empty();
  }

  test_support::TempDir dir;
  hv::World world;
};

// Covers a maximum that is missing, zero and negative, plus a valid fourth object as the control.
TEST_F(FollowerScene, AMaximumLeftOutOrNotPositiveIsRefused) {
  std::string error;
  ASSERT_FALSE(load(R"(
    {"name": "King", "components": [{"class": "Partner", "fields": {"Health": 50}}]},
    {"name": "Clan", "components": [{"class": "Clan_Member", "fields": {"Health": 50, "Maxhealth": 0}}]},
    {"name": "Escort", "components": [{"class": "EscortPartner", "fields": {"Health": 50, "Maxhealth": -1}}]},
    {"name": "Queen", "components": [{"class": "Partner", "fields": {"Health": 50, "Maxhealth": 50}}]})",
                    error));
  // Paths count objects and components from 0. All three lines must be in the one text, so the
  // load has to gather its errors instead of stopping at the first.
  for (const char* line : {"/objects/0/components/0: Maxhealth must be positive",
                           "/objects/1/components/0: Maxhealth must be positive",
                           "/objects/2/components/0: Maxhealth must be positive"})
    EXPECT_NE(error.find(line), std::string::npos) << line << " in\n" << error;
  // The valid follower must not be blamed along with its neighbours.
  EXPECT_EQ(error.find("/objects/3/"), std::string::npos) << error;
}

TEST_F(FollowerScene, ALoadedFollowerIsHurtThroughTheBarItsSceneWired) {
  std::string error;
  ASSERT_TRUE(load(R"(
    {"name": "Bar", "components": [{"class": "Image", "fields": {"fill_amount": 1}}]},
    {"name": "Partner", "components": [{"class": "Partner",
      "fields": {"Health": 80, "Maxhealth": 80, "Phealthbar": "Bar", "IsWith_Player": true}}]})",
                   error))
      << error;
  auto* partner = world.find_object_of_type<Partner>();
  ASSERT_NE(partner, nullptr);
  EXPECT_TRUE(partner->IsWith_Player);
  // 20 of 80 points is a quarter, so the bar goes from 1 to 0.75 and the health from 80 to 60.
  // With a maximum of 100 the bar would lose only 0.2, so the authored maximum is tested too.
  partner->Power(20.0f);
  EXPECT_FLOAT_EQ(partner->Phealthbar->fill_amount(), 0.75f);
  EXPECT_FLOAT_EQ(partner->Health, 60.0f);
}

}  // namespace
