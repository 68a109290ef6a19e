// Two games in one process, side by side: scene 1 at level 0 loaded twice and stepped in turn.
// Each world has its own objects, ads controller, map controller, warnings and log lines.

#include <gtest/gtest.h>

#include <string>

#include "ads/ads_controller.hpp"
#include "app/game_host.hpp"
#include "engine/anim/animator.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "minimap/map_canvas_controller.hpp"
#include "support/host_settings.hpp"

namespace {

constexpr char k_probe_warning[] = "probe: this world lacks something";

// Writes a line every frame and a set-up warning once per world, as the engine's checks do.
class Probe final : public hv::Behaviour {
public:
  void update() override {
    hv::log_info("probe of ", game_object().name());
    if (world().first_time(k_probe_warning)) hv::log_warning(k_probe_warning);
  }
};

void step_both(hv::World& a, hv::World& b, int frames) {
  for (int i = 0; i < frames; ++i) {
    a.step();
    b.step();
  }
}

TEST(TwoWorlds, TwoGamesInOneProcessDoNotSeeEachOther) {
  hv::set_log_to_stderr(false);
  hopvale::GameHost first(test_support::in_memory_host()), second(test_support::in_memory_host());
  first.store().set_int("level", 0);
  second.store().set_int("level", 0);
  hv::Status started = first.start(1);
  ASSERT_TRUE(started) << started.text();
  started = second.start(1);
  ASSERT_TRUE(started) << started.text();
  hv::World& a = first.world();
  hv::World& b = second.world();
  hv::LogCapture log_a(a.log_channel()), log_b(b.log_channel());
  step_both(a, b, 30);

  // One ads controller and one map controller in each world; the second world's are its own.
  AdsController* ads_a = AdsController::Instance(a);
  AdsController* ads_b = AdsController::Instance(b);
  ASSERT_NE(ads_a, nullptr);
  ASSERT_NE(ads_b, nullptr);
  EXPECT_NE(ads_a, ads_b);
  EXPECT_EQ(&ads_b->world(), &b);
  EXPECT_TRUE(ads_b->game_object().active_in_hierarchy()) << "the second world's controller was not refused";
  MapCanvasController* map_a = MapCanvasController::Instance(a);
  MapCanvasController* map_b = MapCanvasController::Instance(b);
  ASSERT_NE(map_a, nullptr);
  ASSERT_NE(map_b, nullptr);
  EXPECT_NE(map_a, map_b);
  EXPECT_EQ(&map_b->world(), &b);

  // A second ads controller in the same world is still refused: the copy destroys itself as it wakes.
  hv::GameObject* copy = a.instantiate(ads_a->game_object());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->alive());
  step_both(a, b, 2);
  EXPECT_EQ(AdsController::Instance(a), ads_a);
  EXPECT_EQ(AdsController::Instance(b), ads_b);

  // The rabbit destroyed in one world lives on in the other.
  hv::Ref<hv::GameObject> rabbit_a = a.find("Rabbit");
  hv::Ref<hv::GameObject> rabbit_b = b.find("Rabbit");
  ASSERT_FALSE(rabbit_a.is_null());
  ASSERT_FALSE(rabbit_b.is_null());
  EXPECT_EQ(rabbit_a->name(), rabbit_b->name());
  a.destroy(*rabbit_a.get());
  step_both(a, b, 60);
  EXPECT_TRUE(rabbit_a.is_null());
  ASSERT_FALSE(rabbit_b.is_null());
  EXPECT_EQ(b.find("Rabbit"), rabbit_b.get());
  EXPECT_EQ(a.find("Rabbit"), nullptr);

  // Warnings and log lines of one world stay in its own channel.
  log_a.clear();
  log_b.clear();
  a.create_object("ProbeA").add_component<Probe>();
  step_both(a, b, 10);
  EXPECT_EQ(log_a.count(hv::LogLevel::warning), 1u);
  EXPECT_TRUE(log_a.contains(hv::LogLevel::info, "probe of ProbeA"));
  EXPECT_FALSE(log_b.contains("probe"));
  b.create_object("ProbeB").add_component<Probe>();
  step_both(a, b, 10);
  EXPECT_TRUE(log_b.contains(hv::LogLevel::warning, k_probe_warning)) << "warned once in each world";
  EXPECT_TRUE(log_b.contains(hv::LogLevel::info, "probe of ProbeB"));
  EXPECT_FALSE(log_b.contains("probe of ProbeA"));
  EXPECT_FALSE(log_a.contains("probe of ProbeB"));
  std::size_t warned_a = 0;
  for (const auto& line : log_a.lines()) warned_a += line.message == k_probe_warning;
  EXPECT_EQ(warned_a, 1u);
  hv::set_log_to_stderr(true);
}

}  // namespace

namespace {

// The engine's set-up warnings ("the world has no PhysicsWorld") are written once per world:
// a second world with the same gap says so again, in its own channel.
struct SetUpGap {
  const char* name;
  const char* warning;
  void (*act)(hv::World&);
};

const SetUpGap k_gaps[] = {
    {"collider", "has no PhysicsWorld; colliders",
     [](hv::World& w) { w.create_object("Box").add_component<hv::BoxCollider>(); }},
    {"body", "has no PhysicsWorld; bodies",
     [](hv::World& w) { w.create_object("Body").add_component<hv::Rigidbody>(); }},
    {"sound", "no AudioSystem",
     [](hv::World& w) {
       hv::World::Scope in_world(w);  // a call from outside the frame, as the protocol's runner makes it
       auto& source = w.create_object("Speaker").add_component<hv::AudioSource>();
       source.clip = "click";
       source.play();
     }},
    {"animator", "no AnimationSystem",
     [](hv::World& w) { w.create_object("Puppet").add_component<hv::Animator>(); }},
};

std::size_t lines_with(const hv::LogCapture& log, std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : log.lines()) n += line.message.find(text) != std::string::npos;
  return n;
}

TEST(TwoWorlds, SetUpWarningsAreWrittenOncePerWorld) {
  hopvale::register_all_types();
  hv::set_log_to_stderr(false);
  for (const SetUpGap& gap : k_gaps) {
    hv::World a, b;
    hv::LogCapture log_a(a.log_channel()), log_b(b.log_channel());
    for (int i = 0; i < 3; ++i) gap.act(a);
    a.step_frames(2);
    EXPECT_EQ(lines_with(log_a, gap.warning), 1u) << gap.name;
    EXPECT_EQ(lines_with(log_b, gap.warning), 0u) << gap.name;
    gap.act(b);
    b.step_frames(2);
    EXPECT_EQ(lines_with(log_b, gap.warning), 1u) << gap.name << ": warned again in the second world";
    EXPECT_EQ(lines_with(log_a, gap.warning), 1u) << gap.name;
  }
  hv::set_log_to_stderr(true);
}

}  // namespace
