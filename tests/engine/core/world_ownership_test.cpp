// What a world owns: two worlds side by side in one process never see each other's objects,
// log lines, single instances or warn-once state.

#include "fixture.hpp"

#include "engine/core/asset.hpp"

namespace core_test {
namespace {

// An object type that can be built directly, without a world creating it, to see which registry it
// joins.
class LooseAsset final : public hv::Asset {};

class TwoWorlds : public ::testing::Test {
protected:
  // Logging to stderr is a process-wide switch, so the destructor turns it on again for the tests
  // that follow.
  TwoWorlds() {
    register_types();
    hv::set_log_to_stderr(false);
  }
  ~TwoWorlds() override { hv::set_log_to_stderr(true); }

  hv::World a, b;
};

TEST_F(TwoWorlds, ARefResolvesOnlyToTheObjectOfItsOwnWorldWhateverTheSlotNumber) {
  hv::GameObject& in_a = a.create_object("Rabbit");
  // Objects in b until one has the slot number of a's rabbit: slot numbers of two worlds overlap.
  hv::GameObject* twin = nullptr;
  // The objects that don't match are left alive, so each round takes another slot. The limit only
  // stops the loop if no slot ever matches, and the assertion below then reports it.
  for (int i = 0; i < 4096 && twin == nullptr; ++i) {
    hv::GameObject& made = b.create_object("Rabbit");
    if (made.slot() == in_a.slot()) twin = &made;
  }
  ASSERT_NE(twin, nullptr);
  hv::Ref<hv::GameObject> ref_a = in_a, ref_b = *twin;
  EXPECT_EQ(ref_a.raw_index(), ref_b.raw_index());
  EXPECT_EQ(ref_a.get(), &in_a);
  EXPECT_EQ(ref_b.get(), twin);
  // The raw indices are equal, so comparing them alone would call these refs the same. The world
  // has to count as well.
  EXPECT_FALSE(ref_a == ref_b);

  a.destroy(in_a);
  // The ref reads null as soon as destroy is called, before the step that frees the object.
  EXPECT_TRUE(ref_a.is_null());
  EXPECT_EQ(ref_b.get(), twin) << "destroying in one world leaves the other's object of the same slot";
  a.step();
  b.step();
  EXPECT_TRUE(ref_a.is_null());
  EXPECT_EQ(ref_b.get(), twin);
  EXPECT_EQ(a.find("Rabbit"), nullptr);
  EXPECT_NE(b.find("Rabbit"), nullptr);
}

TEST_F(TwoWorlds, ObjectsTakeTheirSlotsInTheWorldTheyAreMadeIn) {
  Recorder& rec = a.create_object("Holder").add_component<Recorder>();
  EXPECT_EQ(&rec.game_object().registry(), &a.object_registry());
  EXPECT_EQ(&rec.registry(), &a.object_registry());
  EXPECT_NE(&a.object_registry(), &b.object_registry());

  // Made by a behaviour inside a frame, copied, or made by a caller inside the world's scope.
  Recorder* made_in_frame = nullptr;
  // Creates one object on the first update only. The lambda holds references to locals of this
  // test, so it must not run after the test body ends.
  rec.update_do = [&](Recorder& self) {
    if (made_in_frame == nullptr) made_in_frame = &self.world().create_object("Late").add_component<Recorder>();
  };
  a.step();
  rec.update_do = nullptr;
  ASSERT_NE(made_in_frame, nullptr);
  EXPECT_EQ(&made_in_frame->registry(), &a.object_registry());
  hv::GameObject* copy = a.instantiate(rec.game_object(), hv::Vec3(0.0f), hv::k_identity);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(&copy->registry(), &a.object_registry());
  EXPECT_EQ(&copy->get_component<Recorder>()->registry(), &a.object_registry());

  // Built with no world in scope, so it joins the registry shared by the process.
  LooseAsset loose;
  EXPECT_EQ(&loose.registry(), &hv::detail::ObjectRegistry::process()) << "outside any world";
  hv::Ref<LooseAsset> loose_ref = loose;
  EXPECT_EQ(loose_ref.get(), &loose) << "resolves from anywhere";
  {
    // While the scope lives, objects constructed directly belong to b. `scoped` is declared after
    // it and so is destroyed first, still within the scope.
    hv::World::Scope in_b(b);
    LooseAsset scoped;
    EXPECT_EQ(&scoped.registry(), &b.object_registry());
  }
}

TEST(WorldRegistry, ARefThatOutlivesItsWorldReadsNullAndNeverResolvesInALaterWorld) {
  hv::Ref<hv::GameObject> old_object;
  hv::Ref<hv::Component> old_component;
  {
    hv::World gone;
    hv::GameObject& g = gone.create_object("Old");
    old_object = g;
    // Goes through a Ref<Recorder>, so the conversion to a ref of the base class is tested for a
    // dead world too.
    old_component = hv::Ref<Recorder>(g.add_component<Recorder>());
  }
  EXPECT_TRUE(old_object.is_null());
  EXPECT_TRUE(old_component.is_null());
  // A later world may get the same registry back; its fresh slots carry newer generations.
  hv::World next;
  std::vector<hv::Ref<hv::GameObject>> fresh;
  // Many objects, to make it likely that the slots of the old refs are taken again. The slot
  // number alone would then resolve to a stranger, and the generation is what keeps the old refs
  // null.
  for (int i = 0; i < 64; ++i) fresh.emplace_back(next.create_object("Fresh"));
  EXPECT_TRUE(old_object.is_null());
  EXPECT_TRUE(old_component.is_null());
  for (const auto& r : fresh) EXPECT_FALSE(r.is_null());
}

TEST_F(TwoWorlds, EachWorldsChannelReadsOnlyTheLinesWrittenInThatWorld) {
  hv::LogCapture all;
  // Captures are opened before anything is logged. These two listen to one world's channel each,
  // while the one above is bound to no channel and hears everything.
  hv::LogCapture only_a(a.log_channel());
  hv::LogCapture only_b(b.log_channel());
  // The hook names no world when it logs. The line goes to the channel of the world whose frame is
  // running.
  a.create_object("Talker").add_component<Recorder>().update_do = [](Recorder&) { hv::log_info("frame of a"); };
  b.create_object("Talker").add_component<Recorder>().update_do = [](Recorder&) { hv::log_info("frame of b"); };
  for (int i = 0; i < 3; ++i) {
    // The two worlds take turns, so a current world that was not restored after a step would send
    // lines to the wrong channel.
    a.step();
    b.step();
  }
  hv::log_info("outside any world");
  {
    hv::World::Scope in_b(b);
    hv::log_info("a call into b");
  }
  EXPECT_EQ(only_a.count(hv::LogLevel::info), 3u);
  EXPECT_TRUE(only_a.contains("frame of a"));
  EXPECT_FALSE(only_a.contains("frame of b"));
  EXPECT_FALSE(only_a.contains("outside any world"));
  EXPECT_EQ(only_b.count(hv::LogLevel::info), 4u);
  EXPECT_FALSE(only_b.contains("frame of a"));
  EXPECT_TRUE(only_b.contains("a call into b"));
  EXPECT_FALSE(only_b.contains("outside any world"));
  // Three lines from a, three from b, one outside any world and one inside the scope make eight.
  EXPECT_EQ(all.count(hv::LogLevel::info), 8u) << "process sinks read every line";
}

TEST_F(TwoWorlds, WarnOnceAndSingleInstancesAreKeptPerWorld) {
  static constexpr char key[] = "no such system";
  EXPECT_TRUE(a.first_time(key));
  EXPECT_FALSE(a.first_time(key));
  EXPECT_TRUE(b.first_time(key)) << "once per world, not once per program";
  EXPECT_FALSE(b.first_time(key));

  Recorder& one = a.create_object("One").add_component<Recorder>();
  a.set_single_instance(&one);
  EXPECT_EQ(a.single_instance<Recorder>(), &one);
  EXPECT_EQ(b.single_instance<Recorder>(), nullptr);
  // Recorder's instance is set at this point, so null for Marker shows that instances are looked
  // up by class.
  EXPECT_EQ(a.single_instance<Marker>(), nullptr) << "one slot per class";
  Recorder& other = b.create_object("Other").add_component<Recorder>();
  b.set_single_instance(&other);
  EXPECT_EQ(a.single_instance<Recorder>(), &one);
  EXPECT_EQ(b.single_instance<Recorder>(), &other);
  // No step follows: the instance must read null from the moment of the destroy call, and b keeps
  // its own.
  a.destroy(one.game_object());
  EXPECT_EQ(a.single_instance<Recorder>(), nullptr) << "a destroyed instance is no instance";
  EXPECT_EQ(b.single_instance<Recorder>(), &other);
}

}  // namespace
}  // namespace core_test
