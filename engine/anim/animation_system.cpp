/*
 * Drives the animation components of a world each frame and keeps the lists of those taking part.
 * on_animate makes three passes in a fixed order: animators with their root motion, clip players,
 * then skinned meshes, which therefore pose from this frame's times. Each pass walks a copy of its
 * ordered list. Components reach the system through their world in the join and leave functions.
 */
#include "engine/anim/animation_system.hpp"


#include "engine/anim/animation.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"

namespace hv {

AnimationSystem::AnimationSystem(World& world) : m_world(world) {
  m_world.add_system(*this);
  // Components enabled before the system existed.
  std::vector<Animator*> animators;
  m_world.find_objects_of_type(animators);
  for (Animator* a : animators) m_animators.add(*a);
  std::vector<Animation*> players;
  m_world.find_objects_of_type(players);
  for (Animation* p : players) m_players.add(*p);
  std::vector<SkinnedMeshRenderer*> skinned;
  m_world.find_objects_of_type(skinned);
  for (SkinnedMeshRenderer* s : skinned) m_skinned.add(*s);
}

AnimationSystem::~AnimationSystem() { m_world.remove_system(*this); }

void AnimationSystem::add(Animator& a) { m_animators.add(a); }
void AnimationSystem::remove(Animator& a) { m_animators.remove(a); }
void AnimationSystem::add(Animation& a) { m_players.add(a); }
void AnimationSystem::remove(Animation& a) { m_players.remove(a); }
// Hands out the live list, not a copy; a caller that may add or remove meshes while walking it
// should copy it first, as on_animate does.
const std::vector<SkinnedMeshRenderer*>& AnimationSystem::skinned_meshes() { return m_skinned.ordered(m_world); }
void AnimationSystem::add(SkinnedMeshRenderer& s) { m_skinned.add(s); }
void AnimationSystem::remove(SkinnedMeshRenderer& s) { m_skinned.remove(s); }

void AnimationSystem::on_animate(float dt) {
  const std::vector<Animator*>& animators = m_animators.ordered(m_world);
  // The copied pointers must stay valid for the whole loop, even for a component that a hook
  // destroys, because the loop still reads it to see whether it is active.
  m_animator_frame.assign(animators.begin(), animators.end());
  for (Animator* animator : m_animator_frame) {
    // A root-motion hook earlier in this loop may have hidden or destroyed this one.
    if (!animator->is_active_and_enabled()) continue;
    // Must come before the root motion is sent or applied, since it computes this frame's deltas.
    animator->evaluate(dt);
    if (!animator->apply_root_motion) continue;
    if (!m_world.send_root_motion(animator->game_object())) animator->apply_builtin_root_motion();
  }
  // Fetched after the animator loop, so clip players that a root-motion hook enabled or disabled
  // are already counted in this frame.
  const std::vector<Animation*>& players = m_players.ordered(m_world);
  m_player_frame.assign(players.begin(), players.end());
  for (Animation* player : m_player_frame)
    if (player->is_active_and_enabled()) player->advance(dt);
  // Joints may be created here, which reorders the list: walk a copy.
  const std::vector<SkinnedMeshRenderer*>& skinned = m_skinned.ordered(m_world);
  m_skinned_frame.assign(skinned.begin(), skinned.end());
  for (SkinnedMeshRenderer* s : m_skinned_frame)
    if (s->is_active_and_enabled()) s->update_pose();
}

namespace detail {

namespace {
// Serves as both the message and the key for first_time, so all three component kinds share one
// warning per world.
constexpr char k_no_system[] =
    "anim: animation components are enabled but the world has no AnimationSystem; they will not advance";
}  // namespace

void warn_no_animation_system(const World& world) {
  if (world.first_time(k_no_system)) log_warning(k_no_system);
}

}  // namespace detail

// With no system the component is merely warned about; a system constructed later finds it through
// the world.
void detail::join_animation_system(Animator& a) {
  if (auto* system = a.world().find_system<AnimationSystem>()) system->add(a);
  else warn_no_animation_system(a.world());
}
void detail::join_animation_system(Animation& a) {
  if (auto* system = a.world().find_system<AnimationSystem>()) system->add(a);
  else warn_no_animation_system(a.world());
}
// Finding no system is normal here and logs nothing: the system is destroyed before its world, and
// components may be disabled after that.
void detail::leave_animation_system(Animator& a) {
  if (auto* system = a.world().find_system<AnimationSystem>()) system->remove(a);
}
void detail::join_animation_system(SkinnedMeshRenderer& s) {
  if (auto* system = s.world().find_system<AnimationSystem>()) system->add(s);
  else warn_no_animation_system(s.world());
}
void detail::leave_animation_system(SkinnedMeshRenderer& s) {
  if (auto* system = s.world().find_system<AnimationSystem>()) system->remove(s);
}
void detail::leave_animation_system(Animation& a) {
  if (auto* system = a.world().find_system<AnimationSystem>()) system->remove(a);
}

}  // namespace hv
