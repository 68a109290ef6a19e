// A good scene file, loaded through the build list: what each part of the file becomes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render/mesh_renderer.hpp"
#include "scene_fixture.hpp"

namespace scene_test {
namespace {

using ::testing::ElementsAre;

// One of everything: layers by number and name, poses, each field kind, flags, references by
// indexed path, to components, assets and templates, and instances with overrides.
constexpr std::string_view k_meadow = R"({
  "format": 1,
  "name": "meadow",
  "layers": {"8": "Ground"},
  "assets": [
    {"class": "Material", "name": "Fur", "fields": {"color": [0.5, 0.4, 0.3, 1], "smoothness": 0.7}}
  ],
  "templates": [
    {"name": "Ragdoll", "children": [{"name": "Spine"}]},
    {"name": "Carrot", "tag": "Food", "position": [0, 1, 0],
     "components": [{"class": "Den"},
                    {"class": "Critter",
                     "fields": {"Title": "carrot", "Target": "Leaf", "Home": ".", "Stops": [".", "Leaf"],
                                "Ragdoll": "@Ragdoll"}}],
     "children": [{"name": "Leaf", "position": [0, 0.5, 0]}]}
  ],
  "objects": [
    {"name": "Rabbit", "tag": "Player", "layer": 8, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [
       {"class": "Critter",
        "fields": {"Level": 7, "Attack_Power": 2.5, "Speed": 3, "Flying": true, "Title": "Hop",
                   "Offset": [0, 1, -1], "Facing": [30, 180, 0], "Target": "Food/Carrot[2]", "Label": "Hud/Coins",
                   "Home": "Rabbit", "Stops": ["Food/Carrot", "Food/Carrot[1]/Leaf"], "Skin": "Fur",
                   "Ragdoll": "@Ragdoll", "maxhealth": 30}},
       {"class": "Critter", "enabled": false, "fields": {"Home": {"ref": "Rabbit", "component": "Den", "index": 1}}},
       {"class": "Den"},
       {"class": "Den"},
       {"class": "MeshRenderer", "fields": {"mesh": "capsule", "materials": ["Fur"]}}
     ],
     "children": [{"name": "Mouth", "layer": "Ignore Raycast", "rotation": [90, 0, 0]}]},
    {"name": "Food", "layer": "Ground", "position": [10, 0, 0],
     "children": [
       {"instance": "Carrot"},
       {"instance": "Carrot", "position": [0, 0, 5],
        "overrides": [{"component": "Critter", "fields": {"Title": "big"}}, {"path": "Leaf", "active": false}]},
       {"instance": "Carrot", "tag": "Gold"}
     ]},
    {"name": "Hud",
     "children": [
       {"name": "Coins", "components": [{"class": "Text", "fields": {"text": "0", "font_size": 32}}]},
       {"name": "Hidden", "active": false, "components": [{"class": "Critter"}]}
     ]}
  ]
})";

// Compares axis by axis with room for the rounding that comes from turning degrees into
// quaternions and back. A failure does not stop the calling test, and is reported at these lines
// and not at the call.
void expect_near(hv::Vec3 actual, hv::Vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Gives its tests the meadow scene already loaded. Tests that need their own scene text use
// SceneTest directly.
class SceneLoad : public SceneTest {
protected:
  // The base set-up must run first: it registers the classes that the scene names and sets
  // Critter::awakes to 0 before loading wakes anyone. If the load fails, the fatal assertion keeps
  // the test body from running.
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(load(k_meadow)) << error;
  }
  // Reaches a critter by its place among the critters on one object, which component() cannot do
  // because it asks for a single one. A wrong path or index throws, so the test fails with a
  // message instead of using a null pointer.
  Critter& critter(std::string_view path, std::size_t index = 0) {
    std::vector<Critter*> all;
    object(path).get_components(all);
    if (index >= all.size()) throw std::runtime_error("no critter " + std::to_string(index) + " on " + std::string(path));
    return *all[index];
  }
};

