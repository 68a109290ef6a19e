/*
 * Checks that world.instantiate makes a full, independent copy of an object tree. References that
 * point inside the original tree must point to the matching parts of the copy, while references to
 * outside objects stay as they are. The tests also follow when the copy's hooks run, and how its
 * pose is chosen with and without a parent. The last test copies a template, which gets no hooks
 * itself and is left out of normal look-ups.
 */
#include "fixture.hpp"

namespace core_test {
namespace {

using Entries = std::vector<std::string>;
using hv::Vec3;

/// Caches a component of its children in awake, as many behaviours do.
class Seeker : public hv::Behaviour {
public:
  Marker* seen = nullptr;
  void awake() override { seen = game_object().get_component_in_children<Marker>(); }
  // No field is named here; seen gets its value from awake.
  static void describe(hv::Describer<Seeker>&) {}
};

class InstantiateTest : public CoreTest {
protected:
  // gtest builds a new fixture for each test, so this registration runs before every test body.
  InstantiateTest() { hv::ClassRegistry::instance().add<Seeker>("Seeker"); }

  /// Crate (Recorder) / Lid (Recorder) / Hinge, with references into itself and out to Outside.
  struct Crate {
    Recorder* outside;
    Recorder* crate;
    Recorder* lid;
    hv::GameObject* hinge;
  };

