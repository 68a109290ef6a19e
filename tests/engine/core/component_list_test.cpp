// A system's own list of the components it drives: members join when active and enabled, leave
// when disabled, deactivated or destroyed, and come back in scene order however they joined.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/component_list.hpp"
#include "engine/core/world.hpp"

namespace {

using hv::ComponentList;

class Driven;
ComponentList<Driven>* g_list = nullptr;

class Driven final : public hv::Component {
public:
  void on_enable() override {
    if (g_list != nullptr) g_list->add(*this);
  }
  void on_disable() override {
    if (g_list != nullptr) g_list->remove(*this);
  }
  void on_marked_for_destroy() override { on_disable(); }
};

std::vector<std::string> names(ComponentList<Driven>& list, const hv::World& world) {
  std::vector<std::string> out;
  for (const Driven* d : list.ordered(world)) out.push_back(d->game_object().name());
  return out;
}

struct ListFixture : ::testing::Test {
  ListFixture() { g_list = &list; }
  ~ListFixture() override {
    world.unload_all();
    g_list = nullptr;
  }
  hv::GameObject& spawn(const char* name, hv::Transform* parent = nullptr) {
    hv::GameObject& o = world.create_object(name, parent);
    o.add_component<Driven>();
    return o;
  }
  ComponentList<Driven> list;
  hv::World world;
};

TEST_F(ListFixture, MembersFollowActivationAndComeBackInSceneOrder) {
  hv::GameObject& a = spawn("A");
  hv::GameObject& b = spawn("B");
  hv::GameObject& c = spawn("C");
  spawn("A1", &a.transform());  // depth-first: A, A1, B, C
  EXPECT_EQ(names(list, world), (std::vector<std::string>{"A", "A1", "B", "C"}));

  a.set_active(false);  // takes its child along
  EXPECT_EQ(names(list, world), (std::vector<std::string>{"B", "C"}));
  b.get_component<Driven>()->set_enabled(false);
  EXPECT_EQ(names(list, world), (std::vector<std::string>{"C"}));
  // Back in scene order, not in the order they came back.
  b.get_component<Driven>()->set_enabled(true);
  a.set_active(true);
  EXPECT_EQ(names(list, world), (std::vector<std::string>{"A", "A1", "B", "C"}));

  // Moved in the hierarchy: the order follows at the next read.
  c.transform().set_parent(&a.transform());
  EXPECT_EQ(names(list, world), (std::vector<std::string>{"A", "A1", "C", "B"}));

  // A destroyed member leaves at the destroy call, before it is freed.
  world.destroy(c);
  EXPECT_EQ(names(list, world), (std::vector<std::string>{"A", "A1", "B"}));
  world.step();
  EXPECT_EQ(names(list, world), (std::vector<std::string>{"A", "A1", "B"}));
  EXPECT_EQ(list.size(), 3u);
}

TEST_F(ListFixture, AddingTwiceOrRemovingAStrangerChangesNothing) {
  hv::GameObject& a = spawn("A");
  Driven& member = *a.get_component<Driven>();
  list.add(member);
  EXPECT_EQ(list.size(), 1u);
  ComponentList<Driven> other;
  other.remove(member);  // not its member: a no-op, and the member stays in its own list
  EXPECT_TRUE(list.contains(member));
  EXPECT_FALSE(other.contains(member));
  list.remove(member);
  list.remove(member);
  EXPECT_TRUE(list.empty());
}

}  // namespace
