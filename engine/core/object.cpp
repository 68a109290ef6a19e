/*
 * Gives objects their slots and worlds their registries. An Object takes a slot from the current
 * or a given registry when constructed, mark_dead() makes its Refs read null early, and the
 * destructor hands the slot back for reuse. Registries for worlds come from a mutex-guarded pool
 * shared by all threads, while the choice of current registry is kept per thread.
 */
#include "engine/core/object.hpp"

#include <cassert>
#include <memory>
#include <mutex>

namespace hv {
namespace detail {
namespace {

thread_local ObjectRegistry* t_current = nullptr;

// Registries of worlds, alive and past; never freed, so a Ref that outlives its world reads null.
struct WorldRegistries {
  std::mutex mutex;
  std::vector<std::unique_ptr<ObjectRegistry>> all;
  std::vector<ObjectRegistry*> spare;
};

WorldRegistries& world_registries() {
  static WorldRegistries registries;
  return registries;
}

}  // namespace

ObjectRegistry& ObjectRegistry::process() {
  static ObjectRegistry registry;
  return registry;
}

ObjectRegistry& ObjectRegistry::current() { return t_current != nullptr ? *t_current : process(); }

ObjectRegistry& ObjectRegistry::acquire_for_world() {
  auto& r = world_registries();
  std::lock_guard lock(r.mutex);
  if (!r.spare.empty()) {
    ObjectRegistry* reused = r.spare.back();
    r.spare.pop_back();
    return *reused;
  }
  return *r.all.emplace_back(std::make_unique<ObjectRegistry>());
}

void ObjectRegistry::release_for_world(ObjectRegistry& registry) {
  // An object that outlived its world still holds a slot: that registry is retired, not reused.
  if (registry.live_slots() != 0) return;
  auto& r = world_registries();
  std::lock_guard lock(r.mutex);
  // A spare registry keeps its slot table and generations, so Refs from the earlier world still
  // mismatch after reuse.
  r.spare.push_back(&registry);
}

ObjectRegistry::Scope::Scope(ObjectRegistry& registry) : m_previous(t_current) { t_current = &registry; }
ObjectRegistry::Scope::~Scope() { t_current = m_previous; }

std::uint32_t ObjectRegistry::acquire(Object& object) {
  if (!m_free.empty()) {
    std::uint32_t index = m_free.back();
    m_free.pop_back();
    // The generation is left alone because invalidate() already raised it: a slot first used at 1
    // is handed out again at 2, so a Ref holding 1 stays null.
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
  ++m_invalidations;
}

void ObjectRegistry::release(std::uint32_t index) {
  assert(index < m_slots.size());
  // After mark_dead() the object is already null, so the generation is not raised a second time.
  if (m_slots[index].object != nullptr) invalidate(index);
  m_free.push_back(index);
}

}  // namespace detail

Object::Object() : Object(detail::ObjectRegistry::current()) {}

Object::Object(detail::ObjectRegistry& registry) : m_registry(&registry) {
  m_slot = registry.acquire(*this);
  m_generation = registry.generation(m_slot);
}

Object::~Object() { m_registry->release(m_slot); }

void Object::mark_dead() {
  if (!m_alive) return;
  m_alive = false;
  m_registry->invalidate(m_slot);
}

}  // namespace hv