  // Sets up each kind of reference the copy has to handle: down to a child, up to a parent, to the
  // object itself and to an object outside the tree. The pings value of 7 stands for plain data.
  Crate make_crate() {
    Crate c{};
    c.outside = &spawn("Outside");
    c.crate = &spawn("Crate");
    c.lid = &spawn("Lid", &c.crate->game_object());
    c.hinge = &world.create_object("Hinge", &c.lid->transform());
    c.crate->target = c.lid->game_object();
    c.crate->buddy = *c.lid;
    // The order matters to the test that reads it back: index 0 is inside the tree, 1 is outside
    // and 2 is the crate itself.
    c.crate->stops = {c.hinge, c.outside->game_object(), c.crate->game_object()};
    c.crate->pings = 7;
    c.lid->target = c.outside->game_object();
    c.lid->buddy = *c.crate;
    c.crate->transform().set_local_scale(Vec3(3.0f));
    c.lid->transform().set_local_position({0, 1, 0});
    return c;
  }
};

TEST_F(InstantiateTest, CopiesDeeplyAndRepointsReferencesInsideTheCopy) {
  Crate c = make_crate();
  // Lets the originals start now, so that the start entries after the copy is made can belong to
  // the copy alone.
  world.step();
  journal().clear();
  hv::GameObject* copy = world.instantiate(c.crate->game_object(), {5, 0, 0}, hv::quat_from_euler({0, 90, 0}));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(journal(), (Entries{"Crate.awake", "Crate.on_enable", "Lid.awake", "Lid.on_enable"}))
      << "the copy wakes at once, root first";

  ASSERT_NE(copy, &c.crate->game_object());
  EXPECT_EQ(copy->name(), "Crate");
  hv::Transform* lid_t = copy->transform().find("Lid");
  ASSERT_NE(lid_t, nullptr);
  hv::Transform* hinge_t = lid_t->find("Hinge");
  ASSERT_NE(hinge_t, nullptr);
  auto* crate_copy = copy->get_component<Recorder>();
  auto* lid_copy = lid_t->game_object().get_component<Recorder>();
  ASSERT_NE(crate_copy, nullptr);
  ASSERT_NE(lid_copy, nullptr);
  EXPECT_NE(crate_copy, c.crate);

  EXPECT_EQ(crate_copy->target.get(), &lid_t->game_object()) << "own child: the copy's child";
  EXPECT_EQ(crate_copy->buddy.get(), lid_copy) << "own component: the copy's component";
  ASSERT_EQ(crate_copy->stops.size(), 3u);
  EXPECT_EQ(crate_copy->stops[0].get(), &hinge_t->game_object());
  EXPECT_EQ(crate_copy->stops[1].get(), &c.outside->game_object()) << "outside objects are kept";
  EXPECT_EQ(crate_copy->stops[2].get(), copy);
  EXPECT_EQ(crate_copy->pings, 7);
  EXPECT_EQ(lid_copy->target.get(), &c.outside->game_object());
  EXPECT_EQ(lid_copy->buddy.get(), crate_copy);

  EXPECT_EQ(c.crate->target.get(), &c.lid->game_object()) << "the original is untouched";
  EXPECT_EQ(c.lid->buddy.get(), c.crate);

  EXPECT_TRUE(near(copy->transform().position(), {5, 0, 0}));
  EXPECT_TRUE(same_rotation(copy->transform().rotation(), hv::quat_from_euler({0, 90, 0})));
  EXPECT_TRUE(near(copy->transform().local_scale(), Vec3(3.0f)));
  // The lid sits at local (0, 1, 0). The crate's scale of 3 makes that (0, 3, 0), the turn about y
  // leaves it alone, and the crate's position (5, 0, 0) gives (5, 3, 0).
  EXPECT_TRUE(near(lid_t->position(), {5, 3, 0}));

  journal().clear();
  world.step();
  EXPECT_EQ(calls("start"), (Entries{"Crate", "Lid"})) << "only the copy had not started";
}

TEST_F(InstantiateTest, KeepsInactiveChildrenAndDisabledBehavioursAsTheyAre) {
  Recorder& root = spawn("Root");
  Recorder& off = spawn("Off", &root.game_object());
  off.game_object().set_active(false);
  // Root now carries two recorders with the same journal name. This one is at index 1, which is
  // how the copy's disabled recorder is found below.
  Recorder& disabled = root.game_object().add_component<Recorder>();
  disabled.set_enabled(false);
  journal().clear();
  hv::GameObject* copy = world.instantiate(root.game_object(), {}, hv::k_identity);
  ASSERT_NE(copy, nullptr);
  // The first two entries come from the enabled recorder. The last is the disabled one, which
  // still awakes but gets no on_enable. The copy of Off is inactive and writes nothing.
  EXPECT_EQ(journal(), (Entries{"Root.awake", "Root.on_enable", "Root.awake"}));
  hv::Transform* off_copy = copy->transform().find("Off");
  ASSERT_NE(off_copy, nullptr);
  EXPECT_FALSE(off_copy->game_object().active_self());
  EXPECT_FALSE(copy->component(1).enabled());
}

TEST_F(InstantiateTest, TheCopysAwakeFindsTheCopysChildren) {
  hv::GameObject& original = world.create_object("Map");
  // The seeker is added before Arrow exists, so a correct result can't come from the original's
  // own search. The copy's awake has to run after the copy's children and their components are in
  // place.
  original.add_component<Seeker>();
  world.create_object("Arrow", &original.transform()).add_component<Marker>();
  hv::GameObject* copy = world.instantiate(original, {}, hv::k_identity);
  ASSERT_NE(copy, nullptr);
  Marker* arrow = copy->transform().find("Arrow")->game_object().get_component<Marker>();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(copy->get_component<Seeker>()->seen, arrow);
}

TEST_F(InstantiateTest, UnderAParentKeepsTheOriginalsLocalPose) {
  Recorder& original = spawn("Bullet");
  original.transform().set_local_position({1, 2, 3});
  original.transform().set_local_euler_angles({0, 45, 0});
  hv::GameObject& gun = world.create_object("Gun");
  gun.transform().set_position({10, 0, 0});
  gun.transform().set_euler_angles({0, 90, 0});
  hv::GameObject* copy = world.instantiate(original.game_object(), &gun.transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().parent(), &gun.transform());
  EXPECT_TRUE(near(copy->transform().local_position(), {1, 2, 3}));
  EXPECT_TRUE(same_rotation(copy->transform().local_rotation(), hv::quat_from_euler({0, 45, 0})));
  // Gun's 90 degree turn about y takes the local offset (1, 2, 3) to (3, 2, -1), and adding gun's
  // position (10, 0, 0) gives (13, 2, -1).
  EXPECT_TRUE(near(copy->transform().position(), {13, 2, -1}));

  // Same parent, but the pose is given, so gun's position and turn must be cancelled out in the
  // copy's local pose.
  hv::GameObject* placed = world.instantiate(original.game_object(), {0, 5, 0}, hv::k_identity, &gun.transform());
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(near(placed->transform().position(), {0, 5, 0})) << "an explicit pose is a world pose";
  EXPECT_TRUE(same_rotation(placed->transform().rotation(), hv::k_identity));
}

TEST_F(InstantiateTest, ATemplateIsNeverLiveButItsCopiesAre) {
  build_scene([&] {
    Recorder& bunny = spawn("Bunny");
    spawn("Ear", &bunny.game_object());
    // The template is made while the scene is still being staged, before hooks run, so neither
    // Bunny nor Ear ever awakes.
    world.make_template(bunny.game_object());
    spawn("Field");
  });
  world.step();
  EXPECT_EQ(calls("awake"), Entries{"Field"});
  EXPECT_EQ(world.find("Bunny"), nullptr);
  hv::GameObject* bunny = world.find_template("Bunny");
  ASSERT_NE(bunny, nullptr);
  EXPECT_TRUE(bunny->is_template());
  journal().clear();
  hv::GameObject* copy = world.instantiate(*bunny, {0, 0, 0}, hv::k_identity);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->is_template());
  EXPECT_EQ(journal(), (Entries{"Bunny.awake", "Bunny.on_enable", "Ear.awake", "Ear.on_enable"}));
  // Template and copy share a name, yet find returns the live copy and find_template the template.
  EXPECT_EQ(world.find("Bunny"), copy);
  EXPECT_EQ(world.find_template("Bunny"), bunny) << "the template stays";
  world.step_frames(2);
  // Two frames give each live object two updates. If the template were live too, Bunny and Ear
  // would appear more often.
  EXPECT_EQ(calls("update"), (Entries{"Field", "Bunny", "Ear", "Field", "Bunny", "Ear"}));
}

}  // namespace
}  // namespace core_test
