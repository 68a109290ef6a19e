#pragma once
// Components live on game objects. Behaviours are the game's classes: components with hooks
// that the world calls. Hook rules (the order within one frame is in world.hpp):
// - awake: once, when the object is first active in the hierarchy (also for a disabled behaviour);
//   on a scene load every active object awakes before any starts.
// - on_enable / on_disable: at once, inside the call that changed "active and enabled".
// - start: once, in step 1 of the first frame in which the behaviour is active and enabled,
//   before its first update.
// - per-frame hooks reach only started behaviours that are enabled on an active object, and the
//   flags are checked at the moment of each call.
// - destroy marks at once (Refs read null, look-ups skip it); on_disable and on_destroy then run
//   when the world frees the object at the end of the frame.

#include <cstdint>
#include <string_view>

#include "engine/core/object.hpp"

namespace hv {

class GameObject;
class Transform;
class World;
class Collider;
struct ClassInfo;
template <class T>
class ComponentList;

/// Bits of the per-frame hooks a class overrides; only those behaviours are ticked.
enum HookBits : std::uint32_t {
  hook_fixed_update = 1u << 0,
  hook_update = 1u << 1,
  hook_late_update = 1u << 2,
  hook_triggers = 1u << 3,
  hook_root_motion = 1u << 4,
};

class Component : public Object {
public:
  ~Component() override = default;

  GameObject& game_object() const { return *m_object; }
  Transform& transform() const;
  World& world() const;

  /// Own enabled flag; setting the value it has does nothing.
  bool enabled() const { return m_enabled; }
  void set_enabled(bool on);
  /// Enabled, on an object active in the hierarchy, and not being destroyed.
  bool is_active_and_enabled() const;

  const ClassInfo& class_info() const { return *m_class; }
  std::uint32_t hook_mask() const { return m_hooks; }

  /// Whether the component's start has run (behaviours only; others count as started).
  bool started() const { return m_started; }
  bool awoken() const { return m_awoken; }

  // Lifecycle hooks, also overridden by engine components (colliders join their world here).
  virtual void awake() {}
  virtual void on_enable() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}
  /// Engine components leave their worlds here, at the moment of the destroy call.
  virtual void on_marked_for_destroy() {}

  virtual bool is_behaviour() const { return false; }

private:
  friend class GameObject;
  friend class World;
  template <class T>
  friend class ComponentList;

  GameObject* m_object = nullptr;
  const ClassInfo* m_class = nullptr;
  std::uint32_t m_hooks = 0;
  bool m_enabled = true;
  bool m_awoken = false;
  bool m_started = false;
  bool m_was_enabled = false;  // last "active and enabled" state the hooks were told about
  bool m_start_queued = false;
  bool m_destroy_hooks_done = false;
  std::int32_t m_list_slot = -1;      // index in the one system list that holds it (component_list.hpp)
  std::uint32_t m_scene_order = ~0u;  // index in the world's scene order, as of its last rebuild
};

/// Base of the game's classes. Every hook is an empty virtual: override only what you need.
class Behaviour : public Component {
public:
  bool is_behaviour() const final { return true; }

  virtual void start() {}
  virtual void fixed_update() {}
  virtual void update() {}
  virtual void late_update() {}
  /// Trigger overlaps, each fixed step, for every pair with a trigger and a rigid body.
  virtual void on_trigger_enter(Collider&) {}
  virtual void on_trigger_stay(Collider&) {}
  virtual void on_trigger_exit(Collider&) {}
  /// Root motion of this object's animation controller, evaluated this frame.
  virtual void on_animator_move() {}
};

namespace detail {
// Which per-frame hooks T overrides: &T::update has type void (Behaviour::*)() unless T declares it.
template <class T>
constexpr std::uint32_t hook_mask_of() {
  if constexpr (!std::is_base_of_v<Behaviour, T>) {
    return 0;
  } else {
    std::uint32_t mask = 0;
    if (!std::is_same_v<decltype(&T::fixed_update), void (Behaviour::*)()>) mask |= hook_fixed_update;
    if (!std::is_same_v<decltype(&T::update), void (Behaviour::*)()>) mask |= hook_update;
    if (!std::is_same_v<decltype(&T::late_update), void (Behaviour::*)()>) mask |= hook_late_update;
    if (!std::is_same_v<decltype(&T::on_trigger_enter), void (Behaviour::*)(Collider&)>) mask |= hook_triggers;
    if (!std::is_same_v<decltype(&T::on_trigger_stay), void (Behaviour::*)(Collider&)>) mask |= hook_triggers;
    if (!std::is_same_v<decltype(&T::on_trigger_exit), void (Behaviour::*)(Collider&)>) mask |= hook_triggers;
    if (!std::is_same_v<decltype(&T::on_animator_move), void (Behaviour::*)()>) mask |= hook_root_motion;
    return mask;
  }
}
}  // namespace detail

}  // namespace hv
