#include "engine/anim/animation_system.hpp"

#include <atomic>

#include "engine/anim/animation.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"

namespace hv {

AnimationSystem::AnimationSystem(World& world) : m_world(world) { m_world.add_system(*this); }

AnimationSystem::~AnimationSystem() { m_world.remove_system(*this); }

void AnimationSystem::on_animate(float dt) {
  m_world.find_objects_of_type(m_animators);
  for (Animator* animator : m_animators) {
    // A root-motion hook earlier in this loop may have hidden or destroyed this one.
    if (!animator->is_active_and_enabled()) continue;
    animator->evaluate(dt);
    if (!animator->apply_root_motion) continue;
    if (!m_world.send_root_motion(animator->game_object())) animator->apply_builtin_root_motion();
  }
  m_world.find_objects_of_type(m_players);
  for (Animation* player : m_players)
    if (player->is_active_and_enabled()) player->advance(dt);
}

namespace detail {

void warn_if_no_animation_system(const World& world) {
  static std::atomic<bool> warned{false};
  if (world.find_system<AnimationSystem>() != nullptr || warned.exchange(true)) return;
  log_warning("anim: animation components are enabled but the world has no AnimationSystem; they will not advance");
}

}  // namespace detail

}  // namespace hv
