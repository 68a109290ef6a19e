#pragma once
// A world with an animation system, controllers written inline as JSON, and objects carrying
// animators or clip players.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/anim/animation.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/anim/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace anim_test {

/// Steps of 1/16 s add up exactly in float, so times can be compared exactly.
inline constexpr float k_dt = 1.0f / 16.0f;

class AnimTest : public ::testing::Test {
protected:
  void SetUp() override {
    hv::register_anim_types();
    hv::set_log_to_stderr(false);
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  /// A controller owned by the world, parsed from `text`; fails the test when it does not parse.
  hv::AnimatorController& controller(std::string_view text) {
    auto made = std::make_unique<hv::AnimatorController>();
    std::string error;
    bool ok = (error = hv::AnimatorController::from_json(hv::Json::parse(text), *made).text()).empty();
    EXPECT_TRUE(ok) << error;
    return static_cast<hv::AnimatorController&>(world.add_asset(std::move(made)));
  }

  /// An active object with an animator running `text`.
  hv::Animator& animator(std::string_view text, std::string_view name = "Rabbit") {
    auto& object = world.create_object(name);
    auto& a = object.add_component<hv::Animator>();
    a.controller = &controller(text);
    return a;
  }

  /// Steps whole frames of k_dt until `seconds` have passed.
  void run(float seconds) {
    for (float t = 0.0f; t < seconds; t += k_dt) world.step(k_dt);
  }

  hv::World world;
  hv::AnimationSystem system{world};
};

/// One layer, states A and B; `transition` leads from A to B; `parameters` is the array's body.
inline std::string two_states(std::string_view parameters, std::string_view transition,
                              std::string_view a_extra = R"("loop": true)") {
  return R"({"format": 1, "parameters": [)" + std::string(parameters) +
         R"(], "layers": [{"name": "Base", "states": [{"name": "A", )" + std::string(a_extra) +
         R"(, "transitions": [)" + std::string(transition) + R"(]}, {"name": "B", "loop": true}]}]})";
}

}  // namespace anim_test
