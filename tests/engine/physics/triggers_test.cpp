// Trigger enter, stay and exit: who gets them, when, in what order, and when a pair ends silently.

#include <functional>

#include "physics_fixture.hpp"

namespace hv::test {
namespace {

using Lines = std::vector<std::string>;

// A gravity-free body box that can be moved by its transform without falling.
Rigidbody& floating_body(PhysicsScene& s, std::string_view name, Vec3 position, Vec3 size = Vec3{0.5f}) {
  // One value fills all three axes, and sizes are full edge lengths, so the default box at x = 6.0
  // spans 5.75 to 6.25.
  Rigidbody& rb = s.body_box(name, position, size);
  rb.use_gravity = false;
  return rb;
}

// The visitor starts clear of both zones, jumps inside them, then jumps out, with two steps at
// each place. First spans x -1 to 1 and Second -0.5 to 1.5, so at 0.2 the visitor (-0.05 to 0.45)
// lies within both. The zones overlap each other too, but neither has a body, so their logs must
// name the visitor alone.
TEST(Triggers, EnterStayAndExitReachBothObjectsInCreationOrder) {
  PhysicsScene s;
  auto& first = s.box("First", {0.0f, 0.0f, 0.0f}, Vec3{2.0f}, true).add_component<TriggerLog>();
  auto& second = s.box("Second", {0.5f, 0.0f, 0.0f}, Vec3{2.0f}, true).add_component<TriggerLog>();
  Rigidbody& rb = floating_body(s, "Visitor", {6.0f, 0.0f, 0.0f});
  auto& visitor = rb.game_object().add_component<TriggerLog>();
  s.fixed_steps(2);
  EXPECT_TRUE(visitor.lines.empty());

  rb.transform().set_position({0.2f, 0.0f, 0.0f});
  // The first step after the move gives enter and the second gives stay; a step never gives both
  // for one pair.
  s.fixed_steps(2);
  rb.transform().set_position({6.0f, 0.0f, 0.0f});
  s.fixed_steps(2);

  // Exact equality also checks that the second step after leaving adds nothing, and that creation
  // order holds within each kind of event.
  EXPECT_EQ(visitor.lines, (Lines{"enter First", "enter Second", "stay First", "stay Second", "exit First", "exit Second"}));
  EXPECT_EQ(first.lines, (Lines{"enter Visitor", "stay Visitor", "exit Visitor"}));
  EXPECT_EQ(second.lines, (Lines{"enter Visitor", "stay Visitor", "exit Visitor"}));
}

struct PairCase {
  const char* name;
  // b_kinematic is read only when b_body is set. Side A has no such flag, so its body keeps the
  // default mode.
  bool a_trigger, a_body, b_trigger, b_body, b_kinematic;
  bool reported;
};

class TriggerRule : public ::testing::TestWithParam<PairCase> {};

// A spans x -1 to 1 and B -0.2 to 0.8, so the boxes overlap in each case and the flags alone
// decide whether anything is reported.
TEST_P(TriggerRule, APairNeedsATriggerAndARigidBody) {
  const PairCase& c = GetParam();
  PhysicsScene s;
  GameObject& a = s.box("A", {0.0f, 0.0f, 0.0f}, Vec3{2.0f}, c.a_trigger);
  GameObject& b = s.box("B", {0.3f, 0.0f, 0.0f}, Vec3{1.0f}, c.b_trigger);
  if (c.a_body) a.add_component<Rigidbody>().use_gravity = false;
  if (c.b_body) {
    auto& rb = b.add_component<Rigidbody>();
    rb.use_gravity = false;
    rb.is_kinematic = c.b_kinematic;
  }
  auto& log_a = a.add_component<TriggerLog>();
  auto& log_b = b.add_component<TriggerLog>();
  s.fixed_steps(2);
  // Both sides hear the pair, even one that is neither a trigger nor a body: B in
  // TriggerOnABodyAndScenery still logs "enter A".
  EXPECT_EQ(log_a.lines, c.reported ? (Lines{"enter B", "stay B"}) : Lines{});
  EXPECT_EQ(log_b.lines, c.reported ? (Lines{"enter A", "stay A"}) : Lines{});
}

// Flags run a_trigger, a_body, b_trigger, b_body, b_kinematic, then reported. The first two rows
// lack a body and the last lacks a trigger, so those three expect silence. The names become test
// names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TriggerRule,
    ::testing::Values(PairCase{"TwoStaticTriggers", true, false, true, false, false, false},
                      PairCase{"StaticTriggerAndScenery", true, false, false, false, false, false},
                      PairCase{"StaticTriggerAndDynamicBody", true, false, false, true, false, true},
                      PairCase{"StaticTriggerAndKinematicBody", true, false, false, true, true, true},
                      PairCase{"StaticTriggerAndTriggerOnABody", true, false, true, true, false, true},
                      PairCase{"TriggerOnABodyAndScenery", true, true, false, false, false, true},
                      PairCase{"SceneryAndDynamicBody", false, false, false, true, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Triggers, ATriggerOnAChildOfABodyMovesWithItAndReportsToTheChildsObject) {
  PhysicsScene s;
  s.box("Shelter", {0.0f, 0.0f, 0.0f}, Vec3{1.0f});
  Rigidbody& rabbit = floating_body(s, "Rabbit", {5.0f, 0.0f, 0.0f});
  GameObject& mouth = s.box("Mouth", {4.5f, 0.0f, 0.0f}, Vec3{0.4f}, true);
  // The parent is set after both are placed, and the test relies on the world position being kept:
  // the mouth stays 0.5 to the left of the rabbit. At rabbit x = 0.8 the mouth is then at 0.3,
  // spanning 0.1 to 0.5 inside the shelter's -0.5 to 0.5, while the rabbit's own box starts at
  // 0.55.
  mouth.transform().set_parent(&rabbit.transform());
  auto& mouth_log = mouth.add_component<TriggerLog>();
  auto& rabbit_log = rabbit.game_object().add_component<TriggerLog>();
  // The mouth has no body of its own, so its collider must find the one on its parent; without it,
  // mouth and shelter would be two static objects and report nothing.
  EXPECT_EQ(mouth.get_component<Collider>()->attached_rigidbody(), &rabbit);
  rabbit.transform().set_position({0.8f, 0.0f, 0.0f});  // the mouth reaches into the shelter, the body does not
  s.fixed_steps(1);
  EXPECT_EQ(mouth_log.lines, (Lines{"enter Shelter"}));
  EXPECT_TRUE(rabbit_log.lines.empty()) << "hooks go to the trigger collider's own object";
}

TEST(Triggers, ASleepingBodyKeepsGettingStayEveryStep) {
  PhysicsScene s;
  s.ground();
  auto& zone = s.box("Zone", {0.0f, 1.0f, 0.0f}, Vec3{4.0f}, true).add_component<TriggerLog>();
  Rigidbody& rb = s.body_box("Crate", {0.0f, 0.5f, 0.0f});
  auto& crate = rb.game_object().add_component<TriggerLog>();
  // The cap makes a crate that never settles fail the assertion below instead of looping forever.
  for (int i = 0; i < 500 && !rb.is_sleeping(); ++i) s.fixed_steps(1);
  ASSERT_TRUE(rb.is_sleeping());
  // The number of steps before sleep is not fixed, so the counts are compared with a baseline: ten
  // more steps must add exactly ten stays on both sides.
  const int zone_before = zone.count("stay Crate"), crate_before = crate.count("stay Zone");
  s.fixed_steps(10);
  EXPECT_TRUE(rb.is_sleeping());
  EXPECT_EQ(zone.count("stay Crate"), zone_before + 10);
  EXPECT_EQ(crate.count("stay Zone"), crate_before + 10);
  EXPECT_EQ(zone.count("exit Crate"), 0);
  // A trigger that appears over the sleeping body finds it too, and does not wake it. It is set up
  // inactive, as a scene builds it: a collider added live is solid until set_trigger.
  GameObject& late_object = s.spawn("Late", {0.0f, 0.5f, 0.0f});
  late_object.set_active(false);
  auto& late_box = late_object.add_component<BoxCollider>();
  late_box.set_trigger(true);
  late_box.set_size(Vec3{2.0f});
  // The log is in place before activation so that it catches the first enter. Three steps then
  // give one enter and two stays. The ground and Zone overlap this box as well but have no body,
  // so they must not appear.
  auto& late = late_object.add_component<TriggerLog>();
  late_object.set_active(true);
  s.fixed_steps(3);
  EXPECT_TRUE(rb.is_sleeping());
  EXPECT_EQ(late.lines, (Lines{"enter Crate", "stay Crate", "stay Crate"}));
}

struct EndCase {
  const char* name;
  // Breaks the pair from one side while the boxes still overlap; it runs between steps, not inside
  // a hook.
  std::function<void(GameObject& zone, GameObject& visitor)> end;
  std::function<void(GameObject& zone, GameObject& visitor)> undo;  // null: not undoable
};

class TriggerPairEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(TriggerPairEnd, EndingOneSideDropsThePairWithoutAnExit) {
  PhysicsScene s;
  GameObject& zone = s.box("Zone", {0.0f, 0.0f, 0.0f}, Vec3{2.0f}, true);
  auto& zone_log = zone.add_component<TriggerLog>();
  GameObject& visitor = floating_body(s, "Visitor", {0.0f, 0.0f, 0.0f}).game_object();
  // A Ref rather than a plain reference, because some cases destroy the visitor and its log with
  // it. The zone outlives the test body, so its log can be held directly.
  Ref<TriggerLog> visitor_log = &visitor.add_component<TriggerLog>();
  s.fixed_steps(2);
  ASSERT_EQ(zone_log.lines, (Lines{"enter Visitor", "stay Visitor"}));

  GetParam().end(zone, visitor);
  s.fixed_steps(3);
  EXPECT_EQ(zone_log.count("exit Visitor"), 0);
  // Skipped when the visitor itself was destroyed; if only its collider went, the log is still
  // there to be checked.
  if (TriggerLog* log = visitor_log.get()) {
    EXPECT_EQ(log->count("exit Zone"), 0);
  }
  // Still the two lines from before the end, so neither an exit nor a further stay arrived in
  // three steps.
  EXPECT_EQ(zone_log.lines.size(), 2u);

  if (GetParam().undo) {
    GetParam().undo(zone, visitor);
    s.fixed_steps(1);
    EXPECT_EQ(zone_log.lines.back(), "enter Visitor") << "a new pair starts with enter";
    // Ended and begun again within one frame, it is still a new pair.
    GetParam().end(zone, visitor);
    // No step runs between end and undo, so the overlap looks unbroken from one step to the next.
    // The pair must still restart, leaving the zone with enter, stay, enter, enter.
    GetParam().undo(zone, visitor);
    s.fixed_steps(1);
    EXPECT_EQ(zone_log.lines.back(), "enter Visitor") << "not a stay of the old pair";
    EXPECT_EQ(zone_log.count("exit Visitor"), 0);
  }
}

// The first three ways can be reversed. The two that destroy something pass nullptr, which makes
// an empty std::function that tests false, so the second half of the test is skipped for them.
INSTANTIATE_TEST_SUITE_P(
    Ways, TriggerPairEnd,
    ::testing::Values(
        EndCase{"TriggerDisabled", [](GameObject& zone, GameObject&) { zone.get_component<Collider>()->set_enabled(false); },
                [](GameObject& zone, GameObject&) { zone.get_component<Collider>()->set_enabled(true); }},
        EndCase{"VisitorColliderDisabled",
                [](GameObject&, GameObject& visitor) { visitor.get_component<Collider>()->set_enabled(false); },
                [](GameObject&, GameObject& visitor) { visitor.get_component<Collider>()->set_enabled(true); }},
        EndCase{"VisitorDeactivated", [](GameObject&, GameObject& visitor) { visitor.set_active(false); },
                [](GameObject&, GameObject& visitor) { visitor.set_active(true); }},
        EndCase{"VisitorDestroyed", [](GameObject&, GameObject& visitor) { visitor.world().destroy(visitor); }, nullptr},
        EndCase{"VisitorColliderDestroyed",
                [](GameObject&, GameObject& visitor) { visitor.world().destroy(*visitor.get_component<Collider>()); }, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Eats what it touches: destroys the other side from inside its stay hook.
class Eater : public Behaviour {
public:
  void on_trigger_stay(Collider& other) override {
    // Counted before the destroy call, so bites is the number of stay hooks the eater received.
    ++bites;
    world().destroy(other.game_object());
  }
  int bites = 0;
};

TEST(Triggers, AHookThatDestroysTheOtherSideStopsItsRemainingHooks) {
  PhysicsScene s;
  GameObject& mouth = s.box("Mouth", {0.0f, 0.0f, 0.0f}, Vec3{2.0f}, true);
  auto& eater = mouth.add_component<Eater>();
  GameObject& banana = floating_body(s, "Banana", {0.0f, 0.0f, 0.0f}).game_object();
  Ref<TriggerLog> banana_log = &banana.add_component<TriggerLog>();
  // Eater has no enter hook, so the first step leaves the banana alive with its enter logged; the
  // bite can come only with the stay in the second step.
  s.fixed_steps(1);
  ASSERT_EQ(banana_log->lines, (Lines{"enter Mouth"}));
  s.fixed_steps(1);  // the mouth gets stay first (created first) and eats: the banana hears nothing more
  EXPECT_EQ(eater.bites, 1);
  EXPECT_TRUE(banana_log.is_null());
  // Further steps must not bring the eaten pair back: a third or fourth stay would raise bites
  // above 1.
  s.fixed_steps(2);
  EXPECT_EQ(eater.bites, 1);
}

}  // namespace
}  // namespace hv::test
