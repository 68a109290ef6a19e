// The followers as scenes author them: every field a scene sets is read under its own name, in each
// of the three classes, and the scene's controls reach the follow switch.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "companions/clan_member.hpp"
#include "companions/escort_partner.hpp"
#include "companions/partner.hpp"
#include "companions/register.hpp"
#include "engine/anim/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/register.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/ui/register.hpp"
#include "support/process.hpp"

namespace {

// The constructor writes a build list naming one scene, and load() rewrites that scene's file and
// loads it as scene 0, so one test can go through several classes in one world. The component
// types must be registered before the first load, because the scene names them as strings.
class FollowerSceneFile : public ::testing::Test {
protected:
  FollowerSceneFile() {
    hv::register_ui_types();
    hv::register_anim_types();
    hv::register_nav_types();
    register_companions_types();
    hv::set_log_to_stderr(false);
    // The stream is a temporary, so the file is closed at the end of this statement, before
    // anything reads it.
    std::ofstream(dir / "build.json") << R"({"format": 1, "scenes": ["followers.json"]})";
    world.set_scene_source(std::make_unique<hv::SceneLoader>(dir.path()));
  }
  ~FollowerSceneFile() override { hv::set_log_to_stderr(true); }

  /// A scene of a foe, a bar, a canvas, a ray and one follower of `cls` with every field set.
  bool load(const std::string& cls, std::string& error) {
    // The numbers all differ, so two fields read under each other's name would show up. The class
    // name is spliced in between two raw strings. The follower refers to its own children by path,
    // although they come after its components in the text.
    std::ofstream(dir / "followers.json") << R"({"format": 1, "name": "followers", "objects": [
      {"name": "Foe"},
      {"name": "Bar", "components": [{"class": "Image", "fields": {"fill_amount": 0.5}}]},
      {"name": "Follower", "components": [
        {"class": "Animator"},
        {"class": "NavMeshAgent"},
        {"class": ")" << cls << R"(", "fields": {
          "enemy": "Foe", "Distance": 1.5, "enmy_dist": 2.5, "Anim": "Follower", "Fire_Rate": false,
          "IsWith_Player": true, "attack_enemy": true, "Canvas": "Follower/Canvas", "Attack_power": 7,
          "distance_for_enemy": 9, "Phealthbar": "Bar", "Health": 40, "Maxhealth": 80, "localSpeed": 4,
          "Ray_rotater": ["Follower/Ray"]}}],
       "children": [{"name": "Canvas"}, {"name": "Ray"}]}]})";
    // An empty error text means the load succeeded, and the caller keeps the text to print when it
    // did not.
    return (error = world.load_scene_now(0).text()).empty();
  }

  template <class F>
  void expect_every_field() {
    // Each load replaces the scene before, so the one follower found is the one just loaded. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    F* f = world.find_object_of_type<F>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->enemy.get(), world.find("Foe"));
    // Read straight after the load, with no step between: a stepped follower measures Distance
    // anew and would overwrite the authored 1.5.
    EXPECT_FLOAT_EQ(f->Distance, 1.5f);
    EXPECT_FLOAT_EQ(f->enmy_dist, 2.5f);
    EXPECT_NE(f->Anim.get(), nullptr);
    // False differs from the starting value in Clan_Member and EscortPartner, which begin with
    // true. In Partner it equals the default, so there this line cannot tell a read field from one
    // that was skipped.
    EXPECT_FALSE(f->Fire_Rate);
    EXPECT_TRUE(f->IsWith_Player);
    EXPECT_TRUE(f->attack_enemy);
    EXPECT_EQ(f->Canvas.get(), world.find("Follower/Canvas"));
    EXPECT_FLOAT_EQ(f->Attack_power, 7.0f);
    EXPECT_FLOAT_EQ(f->distance_for_enemy, 9.0f);
    EXPECT_NE(f->Phealthbar.get(), nullptr);
    EXPECT_FLOAT_EQ(f->Health, 40.0f);
    EXPECT_FLOAT_EQ(f->Maxhealth, 80.0f);
    EXPECT_FLOAT_EQ(f->localSpeed, 4.0f);
    ASSERT_EQ(f->Ray_rotater.size(), 1u);
    EXPECT_EQ(f->Ray_rotater[0].get(), world.find("Follower/Ray"));
  }

  // Declared before the world, so the folder outlives the world and the scene loader it holds.
  test_support::TempDir dir;
  hv::World world;
};

TEST_F(FollowerSceneFile, EveryFieldIsReadUnderItsOwnNameInEachClass) {
  std::string error;
  ASSERT_TRUE(load("Partner", error)) << error;
  expect_every_field<Partner>();
  ASSERT_TRUE(load("Clan_Member", error)) << error;
  expect_every_field<Clan_Member>();
  ASSERT_TRUE(load("EscortPartner", error)) << error;
  expect_every_field<EscortPartner>();
}

TEST_F(FollowerSceneFile, ReadinessStartsFalseOnlyInThePartner) {
  // Built directly, with no scene involved, so these are the values a scene gets when it leaves
  // the field out.
  EXPECT_FALSE(Partner{}.Fire_Rate);
  EXPECT_TRUE(Clan_Member{}.Fire_Rate);
  EXPECT_TRUE(EscortPartner{}.Fire_Rate);
}

TEST_F(FollowerSceneFile, TheFollowControlsReachTheSwitchByName) {
  std::string error;
  for (const char* cls : {"Clan_Member", "EscortPartner"}) {
    SCOPED_TRACE(cls);
    ASSERT_TRUE(load(cls, error)) << error;
    hv::GameObject* object = world.find("Follower");
    ASSERT_NE(object, nullptr);
    hv::Component* follower = object->get_component(cls);
    ASSERT_NE(follower, nullptr);
    // The method is looked up by its name and called with a JSON argument, so the test covers the
    // registered name and the argument's conversion as well as the switch itself.
    const hv::MethodInfo* with_player = follower->class_info().find_method("with_player");
    ASSERT_NE(with_player, nullptr);
    // The scene authored IsWith_Player as true, so only a call that took effect can make it read
    // false.
    const hv::Json off = false;
    ASSERT_TRUE((error = with_player->call(*follower, &off).text()).empty()) << error;
    EXPECT_EQ(follower->class_info().find_field("IsWith_Player")->get(*follower), hv::Json(false));
  }
}

}  // namespace
