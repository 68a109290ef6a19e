/*
 * Creates a component of a class before that class is registered, then registers it and checks
 * that the existing component can be described and called by name. ClassRegistry::instance() is
 * shared, so nothing may register the class before the first look-up here.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"

namespace {

class LateRegistered final : public hv::Behaviour {
public:
  int speed = 1;
  void ping() { ++pings; }
  int pings = 0;
  static void describe(hv::Describer<LateRegistered>& d) {
    d.field("speed", &LateRegistered::speed);
    d.method("ping", &LateRegistered::ping);
  }
};

TEST(ClassRegistry, AClassUsedBeforeItIsRegisteredIsDescribedInPlace) {
  hv::World world;
  auto& early = world.create_object("Early").add_component<LateRegistered>();
  EXPECT_EQ(hv::ClassRegistry::instance().find("LateRegistered"), nullptr);
  const hv::ClassInfo& info = hv::ClassRegistry::instance().add<LateRegistered>("LateRegistered");
  // Compares addresses: the component made earlier and the registry have to share one ClassInfo,
  // not hold two equal ones.
  EXPECT_EQ(&early.class_info(), &info);
  EXPECT_EQ(hv::ClassRegistry::instance().find("LateRegistered"), &info);
  ASSERT_NE(info.find_field("speed"), nullptr);
  EXPECT_TRUE(world.invoke(early, "ping", 0.0f));
  world.step();
  EXPECT_EQ(early.pings, 1);
  EXPECT_NE(world.create_object("Late").add_component(info), nullptr);
}

}  // namespace
