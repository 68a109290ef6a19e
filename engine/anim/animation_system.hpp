#pragma once
// Runs the animation components in step 7 of the frame, after navigation agents have moved.
// For every active and enabled Animator, in scene order: evaluate (transitions, time, root motion),
// then, if apply_root_motion is on, hand the root motion to the object's on_animator_move hooks, or
// apply it to the transform when no enabled behaviour there takes it. Then every active and enabled
// clip player (Animation) advances. Both use the frame's scaled time.

#include <vector>

#include "engine/core/world.hpp"

namespace hv {

class Animator;
class Animation;

class AnimationSystem final : public System {
public:
  /// Attaches itself to `world`; it must be destroyed before the world.
  explicit AnimationSystem(World& world);
  ~AnimationSystem() override;
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  void on_animate(float dt) override;

private:
  World& m_world;
  // Kept between frames so that a running scene allocates nothing here.
  std::vector<Animator*> m_animators;
  std::vector<Animation*> m_players;
};

namespace detail {
/// Logs once per program that animation components exist in a world with no AnimationSystem.
void warn_if_no_animation_system(const World& world);
}  // namespace detail

}  // namespace hv
