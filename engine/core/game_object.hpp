#pragma once
// A game object: name, tag, layer, active flag, a transform and an ordered list of components.
// Owned by the world, inside one scene (or the persistent set). Activation acts inside the call:
// set_active runs on_enable / on_disable of the subtree at once; setting the value it has does nothing.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/transform.hpp"

namespace hv {

class World;

/// Layer numbers 0..31; the default ray mask leaves out this one.
inline constexpr int k_ignore_raycast_layer = 2;
inline constexpr std::string_view k_untagged = "Untagged";

class alignas(64) GameObject final : public Object {
public:
  GameObject(World& world, std::string_view name);
  ~GameObject() override;

  World& world() const { return *m_world; }
  Transform& transform() { return m_transform; }
  const Transform& transform() const { return m_transform; }

  const std::string& tag() const { return m_tag; }
  void set_tag(std::string_view tag) { m_tag.assign(tag); }
  bool compare_tag(std::string_view tag) const { return m_tag == tag; }

  /// Layer 0..31 (out-of-range values are clamped).
  int layer() const { return m_layer; }
  void set_layer(int layer) { m_layer = layer < 0 ? 0 : (layer > 31 ? 31 : layer); }

  bool active_self() const { return m_active_self; }
  /// Active itself and all its parents, and not being destroyed.
  bool active_in_hierarchy() const { return m_active_in_hierarchy && alive(); }
  void set_active(bool active);

  /// Whether the object survives scene loads.
  bool persistent() const { return m_persistent; }
  /// Whether this object belongs to a template (never live, never gets hooks).
  bool is_template() const { return m_template; }

  // Components, in the object's order.
  template <class T, class... Args>
  T& add_component(Args&&... args) {
    detail::ObjectRegistry::Scope scope(registry());  // the component's slot is in its object's world
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    attach(std::move(component), ClassRegistry::instance().info_for<T>());
    return ref;
  }
  /// Adds a component of a registered class by name; null when the class is unknown.
  Component* add_component(const ClassInfo& info);

  /// First live component of type T, or null.
  template <class T>
  T* get_component() const {
    for (const auto& c : m_components)
      if (c->alive())
        if (auto* t = downcast<T>(c.get())) return t;
    return nullptr;
  }
  /// All live components of type T, appended to `out` (cleared first).
  template <class T>
  void get_components(std::vector<T*>& out) const {
    out.clear();
    for (const auto& c : m_components)
      if (c->alive())
        if (auto* t = downcast<T>(c.get())) out.push_back(t);
  }
  /// First component of type T on this object or its descendants, depth-first.
  template <class T>
  T* get_component_in_children(bool include_inactive = false) const;
  /// First component of type T on this object or its ancestors.
  template <class T>
  T* get_component_in_parent() const;
  /// First live component whose class has this registered name.
  Component* get_component(std::string_view class_name) const;

  std::size_t component_count() const { return m_components.size(); }
  Component& component(std::size_t index) const { return *m_components[index]; }

private:
  friend class World;
  friend class Transform;
  friend class Component;
  void attach(std::unique_ptr<Component> component, const ClassInfo& info);

  // Laid out for a frame's reads: the flags a component's is_active_and_enabled checks share the
  // first cache line with the object's own alive flag, and the transform's pose fills the second
  // (see Transform). A big crowd is bound by memory, and a line saved here is saved on every look.
  bool m_active_self = true;
  bool m_active_in_hierarchy = false;  // kept current by the world
  bool m_destroy_hooks_done = false;
  bool m_persistent = false;
  bool m_template = false;
  bool m_live = false;  // part of a running scene (false while a scene is being built, and for templates)
  Transform m_transform;
  // Declared after the transform, so destroyed before it: a component may still read its transform.
  std::vector<std::unique_ptr<Component>> m_components;
  World* m_world;
  int m_layer = 0;
  int m_scene = -1;
  std::string m_tag{k_untagged};
};

template <class T>
T* GameObject::get_component_in_children(bool include_inactive) const {
  if (include_inactive || active_in_hierarchy())
    if (T* own = get_component<T>()) return own;
  for (Transform* child : m_transform.children()) {
    const GameObject& go = child->game_object();
    if (!go.alive()) continue;
    if (T* found = go.template get_component_in_children<T>(include_inactive)) return found;
  }
  return nullptr;
}

template <class T>
T* GameObject::get_component_in_parent() const {
  for (const Transform* t = &m_transform; t != nullptr; t = t->parent())
    if (T* found = t->game_object().template get_component<T>()) return found;
  return nullptr;
}

}  // namespace hv
