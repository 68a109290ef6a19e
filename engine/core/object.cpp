#include "engine/core/object.hpp"

#include <cassert>

namespace hv {
namespace detail {

ObjectRegistry& ObjectRegistry::instance() {
  static ObjectRegistry registry;
  return registry;
}

std::uint32_t ObjectRegistry::acquire(Object& object) {
  if (!m_free.empty()) {
    std::uint32_t index = m_free.back();
    m_free.pop_back();
    m_slots[index].object = &object;
    return index;
  }
  m_slots.push_back(Slot{&object, 1});
  return static_cast<std::uint32_t>(m_slots.size() - 1);
}

void ObjectRegistry::invalidate(std::uint32_t index) {
  assert(index < m_slots.size());
  Slot& slot = m_slots[index];
  slot.object = nullptr;
  ++slot.generation;
}

void ObjectRegistry::release(std::uint32_t index) {
  assert(index < m_slots.size());
  if (m_slots[index].object != nullptr) invalidate(index);
  m_free.push_back(index);
}

}  // namespace detail

Object::Object() {
  auto& registry = detail::ObjectRegistry::instance();
  m_slot = registry.acquire(*this);
  m_generation = registry.generation(m_slot);
}

Object::~Object() { detail::ObjectRegistry::instance().release(m_slot); }

void Object::mark_dead() {
  if (!m_alive) return;
  m_alive = false;
  detail::ObjectRegistry::instance().invalidate(m_slot);
}

}  // namespace hv
