/*
 * Checks that hv::Ref handles read null from the moment their target is destroyed, although the
 * object itself is freed only at the end of a step. Handles are taken from live objects, the world
 * destroys the targets, and the handles are read both before and after the step that frees them.
 * Slots are reused after that, so an old handle also has to stay null once its slot holds a new
 * object.
 */
#include "fixture.hpp"

namespace core_test {
namespace {

using RefTest = CoreTest;

TEST_F(RefTest, ReadsNullAtOnceForTheDestroyedObjectItsComponentsAndItsSubtree) {
  Recorder& parent = spawn("Parent");
  Recorder& child = spawn("Child", &parent.game_object());
  Recorder& grandchild = spawn("Grandchild", &child.game_object());
  Recorder& sibling = spawn("Sibling");
  hv::Ref<hv::GameObject> parent_ref = parent.game_object();
  hv::Ref<Recorder> parent_rec = parent;
  hv::Ref<hv::GameObject> child_ref = child.game_object();
  // Goes through a typed handle first, so the conversion from a derived to a base Ref is covered
  // as well.
  hv::Ref<hv::Component> child_rec = hv::Ref<Recorder>(child);
  hv::Ref<hv::GameObject> grandchild_ref = grandchild.game_object();
  world.step();

  bool checked = false;
  sibling.update_do = [&](Recorder&) {
    // The hook runs in each update, and parent_ref.get() may be dereferenced only while the parent
    // exists, so the body runs once.
    if (checked) return;
    world.destroy(*parent_ref.get());
    // Same call stack, same frame: nothing is freed yet, but every handle already reads null.
    EXPECT_TRUE(parent_ref.is_null());
    EXPECT_TRUE(parent_rec.is_null());
    EXPECT_TRUE(child_ref.is_null());
    EXPECT_TRUE(child_rec.is_null());
    EXPECT_TRUE(grandchild_ref.is_null());
    checked = true;
  };
  world.step();
  ASSERT_TRUE(checked);
  EXPECT_TRUE(parent_ref.is_null());
  EXPECT_TRUE(grandchild_ref.is_null());
  EXPECT_FALSE(static_cast<bool>(child_rec));
  sibling.update_do = nullptr;
}

TEST_F(RefTest, DestroyingAComponentLeavesItsObjectAlive) {
  Recorder& first = spawn("Box");
  Recorder& second = first.game_object().add_component<Recorder>();
  hv::Ref<Recorder> first_ref = first;
  hv::Ref<hv::GameObject> object_ref = first.game_object();
  world.destroy(first);
  EXPECT_TRUE(first_ref.is_null());
  EXPECT_EQ(object_ref->get_component<Recorder>(), &second) << "look-ups skip the destroyed one at once";
  world.step();
  ASSERT_FALSE(object_ref.is_null());
  EXPECT_EQ(object_ref->component_count(), 1u) << "freed at the end of the frame";
  EXPECT_TRUE(first_ref.is_null());
}

TEST_F(RefTest, StaysNullWhenTheFreedSlotIsReused) {
  Recorder& doomed = spawn("Doomed");
  hv::Ref<hv::GameObject> old_object = doomed.game_object();
  hv::Ref<Recorder> old_component = doomed;
  // The slot numbers are saved while the objects are alive, so that their reuse can be recognised
  // below.
  const std::uint32_t object_slot = old_object.raw_index();
  const std::uint32_t component_slot = old_component.raw_index();
  world.destroy(doomed.game_object());
  world.step();  // frees both slots

  // Fill slots until both old ones are handed out again.
  std::vector<hv::GameObject*> fresh;
  bool object_reused = false, component_reused = false;
  // The limit of 64 ends the loop if slots are not handed out again; the assertion after it then
  // fails instead of the test hanging.
  for (int i = 0; i < 64 && !(object_reused && component_reused); ++i) {
    Recorder& r = spawn("Fresh");
    fresh.push_back(&r.game_object());
    // Either freed slot may go to a new object or to a new component, so both are compared with
    // both.
    object_reused |= r.game_object().slot() == object_slot || r.slot() == object_slot;
    component_reused |= r.game_object().slot() == component_slot || r.slot() == component_slot;
  }
  ASSERT_TRUE(object_reused && component_reused) << "slots are recycled";
  EXPECT_TRUE(old_object.is_null());
  EXPECT_TRUE(old_component.is_null());
  // The new owners of the slots must read as alive while the old handles to the same slots stay
  // null.
  for (hv::GameObject* g : fresh) EXPECT_FALSE(hv::Ref<hv::GameObject>(g).is_null());
}

TEST_F(RefTest, ARefTakenOfADestroyedObjectIsNull) {
  Recorder& r = spawn("Gone");
  world.destroy(r.game_object());
  hv::Ref<hv::GameObject> late = r.game_object();  // the memory is still there until step 9
  EXPECT_TRUE(late.is_null());
}

}  // namespace
}  // namespace core_test