TEST_F(SceneLoad, BuildsTheHierarchyInFileOrderWithNamesTagsAndLayers) {
  std::vector<std::string> roots;
  // The world's list holds children too, so roots are picked by their missing parent. The
  // templates Ragdoll and Carrot must not appear, even though they stand before the objects in the
  // file.
  for (hv::GameObject* g : world.objects())
    if (g->transform().parent() == nullptr) roots.push_back(g->name());
  EXPECT_THAT(roots, ElementsAre("Rabbit", "Food", "Hud"));
  EXPECT_EQ(world.active_scene_index(), 0);

  EXPECT_EQ(object("Rabbit").tag(), "Player");
  EXPECT_EQ(object("Rabbit").layer(), 8);
  // Food names its layer while Rabbit gives the number 8; both must end up the same through the
  // file's "layers" table.
  EXPECT_EQ(object("Food").layer(), 8);
  EXPECT_EQ(world.layer_from_name("Ground"), 8);
  // "Ignore Raycast" is not in the scene's own table, so this name has to be known without it.
  EXPECT_EQ(object("Rabbit/Mouth").layer(), hv::k_ignore_raycast_layer);
  EXPECT_EQ(object("Hud").tag(), "Untagged");
  // Fatal, because the loop below would otherwise ask for children that do not exist.
  ASSERT_EQ(object("Food").transform().child_count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(object("Food").transform().child(i).game_object().name(), "Carrot");
}

TEST_F(SceneLoad, PlacesObjectsWithRotationsInEulerDegrees) {
  const hv::Transform& rabbit = object("Rabbit").transform();
  expect_near(rabbit.position(), {1, 2, 3});
  expect_near(rabbit.local_scale(), {2, 2, 2});
  expect_near(rabbit.forward(), hv::k_right);  // 90 about y turns z towards x
  expect_near(rabbit.local_euler_angles(), {0, 90, 0});
  // The child's pose is local: its 90 about x comes before the parent's turn, which carries its right to back.
  expect_near(object("Rabbit/Mouth").transform().forward(), hv::k_down);
  // Worked through: the child's 90 about x leaves its right at +x, and the parent's 90 about y
  // then carries +x to -z, which is back.
  expect_near(object("Rabbit/Mouth").transform().right(), hv::k_back);
  // Mouth gives no position, so it sits at its parent's origin, which the parent's scale and turn
  // do not move.
  expect_near(object("Rabbit/Mouth").transform().position(), {1, 2, 3});
}

TEST_F(SceneLoad, SetsEveryKindOfFieldAndTheFlags) {
  Critter& c = critter("Rabbit");
  EXPECT_EQ(c.Level, 7);
  EXPECT_FLOAT_EQ(c.Attack_Power, 2.5f);
  EXPECT_FLOAT_EQ(c.Speed, 3.0f);
  EXPECT_TRUE(c.Flying);
  EXPECT_EQ(c.Title, "Hop");
  expect_near(c.Offset, {0, 1, -1});
  // The file gives Facing as three Euler angles in degrees but the field holds a quaternion, so it
  // is converted back for the comparison.
  expect_near(hv::euler_from_quat(c.Facing), {30, 180, 0});
  EXPECT_EQ(c.maxhealth, 30);
  EXPECT_TRUE(c.enabled());

  // Fields left out keep the class's defaults.
  Critter& plain = critter("Hud/Hidden");
  EXPECT_EQ(plain.Level, 1);
  EXPECT_EQ(plain.Title, "");
  EXPECT_TRUE(plain.Target.is_null());
  EXPECT_EQ(plain.maxhealth, 10);

  EXPECT_FALSE(critter("Rabbit", 1).enabled());
  // Paths also find inactive objects; otherwise object() would throw here.
  EXPECT_FALSE(object("Hud/Hidden").active_self());
  EXPECT_EQ(component<hv::Text>("Hud/Coins").text(), "0");
  EXPECT_FLOAT_EQ(component<hv::Text>("Hud/Coins").font_size, 32.0f);
}

TEST_F(SceneLoad, ResolvesReferencesByPathToObjectsComponentsAssetsAndTemplates) {
  Critter& c = critter("Rabbit");
  hv::Transform& food = object("Food").transform();
  // Indices in paths count from 0 among siblings of the same name, so "Food/Carrot[2]" is the
  // third carrot and a bare "Food/Carrot" is the first. Food comes after Rabbit in the file, so
  // references must be resolved once their targets exist.
  EXPECT_EQ(c.Target.get(), &food.child(2).game_object());
  // The path names only the object; the type of the field, a Ref to Text, decides which component
  // is taken.
  EXPECT_EQ(c.Label.get(), &component<hv::Text>("Hud/Coins"));
  std::vector<Den*> dens;
  object("Rabbit").get_components(dens);
  ASSERT_EQ(dens.size(), 2u);
  // A plain path takes the first Den on the object. The second critter uses the long form with
  // "index": 1 and gets the other one, which is why Rabbit carries two.
  EXPECT_EQ(c.Home.get(), dens[0]);
  EXPECT_EQ(critter("Rabbit", 1).Home.get(), dens[1]);
  ASSERT_EQ(c.Stops.size(), 2u);
  EXPECT_EQ(c.Stops[0].get(), &food.child(0).game_object());
  EXPECT_EQ(c.Stops[1].get(), &food.child(1).find("Leaf")->game_object());

  hv::Material* fur = world.find_asset<hv::Material>("Fur");
  ASSERT_NE(fur, nullptr);
  EXPECT_EQ(c.Skin.get(), fur);
  EXPECT_FLOAT_EQ(fur->color.x, 0.5f);
  EXPECT_FLOAT_EQ(fur->smoothness, 0.7f);
  // Compares pointers, so the renderer and the critter's Skin must share one material and not hold
  // equal copies.
  EXPECT_EQ(component<hv::MeshRenderer>("Rabbit").material(), fur);

  ASSERT_NE(world.find_template("Ragdoll"), nullptr);
  // The "@" in the file makes the reference name a template instead of an object in the scene.
  EXPECT_EQ(c.Ragdoll.get(), world.find_template("Ragdoll"));
  EXPECT_TRUE(c.Ragdoll->is_template());
}

TEST_F(SceneLoad, InstancesCopyTheTemplateAndApplyTheirOverrides) {
  hv::Transform& food = object("Food").transform();
  hv::GameObject& first = food.child(0).game_object();
  hv::GameObject& second = food.child(1).game_object();
  hv::GameObject& third = food.child(2).game_object();

  EXPECT_EQ(first.tag(), "Food");
  EXPECT_EQ(third.tag(), "Gold");
  EXPECT_EQ(critter("Food/Carrot").Title, "carrot");
  EXPECT_EQ(critter("Food/Carrot[1]").Title, "big");
  EXPECT_TRUE(first.transform().find("Leaf")->game_object().active_self());
  EXPECT_FALSE(second.transform().find("Leaf")->game_object().active_self());

  // An instance keeps the template's pose unless it says otherwise, relative to its parent.
  expect_near(first.transform().local_position(), {0, 1, 0});
  // Food stands at (10, 0, 0) and the template's own position (0, 1, 0) is added to it. Leaf then
  // adds another 0.5 in y, giving the 1.5 checked below.
  expect_near(first.transform().position(), {10, 1, 0});
  // A position on the instance replaces the template's whole position: the result is (0, 0, 5),
  // not (0, 1, 5).
  expect_near(second.transform().local_position(), {0, 0, 5});
  expect_near(first.transform().find("Leaf")->position(), {10, 1.5f, 0});

  // The template itself is untouched by the overrides and never live.
  hv::GameObject* carrot = world.find_template("Carrot");
  ASSERT_NE(carrot, nullptr);
  EXPECT_EQ(carrot->get_component<Critter>()->Title, "carrot");
  EXPECT_FALSE(carrot->get_component<Critter>()->awoken());
  // A search by name must return the first live instance, not the template of the same name.
  EXPECT_EQ(world.find("Carrot"), &first);
}

TEST_F(SceneLoad, ReferencesInsideATemplatePointIntoEachInstance) {
  hv::Transform& food = object("Food").transform();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    hv::GameObject& carrot = food.child(i).game_object();
    Critter& c = *carrot.get_component<Critter>();
    hv::GameObject& leaf = carrot.transform().find("Leaf")->game_object();
    // In the template, "Leaf" and "." are relative to its root, so each copy has to point at its
    // own leaf and itself. A copy that kept the original pointers would reach into the template.
    EXPECT_EQ(c.Target.get(), &leaf);
    EXPECT_EQ(c.Home.get(), carrot.get_component<Den>());
    ASSERT_EQ(c.Stops.size(), 2u);
    EXPECT_EQ(c.Stops[0].get(), &carrot);
    EXPECT_EQ(c.Stops[1].get(), &leaf);
    // A reference to another template stays on that template.
    EXPECT_EQ(c.Ragdoll.get(), world.find_template("Ragdoll"));
  }
  // Making the instances must leave the template's own references pointing inside the template.
  hv::GameObject* carrot = world.find_template("Carrot");
  EXPECT_EQ(carrot->get_component<Critter>()->Target.get(), &carrot->transform().find("Leaf")->game_object());
}

