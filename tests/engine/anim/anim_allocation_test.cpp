// Steady frames of animators and clip players allocate nothing: parameters set by name every
// step (damped too), transitions and triggers, root motion into a hook, cross-fades every frame.
// Counts calls of the global operator new made by this thread while frames run.

#include "anim_fixture.hpp"
#include "support/counting_allocator.hpp"
#include "engine/core/game_object.hpp"

using test_support::t_allocations;
using test_support::t_counting;

namespace anim_test {
namespace {

constexpr const char* k_locomotion = R"({"format": 1,
  "parameters": [{"name": "Forward_amount_of_the_rabbit", "type": "float"}, {"name": "OnGround", "type": "bool", "default": true},
                 {"name": "Hop", "type": "trigger"}],
  "layers": [{"states": [
    {"name": "Grounded", "loop": true, "root_motion": {"forward_speed": 3, "scale_parameter": "Forward_amount_of_the_rabbit"},
     "transitions": [{"to": "Airborne", "duration": 0.1, "conditions": [{"parameter": "OnGround", "mode": "false"}]},
                     {"to": "Hopping", "conditions": [{"parameter": "Hop", "mode": "trigger"}]}]},
    {"name": "Hopping", "length": 0.25, "transitions": [{"to": "Grounded", "has_exit_time": true, "exit_time": 1}]},
    {"name": "Airborne", "transitions": [{"to": "Grounded", "duration": 0.1,
      "conditions": [{"parameter": "OnGround", "mode": "true"}]}]}]}]})";

// Drives its animator and the snake's clip player the way the game's behaviours do.
class Driver : public hv::Behaviour {
public:
  hv::Ref<hv::Animation> snake;
  hv::Vec3 moved{0.0f};

  void fixed_update() override {
    auto* a = game_object().get_component<hv::Animator>();
    ++m_steps;
    a->set_float("Forward_amount_of_the_rabbit", (m_steps / 50) % 2 ? 1.0f : 0.2f, 0.1f, 0.02f);
    a->set_bool("OnGround", m_steps % 40 < 30);
    if (m_steps % 25 == 0) a->set_trigger("Hop");
  }
  void update() override {
    auto* a = game_object().get_component<hv::Animator>();
    m_grounded = a->is_in_state(0, "Grounded") && a->normalized_time(0) >= 0.0f;
    if (hv::Animation* s = snake.get()) {
      ++m_frames;
      s->cross_fade(m_frames % 90 < 45 ? "runanimation" : "attackanimation", 0.3f, hv::PlayMode::stop_all);
      if (!s->is_playing("idleamin")) s->set_speed("idleamin", 1.0f);
    }
  }
  void on_animator_move() override { moved += game_object().get_component<hv::Animator>()->delta_position(); }

private:
  int m_steps = 0;
  int m_frames = 0;
  bool m_grounded = false;
};

using AnimAllocation = AnimTest;

TEST_F(AnimAllocation, SteadyFramesOfAnimatorsAndClipPlayersAllocateNothing) {
  hv::Animator& rabbit = animator(k_locomotion);
  auto& driver = rabbit.game_object().add_component<Driver>();
  auto& snake_object = world.create_object("Snake");
  auto& snake = snake_object.add_component<hv::Animation>();
  snake.clips = {{"idleamin", 1.0f, 14, hv::AnimationWrap::loop, 1.0f},
                 {"runanimation", 0.8f, 15, hv::AnimationWrap::loop, 1.0f},
                 {"attackanimation", 0.6f, 16, hv::AnimationWrap::loop, 1.0f}};
  driver.snake = &snake;
  world.step_frames(240);  // every path once: the lists and per-object state reach their size

  t_allocations = 0;
  t_counting = true;
  auto probe = std::make_unique<int>(1);  // the counter does see allocations
  t_counting = false;
  ASSERT_EQ(t_allocations, 1);
  t_allocations = 0;
  t_counting = true;
  world.step_frames(600);
  t_counting = false;
  EXPECT_EQ(t_allocations, 0);
  EXPECT_GT(driver.moved.z, 0.0f) << "the frames did move the rabbit";
}

}  // namespace
}  // namespace anim_test
