#pragma once
// Runs the animation components in step 7 of the frame, after navigation agents have moved.
// For every active and enabled Animator, in scene order: evaluate (transitions, time, root motion),
// then, if apply_root_motion is on, hand the root motion to the object's on_animator_move hooks, or
// apply it to the transform when no enabled behaviour there takes it. Then every active and enabled
// clip player (Animation) advances. Both use the frame's scaled time. Last, every active and
// enabled SkinnedMeshRenderer samples the clips they chose and writes its joints.
// The system keeps its own lists: animators and clip players join it in on_enable and leave in
// on_disable or when marked for destroy; a system made after them adopts the enabled ones.

#include <vector>

#include "engine/core/component_list.hpp"
#include "engine/core/world.hpp"

namespace hv {

class Animator;
class Animation;
class SkinnedMeshRenderer;

class AnimationSystem final : public System {
public:
  /// Attaches itself to `world`; it must be destroyed before the world.
  explicit AnimationSystem(World& world);
  ~AnimationSystem() override;
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  void on_animate(float dt) override;

  /// The components call these from their enable and disable hooks.
  void add(Animator& a);
  void remove(Animator& a);
  void add(Animation& a);
  void remove(Animation& a);
  void add(SkinnedMeshRenderer& s);
  void remove(SkinnedMeshRenderer& s);
  /// The enabled skinned meshes in scene order (the renderer draws these).
  const std::vector<SkinnedMeshRenderer*>& skinned_meshes();

private:
  World& m_world;
  ComponentList<Animator> m_animators;
  ComponentList<Animation> m_players;
  ComponentList<SkinnedMeshRenderer> m_skinned;
  // This frame's members: hooks called from the loop may change the lists. Kept so a running
  // scene allocates nothing here.
  std::vector<Animator*> m_animator_frame;
  std::vector<Animation*> m_player_frame;
  std::vector<SkinnedMeshRenderer*> m_skinned_frame;
};

namespace detail {
/// Logs once per world that animation components exist in a world with no AnimationSystem.
void warn_no_animation_system(const World& world);
/// A component joins its world's AnimationSystem (or warns once that there is none), or leaves it.
void join_animation_system(Animator& a);
void join_animation_system(Animation& a);
void leave_animation_system(Animator& a);
void leave_animation_system(Animation& a);
void join_animation_system(SkinnedMeshRenderer& s);
void leave_animation_system(SkinnedMeshRenderer& s);
}  // namespace detail

}  // namespace hv
