/*
 * Tests how objects and components are found by tag, type, class name and place in the tree, and
 * which ones each search passes over. One fixture builds a world with an object for every reason
 * to be skipped, and the tests compare the names found in order. Results follow scene order with
 * persistent objects last, whatever the order of creation. A separate test covers the random
 * source, which must repeat for the same seed.
 */
#include "fixture.hpp"

namespace core_test {
namespace {

using Entries = std::vector<std::string>;

// Turns a result list into names, keeping order and duplicates. The type is tested at compile
// time, so game_object() is called for component lists alone.
template <class T>
Entries names_of(const std::vector<T*>& list) {
  Entries out;
  for (const T* item : list) {
    if constexpr (std::is_same_v<T, hv::GameObject>)
      out.push_back(item->name());
    else
      out.push_back(item->game_object().name());
  }
  return out;
}

/// Live, Hidden (inactive), Under (active, under an inactive parent), Off (disabled behaviour),
/// Gone (destroyed this frame), Kept (persistent, made first), all tagged "Enemy" and carrying a recorder.
class LookupTest : public CoreTest {
protected:
  // Kept is spawned first so that its last place in the results can't come from creation order.
  void SetUp() override {
    Recorder& kept = spawn("Kept");
    world.dont_destroy_on_load(kept.game_object());
    spawn("Live");
    spawn_inactive("Hidden");
    Recorder& parent = spawn_inactive("Parent");
    spawn("Under", &parent.game_object());
    spawn("Off").set_enabled(false);
    Recorder& gone = spawn("Gone");
    // Tags inactive objects too, so a search that leaves them out must do so for their state and
    // not for a missing tag.
    for (hv::GameObject* g : world.objects()) g->set_tag("Enemy");
    parent.game_object().set_tag("Untagged");
    // No step follows, so Gone is destroyed but not yet removed when each test begins.
    world.destroy(gone.game_object());
  }
};

TEST_F(LookupTest, TagLookUpsSkipInactiveAndDestroyedObjects) {
  EXPECT_EQ(world.find_with_tag("Enemy"), world.find("Live"));
  std::vector<hv::GameObject*> all;
  world.find_all_with_tag("Enemy", all);
  // Off is here because its object is active; tag searches don't look at whether a behaviour is
  // enabled.
  EXPECT_EQ(names_of(all), (Entries{"Live", "Off", "Kept"})) << "the scene in order, then the persistent set";
  EXPECT_EQ(world.find_with_tag("enemy"), nullptr) << "tags compare exactly";
  world.find("Live")->set_active(false);
  world.find("Off")->set_active(false);
  EXPECT_EQ(world.find_with_tag("Enemy")->name(), "Kept");
}

TEST_F(LookupTest, TypeLookUpsSkipDestroyedObjectsAndUnlessAskedInactiveOnes) {
  std::vector<Recorder*> found;
  world.find_objects_of_type(found);
  // Off is missing here, unlike in the tag search, because its recorder is disabled.
  EXPECT_EQ(names_of(found), (Entries{"Live", "Kept"}));
  // Reuses the filled list. Live and Kept appear once in the result, so the search replaces the
  // contents and doesn't add to them.
  world.find_objects_of_type(found, true);
  EXPECT_EQ(names_of(found), (Entries{"Live", "Hidden", "Parent", "Under", "Off", "Kept"}));
  std::vector<hv::Component*> by_class;
  world.find_objects_of_class("Recorder", by_class);
  EXPECT_EQ(names_of(by_class), (Entries{"Live", "Kept"}));

  EXPECT_EQ(world.find_object_of_type<Recorder>()->game_object().name(), "Live");
  world.destroy(*world.find("Live"));
  EXPECT_EQ(world.find_object_of_type<Recorder>()->game_object().name(), "Kept");
  EXPECT_EQ(world.find_object_of_type<Recorder>(true)->game_object().name(), "Hidden");
  world.destroy(*world.find("Kept"));
  // Off still exists, but a disabled recorder doesn't count unless inactive ones are asked for.
  EXPECT_EQ(world.find_object_of_type<Recorder>(), nullptr);
  EXPECT_EQ(world.find_object_of_type<Marker>(true), nullptr);
  world.step();
  world.find_objects_of_type(found, true);
  EXPECT_EQ(names_of(found), (Entries{"Hidden", "Parent", "Under", "Off"}));
}

TEST_F(LookupTest, ComponentLookUpsOnAnObjectItsChildrenAndItsParents) {
  hv::GameObject& root = world.create_object("Root");
  hv::GameObject& mid = world.create_object("Mid", &root.transform());
  hv::GameObject& off = world.create_object("OffLeaf", &mid.transform());
  hv::GameObject& leaf = world.create_object("Leaf", &mid.transform());
  // OffLeaf comes before Leaf under Mid, so its marker is the first match once inactive objects
  // are let in.
  Marker& off_marker = off.add_component<Marker>();
  Marker& first = leaf.add_component<Marker>();
  Marker& second = leaf.add_component<Marker>();
  off.set_active(false);
  EXPECT_EQ(root.get_component_in_children<Marker>(), &first) << "inactive children are skipped";
  EXPECT_EQ(root.get_component_in_children<Marker>(true), &off_marker);
  EXPECT_EQ(leaf.get_component<Marker>(), &first) << "the first in the object's order";
  std::vector<Marker*> both;
  leaf.get_components(both);
  EXPECT_EQ(both, (std::vector<Marker*>{&first, &second}));
  mid.add_component<Recorder>();
  EXPECT_EQ(leaf.get_component_in_parent<Recorder>(), mid.get_component<Recorder>());
  // The search goes upwards from Root and must not see the recorder on Mid below it.
  EXPECT_EQ(root.get_component_in_parent<Recorder>(), nullptr);
  // Destroying a component hides it at once, so the next marker on the same object takes its place
  // without a step.
  world.destroy(first);
  EXPECT_EQ(leaf.get_component<Marker>(), &second);
  EXPECT_EQ(root.get_component_in_children<Marker>(), &second);
}

TEST(RandomSource, RepeatsForTheSameSeedAndStaysInRange) {
  hv::Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 200; ++i) {
    float va = a.value();
    EXPECT_EQ(va, b.value());
    // The compound assignment doesn't short-circuit, so c draws a value on every pass even after a
    // difference was found.
    differs |= va != c.value();
    EXPECT_GE(va, 0.0f);
    EXPECT_LT(va, 1.0f);
    int n = a.range(-3, 4);
    // Whole number ranges leave out the upper bound, so 4 must never come up; the float range
    // below may reach its upper bound.
    EXPECT_EQ(n, b.range(-3, 4));
    EXPECT_GE(n, -3);
    EXPECT_LT(n, 4);
    float f = a.range(2.0f, 5.0f);
    EXPECT_EQ(f, b.range(2.0f, 5.0f));
    EXPECT_GE(f, 2.0f);
    EXPECT_LE(f, 5.0f);
    // Keeps c level with a and b in the number of draws, so that the values differ because of the
    // seed and not the position in the sequence.
    c.range(-3, 4);
    c.range(2.0f, 5.0f);
  }
  EXPECT_TRUE(differs);
  // An empty or reversed range has no valid value to pick, and both return the first argument.
  EXPECT_EQ(a.range(5, 5), 5);
  EXPECT_EQ(a.range(5, 1), 5);

  hv::World w1(hv::WorldSettings{.seed = 7}), w2(hv::WorldSettings{.seed = 7});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(w1.random().value(), w2.random().value());
  // By now a has drawn hundreds of values, so matching a new generator shows that its position is
  // reset as well.
  a.set_seed(42);
  hv::Random fresh(42);
  EXPECT_EQ(a.value(), fresh.value()) << "reseeding restarts the sequence";
}

}  // namespace
}  // namespace core_test
