/*
 * Creates components, binds them to their game object and passes activation changes on to the
 * world. Both ways of adding a component end in attach, which fills in the back pointer, class and
 * hook mask before the world hears of it.
 */
#include "engine/core/game_object.hpp"

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace hv {

GameObject::GameObject(World& world, std::string_view name)
    : Object(world.object_registry()), m_transform(*this), m_world(&world) {
  set_name(name);
}

GameObject::~GameObject() = default;

void GameObject::set_active(bool active) { m_world->set_active(*this, active); }

Component* GameObject::add_component(const ClassInfo& info) {
  if (!info.factory || !info.component) {
    log_error("add_component: class ", info.name, " cannot be created as a component");
    return nullptr;
  }
  detail::ObjectRegistry::Scope scope(registry());  // the component's slot is in its object's world
  // The cast is unchecked; it relies on the info.component test above.
  std::unique_ptr<Component> component(static_cast<Component*>(info.factory().release()));
  Component* raw = component.get();
  attach(std::move(component), info);
  return raw;
}

Component* GameObject::get_component(std::string_view class_name) const {
  // Components marked for destroy stay in the list until freed, so look-ups must skip them.
  for (const auto& c : m_components)
    if (c->alive() && c->class_info().name == class_name) return c.get();
  return nullptr;
}

void GameObject::attach(std::unique_ptr<Component> component, const ClassInfo& info) {
  component->m_object = this;
  component->m_class = &info;
  component->m_hooks = info.hook_mask;
  // A name set during construction is kept.
  if (component->name().empty()) component->set_name(info.name);
  Component& ref = *component;
  m_components.push_back(std::move(component));
  // Comes last, so the world sees a component that is already owned and fully bound.
  m_world->component_attached(*this, ref);
}

Transform& Component::transform() const { return m_object->transform(); }
World& Component::world() const { return m_object->world(); }

void Component::set_enabled(bool on) {
  if (on == m_enabled) return;
  m_object->world().set_component_enabled(*this, on);
}

bool Component::is_active_and_enabled() const {
  // m_live rules out templates and scenes still being built.
  return alive() && m_enabled && m_object->active_in_hierarchy() && m_object->m_live;
}

}  // namespace hv