TEST_F(SceneLoad, WakesEveryActiveBehaviourOnceAndNoTemplate) {
  // Two on the rabbit (a disabled behaviour still wakes), one per carrot; not Hidden's, not the template's.
  EXPECT_EQ(Critter::awakes, 5);
  EXPECT_FALSE(critter("Hud/Hidden").awoken());
  EXPECT_TRUE(critter("Rabbit", 1).awoken());
  // Running frames must wake nobody again, but it does start the enabled behaviours. The disabled
  // critter therefore ends up awake but not started.
  world.step_frames(2);
  EXPECT_EQ(Critter::awakes, 5);
  EXPECT_TRUE(critter("Rabbit").started());
  EXPECT_FALSE(critter("Rabbit", 1).started());
}

TEST_F(SceneLoad, LoadsTheRunningSceneAgainWithFreshObjects) {
  // Held through Ref and not as plain pointers, because a Ref reads as null once its target is
  // destroyed, and that is what the checks after the reload rely on.
  hv::Ref<hv::GameObject> old_rabbit = &object("Rabbit");
  hv::Ref<hv::Material> old_fur = world.find_asset<hv::Material>("Fur");
  ASSERT_TRUE((error = world.load_scene_now(0).text()).empty()) << error;
  EXPECT_TRUE(old_rabbit.is_null());
  EXPECT_TRUE(old_fur.is_null());
  EXPECT_EQ(critter("Rabbit").Skin.get(), world.find_asset<hv::Material>("Fur"));
  // Needed beside the line above, which would also pass if both sides were null.
  EXPECT_NE(critter("Rabbit").Skin.get(), nullptr);
  // The counter is reset only in SetUp, so the second load adds its 5 to the first 5.
  EXPECT_EQ(Critter::awakes, 10);
}

// Every key but the format is optional.
TEST_F(SceneTest, AMinimalSceneNeedsOnlyItsFormat) {
  ASSERT_TRUE(load(R"({"format": 1})")) << error;
  EXPECT_TRUE(world.objects().empty());
  // Loads over the previous scene, so the single object counted below also shows that nothing was
  // left from before. Without a name the object is called "GameObject", and its critter wakes as
  // usual.
  ASSERT_TRUE(load(R"({"format": 1, "objects": [{"components": [{"class": "Critter"}]}]})")) << error;
  ASSERT_EQ(world.objects().size(), 1u);
  EXPECT_EQ(world.objects()[0]->name(), "GameObject");
  EXPECT_EQ(Critter::awakes, 1);
}

}  // namespace
}  // namespace scene_test
