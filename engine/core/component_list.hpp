#pragma once
// The components one system drives (animators, clip players, mesh renderers, canvases), kept by
// the system itself, so a frame walks its members and never the whole world.
//
// - A component joins when it becomes active and enabled (its on_enable) and leaves when it is
//   disabled, deactivated or marked for destroy; adding a member or removing a stranger does nothing.
// - ordered() gives the members in scene order, the order of the world's look-ups; the list sorts
//   itself again only after its membership or the world's structure changed, so a steady frame
//   costs two compares here.
// - A component is a member of at most one list (each kind is driven by one system). A list that
//   goes away first lets its members go; a member must leave before it is freed (the world marks
//   every component for destroy before freeing it, and on_marked_for_destroy leaves).
// - Game-thread only.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/world.hpp"

namespace hv {

template <class T>
class ComponentList {
public:
  ComponentList() = default;
  ComponentList(const ComponentList&) = delete;
  ComponentList& operator=(const ComponentList&) = delete;
  ~ComponentList() { clear(); }

  void add(T& member) {
    Component& c = member;
    if (c.m_list_slot >= 0) return;
    c.m_list_slot = static_cast<std::int32_t>(m_items.size());
    m_items.push_back(&member);
    m_sorted = false;
  }

  void remove(T& member) {
    Component& c = member;
    const std::int32_t slot = c.m_list_slot;
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_items.size() || m_items[static_cast<std::size_t>(slot)] != &member) return;
    T* last = m_items.back();
    m_items[static_cast<std::size_t>(slot)] = last;
    static_cast<Component&>(*last).m_list_slot = slot;
    m_items.pop_back();
    c.m_list_slot = -1;
    m_sorted = false;
  }

  bool contains(const T& member) const {
    const Component& c = member;
    return c.m_list_slot >= 0 && static_cast<std::size_t>(c.m_list_slot) < m_items.size() &&
           m_items[static_cast<std::size_t>(c.m_list_slot)] == &member;
  }

  /// The members in scene order; valid until the next add, remove or change of the world's structure.
  const std::vector<T*>& ordered(const World& world) {
    const std::uint64_t epoch = world.structure_epoch();
    if (m_sorted && epoch == m_epoch) return m_items;
    std::sort(m_items.begin(), m_items.end(),
              [](const T* a, const T* b) { return World::scene_order(*a) < World::scene_order(*b); });
    for (std::size_t i = 0; i < m_items.size(); ++i) static_cast<Component&>(*m_items[i]).m_list_slot = static_cast<std::int32_t>(i);
    m_sorted = true;
    m_epoch = epoch;
    return m_items;
  }

  std::size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }

  /// Lets every member go.
  void clear() {
    for (T* member : m_items) static_cast<Component&>(*member).m_list_slot = -1;
    m_items.clear();
    m_sorted = false;
  }

private:
  std::vector<T*> m_items;
  std::uint64_t m_epoch = 0;
  bool m_sorted = false;
};

}  // namespace hv
