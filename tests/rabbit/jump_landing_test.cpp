// Jumping on real physics at every jump power the scenes use and at frame times from 1/120 to
// 1/20 s: the rabbit takes off, lands, is grounded again within a few physics steps, walks and
// jumps again. A landed rabbit used to stay "not grounded" for good.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rabbit_fixture.hpp"

namespace {

using hv::Vec3;

// Counts the world's physics steps.
class StepCounter final : public hv::Behaviour {
public:
  int steps = 0;
  void fixed_update() override { ++steps; }
};

struct JumpCase {
  float power;
  float frame_time;
};

class JumpLanding : public rabbit_test::RabbitWorld, public ::testing::WithParamInterface<JumpCase> {
protected:
  void frames_for(float seconds) {
    const float dt = GetParam().frame_time;
    for (float t = 0.0f; t < seconds; t += dt) world.step(dt);
  }
  // Presses jump for one frame (the user control latches it for the next physics step), then waits
  // for the rabbit to leave the ground. False when it never takes off.
  bool jump() {
    input.set_script_button("Jump", true);
    world.step(GetParam().frame_time);
    input.set_script_button("Jump", false);
    const float dt = GetParam().frame_time;
    for (float t = 0.0f; t < 0.5f; t += dt) {
      world.step(dt);
      if (!r.character->grounded() && r.body->velocity().y > 0.0f) return true;
    }
    return false;
  }
  // Runs frames until the rabbit is grounded, and counts the physics steps it stayed in the ground
  // or within 2 cm of it before the ground check found it again.
  int steps_to_ground_after_touch(float limit_seconds) {
    const float dt = GetParam().frame_time;
    int steps_near = 0;
    for (float t = 0.0f; t < limit_seconds; t += dt) {
      const int before = fixed_step_count();
      world.step(dt);
      if (r.character->grounded()) return steps_near;
      if (r.object->transform().position().y < 0.02f) steps_near += fixed_step_count() - before;
    }
    return -1;
  }
  int fixed_step_count() const { return counter->steps; }
  StepCounter* counter = nullptr;

  rabbit_test::Rabbit r;
};

TEST_P(JumpLanding, LandsGroundedWalksTwoUnitsAndJumpsAgain) {
  ground();
  r = rabbit({0.0f, 0.02f, 0.0f});
  r.character->m_JumpPower = GetParam().power;
  counter = &spawn("Counter").add_component<StepCounter>();
  frames_for(0.3f);
  ASSERT_TRUE(r.character->grounded());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("jump " + std::to_string(round + 1));
    ASSERT_TRUE(jump());
    const int near = steps_to_ground_after_touch(3.0f);
    ASSERT_GE(near, 0) << "never grounded again; y = " << r.object->transform().position().y;
    EXPECT_LE(near, 3) << "physics steps on the ground before the check found it";
    // The landing step may end inside the ground (by up to one step's travel); the contact pushes
    // the body out within a few steps and leaves it at rest, not creeping upwards.
    frames_for(0.1f);
    EXPECT_GT(r.object->transform().position().y, -0.02f);
    EXPECT_LT(std::fabs(r.body->velocity().y), 0.05f);
    EXPECT_TRUE(r.character->grounded());

    // Walk forward 2 units on the stick, then stand.
    const float start_z = r.object->transform().position().z;
    input.set_script_axis("Vertical", 1.0f);
    const float dt = GetParam().frame_time;
    float walked = 0.0f;
    for (float t = 0.0f; t < 6.0f && walked < 2.0f; t += dt) {
      world.step(dt);
      walked = r.object->transform().position().z - start_z;
    }
    input.set_script_axis("Vertical", 0.0f);
    EXPECT_GE(walked, 2.0f);
    EXPECT_TRUE(r.character->grounded());
    frames_for(0.3f);
  }
}

constexpr float k_powers[] = {3.0f, 8.0f, 12.0f, 16.0f};
constexpr float k_frame_times[] = {1.0f / 120.0f, 1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 20.0f};

std::vector<JumpCase> all_cases() {
  std::vector<JumpCase> cases;
  for (float p : k_powers)
    for (float dt : k_frame_times) cases.push_back({p, dt});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PowersAndFrameTimes, JumpLanding, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<JumpCase>& c) {
                           return "Power" + std::to_string(static_cast<int>(c.param.power)) + "At" +
                                  std::to_string(static_cast<int>(std::lround(1.0f / c.param.frame_time))) + "Hz";
                         });

}  // namespace
