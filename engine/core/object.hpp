#pragma once
// Every engine thing a behaviour can hold across frames (game objects, components, assets)
// is an Object with a slot in a registry. A Ref<T> is the registry, a slot index and the
// generation it saw; destroying an object bumps its slot's generation, so every Ref to it reads
// null at once even though the memory is freed only at the end of the frame.
//
// Who owns the slots:
// - each World owns one registry; its game objects, their components and the assets its scenes
//   load take their slots there. Slot numbers of two worlds overlap, but a Ref names its registry,
//   so a handle from one world never resolves to an object of another.
// - objects made outside any world (the built-in sound clips, a test's loose asset) take their
//   slots in the process registry; a Ref to one resolves from any world.
// - a world's registry outlives the world: its Refs read null afterwards, never dangle. It is
//   handed to a later world only when every slot was released, and generations only grow, so an
//   old Ref cannot match a new object.
// - Object() takes its slot from the registry current on this thread: the innermost
//   ObjectRegistry::Scope (a world sets its own while it builds, steps or copies), else the process
//   registry. A game object takes its world's registry directly. An object kept beyond any world
//   (a function static) is made under a Scope of process(), whichever world happens to ask first.
// A registry belongs to the game thread of its world; resolving a Ref reads two words and allocates nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace hv {

class Object;

namespace detail {

struct Slot {
  Object* object = nullptr;
  std::uint32_t generation = 1;
};

/// Slot table behind Ref<T>; game thread only.
class ObjectRegistry {
public:
  /// The registry of objects made outside any world.
  static ObjectRegistry& process();
  /// Where Object() takes its slot on this thread: the innermost Scope's registry, else process().
  static ObjectRegistry& current();
  /// A registry for a new world; give it back with release_for_world when the world's objects are gone.
  static ObjectRegistry& acquire_for_world();
  /// Returns a world's registry; it is reused only once every slot in it was released.
  static void release_for_world(ObjectRegistry& registry);

  /// Makes `registry` current on this thread while it lives (restores the previous one after).
  class Scope {
  public:
    explicit Scope(ObjectRegistry& registry);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    ObjectRegistry* m_previous;
  };

  std::uint32_t acquire(Object& object);
  /// Makes every Ref to the slot read null; the slot is reused only after release().
  void invalidate(std::uint32_t index);
  void release(std::uint32_t index);

  Object* get(std::uint32_t index, std::uint32_t generation) const {
    if (index >= m_slots.size()) return nullptr;
    const Slot& slot = m_slots[index];
    return slot.generation == generation ? slot.object : nullptr;
  }
  std::uint32_t generation(std::uint32_t index) const { return m_slots[index].generation; }
  /// Slots taken and not yet released.
  std::size_t live_slots() const { return m_slots.size() - m_free.size(); }
  /// Counts invalidate() calls: pointers resolved from Refs stay good while it holds still.
  std::uint64_t invalidations() const { return m_invalidations; }

private:
  std::vector<Slot> m_slots;
  std::vector<std::uint32_t> m_free;
  std::uint64_t m_invalidations = 0;
};

}  // namespace detail

/// Base of everything a Ref can point at. Not copyable: identity is the slot.
class Object {
public:
  /// A slot in the registry current on this thread (see the top of this file).
  Object();
  /// A slot in `registry` (a game object takes its world's).
  explicit Object(detail::ObjectRegistry& registry);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return m_name; }
  void set_name(std::string_view name) { m_name.assign(name); }

  /// False once the object is marked for destruction (its Refs read null from then on).
  bool alive() const { return m_alive; }

  std::uint32_t slot() const { return m_slot; }
  std::uint32_t generation() const { return m_generation; }
  /// The registry holding the slot: its world's, or the process registry.
  detail::ObjectRegistry& registry() const { return *m_registry; }

protected:
  /// Marks the object dead for every Ref; called by the owner when it destroys the object.
  void mark_dead();

private:
  std::string m_name;
  detail::ObjectRegistry* m_registry;
  std::uint32_t m_slot;
  std::uint32_t m_generation;
  bool m_alive = true;
};

/// Weak handle to an Object (or a subclass). Reads as null once the target is destroyed, and
/// after its world is gone. Checked on every use; never dangles.
/// T may still be incomplete where the Ref is declared (a behaviour holding a Ref to its own class).
template <class T>
class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) {  // NOLINT: implicit from a live pointer is the common case
    if (target != nullptr && target->alive()) {
      m_registry = &target->registry();
      m_index = target->slot();
      m_generation = target->generation();
    }
  }
  Ref(T& target) : Ref(&target) {}
  template <class U>
    requires std::is_base_of_v<T, U>
  Ref(const Ref<U>& other)
      : m_registry(other.raw_registry()), m_index(other.raw_index()), m_generation(other.raw_generation()) {}

  /// The target, or null when it was destroyed or never set.
  T* get() const {
    // Checked here rather than at class scope, where T need not be complete yet.
    static_assert(std::is_base_of_v<Object, T> || std::is_same_v<T, Object>);
    return m_registry == nullptr ? nullptr : static_cast<T*>(m_registry->get(m_index, m_generation));
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool is_null() const { return get() == nullptr; }
  void reset() { *this = Ref(); }

  /// Same slot and generation (two nulls compare equal).
  template <class U>
  bool operator==(const Ref<U>& other) const {
    return get() == other.get();
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* other) const { return get() == other; }

  /// Whether the Ref was taken from `target` (true even after it died, unlike comparing get()).
  bool refers_to(const Object& target) const {
    return m_registry == &target.registry() && m_index == target.slot() && m_generation == target.generation();
  }

  const detail::ObjectRegistry* raw_registry() const { return m_registry; }
  std::uint32_t raw_index() const { return m_index; }
  std::uint32_t raw_generation() const { return m_generation; }

private:
  const detail::ObjectRegistry* m_registry = nullptr;
  std::uint32_t m_index = UINT32_MAX;
  std::uint32_t m_generation = 0;
};

/// `from` as a To, or null when it is of another type (`from` not null). A final class is told
/// by its exact type, a compare of two type descriptions, where dynamic_cast walks the hierarchy:
/// the look-ups of components and systems by type run many times a frame.
template <class To, class From>
To* downcast(From* from) {
  if constexpr (std::is_final_v<To> && std::is_base_of_v<From, To>)
    return typeid(*from) == typeid(To) ? static_cast<To*>(from) : nullptr;
  else
    return dynamic_cast<To*>(from);
}

/// The Ref of a live object downcast to a subclass; null when the target is of another type.
template <class To, class From>
Ref<To> ref_cast(const Ref<From>& from) {
  From* target = from.get();
  return Ref<To>(target != nullptr ? downcast<To>(target) : nullptr);
}

}  // namespace hv
