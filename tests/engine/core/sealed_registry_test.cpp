// Class descriptions are written at start-up only: after the seal the table never changes.
// Its own program, since the seal is for the life of the process.

#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace {

class Early final : public hv::Behaviour {
public:
  int speed = 1;
  static void describe(hv::Describer<Early>& d) { d.field("speed", &Early::speed); }
};

class Late final : public hv::Behaviour {
public:
  static void describe(hv::Describer<Late>&) {}
};

class Unregistered final : public hv::Behaviour {};

TEST(SealedClassRegistry, RefusesNewClassesAndWritesNothingAfterTheSeal) {
  hv::set_log_to_stderr(false);
  auto& registry = hv::ClassRegistry::instance();
  const hv::ClassInfo& early = registry.add<Early>("Early");
  registry.seal();
  const std::size_t classes = registry.all().size();

  hv::LogCapture log;
  EXPECT_EQ(&registry.add<Early>("Early"), &early) << "registering again is still a no-op";
  const hv::ClassInfo& late = registry.add<Late>("Late");
  EXPECT_TRUE(log.contains(hv::LogLevel::error, "Late is registered after start-up"));
  EXPECT_EQ(registry.find("Late"), nullptr);
  EXPECT_TRUE(late.bare);

  // A class nobody registered still works as a component, described outside the table.
  hv::World world;
  auto& component = world.create_object("Holder").add_component<Unregistered>();
  EXPECT_EQ(component.class_info().type, std::type_index(typeid(Unregistered)));
  EXPECT_EQ(&world.create_object("Second").add_component<Unregistered>().class_info(), &component.class_info());
  world.step();
  EXPECT_EQ(registry.all().size(), classes) << "the table did not grow";
  EXPECT_EQ(registry.find(typeid(Unregistered)), nullptr);
  hv::set_log_to_stderr(true);
}

}  // namespace
