#pragma once
// The world owns every game object, runs the frame, keeps time, delayed calls and routines,
// and loads scenes. One world per game; tests make as many as they like, side by side.
//
// What a world owns, so two worlds in one process never see each other:
// - the slots behind Refs (object.hpp): its objects' slots are its own, a Ref of one world never
//   resolves to an object of another;
// - a log channel: sinks on it read the lines written while the world builds, steps or runs a
//   call inside a World::Scope; standard error and the process sinks still read every line;
// - single-instance rules (one ads controller, one map controller): single_instance<T>();
// - warn-once state for its set-up ("no physics world is attached"): first_time(key), once per world.
// Class descriptions (reflect.hpp) are the one process-wide table: written at start-up, read-only
// after ClassRegistry::seal().
//
// One frame (step):
//   1. start behaviours not yet started, repeating until none is left (a start may show or create objects);
//      in the order they were enabled, which is scene order for the objects of a scene load
//   2. the main-thread queue (callbacks posted from other threads)
//   3. fixed steps while the accumulator allows: fixed_update, then systems (physics step, triggers)
//   4. systems' input (devices, then UI events)
//   5. update
//   6. delayed calls that are due, then routines that are due
//   7. systems' animation (navigation agents, animators and root motion)
//   8. late_update
//   9. delayed destroys that are due, then frees of destroyed objects, then a pending scene load
//  10. systems' frame end (the store commits here)
//  11. systems' render (windowed only)
// Within a phase calls follow scene order (depth-first, file order; the scene, then the persistent set).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/asset.hpp"
#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/result.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/services.hpp"

namespace hv {

class World;
class Collider;

/// A module that runs at fixed points of the frame (physics, input, animation, store, renderer).
class System {
public:
  virtual ~System() = default;
  /// Step 3, after every behaviour's fixed_update; `dt` is the fixed step (0.02 s).
  virtual void on_fixed_step(float /*dt*/) {}
  /// Step 4; `dt` is the scaled frame time.
  virtual void on_input(float /*dt*/) {}
  /// Step 7.
  virtual void on_animate(float /*dt*/) {}
  /// Step 10.
  virtual void on_frame_end() {}
  /// Step 11.
  virtual void on_render() {}
  /// After a scene's objects were freed (before the next scene is built).
  virtual void on_scene_unloaded() {}
};

/// Builds scenes by build index; engine/scene implements it over the scene files.
class SceneSource {
public:
  virtual ~SceneSource() = default;
  virtual int scene_count() const = 0;
  /// Reads, checks and builds scene `index` into the world's staging area; on failure nothing
  /// stays built and the error's message holds one "FILE: /json/path: message" line per problem.
  virtual Status build(int index, World& world) = 0;
};

/// Frame time, fixed step and time scale. All values are seconds.
class Time {
public:
  /// Scaled time of this frame; 0.02 inside fixed_update and trigger hooks.
  float delta_time() const { return m_in_fixed ? m_fixed_delta : m_delta; }
  float unscaled_delta_time() const { return m_unscaled_delta; }
  float fixed_delta_time() const { return m_fixed_delta; }
  /// Scaled seconds since the world began.
  double time() const { return m_time; }
  double unscaled_time() const { return m_unscaled_time; }
  float time_scale() const { return m_scale; }
  /// [Limits: 0 <= scale <= 100]; negative and NaN become 0.
  void set_time_scale(float scale);
  std::uint64_t frame_count() const { return m_frame; }
  bool in_fixed_step() const { return m_in_fixed; }

private:
  friend class World;
  float m_delta = 0.0f;
  float m_unscaled_delta = 0.0f;
  float m_fixed_delta = 0.02f;
  float m_scale = 1.0f;
  double m_time = 0.0;
  double m_unscaled_time = 0.0;
  double m_accumulator = 0.0;
  std::uint64_t m_frame = 0;
  bool m_in_fixed = false;
};

using RoutineId = std::uint64_t;

namespace detail {
// One address per type, the key of a single-instance slot.
template <class T>
inline constexpr char type_key = 0;
}  // namespace detail

struct WorldSettings {
  /// Frame time used by step() with no argument (headless runs), seconds.
  float fixed_frame_time = 1.0f / 60.0f;
  /// Longest frame a real clock may report, seconds.
  float max_frame_time = 0.1f;
  std::uint64_t seed = 0x5EED;
};

class World {
public:
  explicit World(WorldSettings settings = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- Frame ----
  /// Runs one frame of `frame_time` seconds (before the time scale), capped at max_frame_time.
  void step(float frame_time);
  /// Runs one frame of the fixed frame time.
  void step() { step(m_settings.fixed_frame_time); }
  void step_frames(int frames) {
    for (int i = 0; i < frames; ++i) step();
  }
  Time& time() { return m_time; }
  const Time& time() const { return m_time; }
  const WorldSettings& settings() const { return m_settings; }

  // ---- Objects ----
  /// A new active root object (or child of `parent`) in the running scene. A parent being
  /// destroyed is refused (logged): the object becomes a root.
  GameObject& create_object(std::string_view name, Transform* parent = nullptr);
  /// A deep copy of `original` (a template or a live object) at a world pose; references inside
  /// the copy point into the copy. The copy wakes at once, its whole subtree active before the
  /// first awake. Null for a destroyed original or parent, and while a scene unloads (a copy made
  /// from an unloading object's hooks would belong to no scene).
  GameObject* instantiate(const GameObject& original, Vec3 position, Quat rotation, Transform* parent = nullptr);
  /// A deep copy whose pose relative to `parent` (or the world) is the original's local pose.
  GameObject* instantiate(const GameObject& original, Transform* parent = nullptr);
  /// Destroys a game object (with its subtree) or a component, now or after `delay` scaled seconds.
  void destroy(Object& target, float delay = 0.0f);
  /// Keeps a root object (and its subtree) across scene loads; a child's root is kept.
  void dont_destroy_on_load(GameObject& object);

  // ---- Look-ups (skip objects being destroyed; depth-first scene order) ----
  /// First active object with this tag, or null.
  GameObject* find_with_tag(std::string_view tag) const;
  void find_all_with_tag(std::string_view tag, std::vector<GameObject*>& out) const;
  /// First active object with this name anywhere, or with this path from a root ("a/b[1]/c").
  GameObject* find(std::string_view name_or_path) const;
  /// The object at a path, active or not (templates as "@Name/..."); used by the runner and loader.
  GameObject* resolve_path(std::string_view path) const;
  /// First enabled component of type T on an active object (or any, with include_inactive).
  template <class T>
  T* find_object_of_type(bool include_inactive = false) const;
  template <class T>
  void find_objects_of_type(std::vector<T*>& out, bool include_inactive = false) const;
  /// Enabled components of a registered class name on active objects, in scene order.
  void find_objects_of_class(std::string_view class_name, std::vector<Component*>& out) const;
  /// Every live game object in scene order, active or not (not templates).
  const std::vector<GameObject*>& objects() const;
  /// Bumped whenever the scene order is rebuilt (objects or components created, destroyed or moved
  /// in the hierarchy); reading it brings the order up to date. Systems' lists re-sort when it moves.
  std::uint64_t structure_epoch() const {
    rebuild_order();
    return m_structure_epoch;
  }
  /// A component's place in scene order as of the last rebuild (read structure_epoch() first);
  /// members of systems' lists are always in the running scenes, so theirs is current.
  static std::uint32_t scene_order(const Component& c) { return c.m_scene_order; }

  // ---- Delayed calls and routines ----
  /// Calls `target`'s described method `method` (no argument) after `delay` scaled seconds.
  /// An unknown name logs an error and schedules nothing. Fires even while the object is inactive.
  bool invoke(Component& target, std::string_view method, float delay);
  /// Whether a call of `method` on `target` is pending.
  bool is_invoking(const Component& target, std::string_view method) const;
  /// Runs the routine at once up to its first wait. Refused (logged) on an inactive object.
  RoutineId start_routine(Component& owner, Routine routine);
  /// Starts a described routine method by name; 0 when unknown or refused.
  RoutineId start_routine(Component& owner, std::string_view method);
  void stop_routine(RoutineId id);
  void stop_all_routines(const Component& owner);
  std::size_t routine_count() const;
  /// Where this world's routine frames come from (see routine.hpp).
  RoutinePool& routine_pool() { return m_routine_pool; }

  // ---- Scenes ----
  void set_scene_source(std::unique_ptr<SceneSource> source);
  SceneSource* scene_source() const { return m_scene_source.get(); }
  /// Loads scene `index` at the end of this frame (step 9). Out of range: logged, nothing happens.
  void load_scene(int index);
  /// Loads scene `index` now (start-up). Fails when the scene is bad; nothing changes then.
  Status load_scene_now(int index);
  /// Unloads every scene, the persistent set included (on_disable, on_destroy, free). The owner calls
  /// it before destroying the systems the scene's components are registered with.
  void unload_all();
  /// Build index of the running scene; -1 before the first load.
  int active_scene_index() const { return m_active_build_index; }
  /// Build indices of the scenes loaded so far, in order (the runner reports them).
  const std::vector<int>& scene_load_log() const { return m_scene_load_log; }

  // ---- Scene building (engine/scene) ----
  /// Objects created between begin and commit are built but not live: no hooks run for them.
  void begin_staging();
  /// Unloads the running scene and makes the staged objects the new scene, then wakes them
  /// (every active object awakes before any starts; starts run in the next frame's step 1).
  void commit_staging(int build_index, std::string_view name);
  /// Drops the staged objects without a hook.
  void discard_staging();
  bool staging() const { return m_staging; }
  /// Name of the scene being staged (its file's name).
  void set_staged_name(std::string_view name);
  /// Makes a staged root a template of the next scene (never live; instantiate copies it).
  void make_template(GameObject& root);
  /// A template of the running scene by name, or null.
  GameObject* find_template(std::string_view name) const;
  /// Takes ownership of an asset for the staged (or running) scene.
  Asset& add_asset(std::unique_ptr<Asset> asset);
  template <class T>
  T* find_asset(std::string_view name) const;

  // ---- What the world owns ----
  /// The registry its objects take their slots from (object.hpp).
  detail::ObjectRegistry& object_registry() const { return *m_registry.registry; }
  /// Sinks here read this world's lines only (log.hpp).
  LogChannel& log_channel() { return m_log; }
  /// While it lives, objects made on this thread take their slots in `world` and log lines reach its
  /// channel. The world sets it itself while it steps, loads, copies and activates; a host or a test
  /// sets it around a call it makes into the world's behaviours.
  class Scope {
  public:
    explicit Scope(World& world) : m_objects(world.object_registry()), m_log(world.m_log) {}

  private:
    detail::ObjectRegistry::Scope m_objects;
    LogChannel::Scope m_log;
  };
  /// The instance registered for T in this world (an ads or a map controller), or null when none is or it died.
  template <class T>
  T* single_instance() const;
  /// Registers `instance` as T's one instance in this world (null clears it).
  template <class T>
  void set_single_instance(T* instance);
  /// True the first time it is asked for `key` in this world, false after: a warning about the
  /// world's set-up is written once per world. `key` is the address of something that lives as long
  /// as the program, such as the message's own constant.
  bool first_time(const void* key) const;

  // ---- Services ----
  Services& services() { return *m_services; }
  void set_services(std::unique_ptr<Services> services) { m_services = std::move(services); }
  KeyValueStore& store() { return *m_store; }
  /// Attaches the store (not owned); null goes back to the in-memory default.
  void set_store(KeyValueStore* store) { m_store = store ? store : &m_memory_store; }
  MainThreadQueue& main_thread() { return m_main_thread; }
  Random& random() { return m_random; }
  /// Adds a system (not owned; it must outlive its attachment).
  void add_system(System& system);
  void remove_system(System& system);
  /// The attached system of type T (physics, navigation, input...), or null.
  template <class T>
  T* find_system() const {
    for (System* s : m_systems)
      if (auto* t = downcast<T>(s)) return t;
    return nullptr;
  }

  /// Layer number of a name ("Default", "Ignore Raycast", or one set with set_layer_name); -1 if unknown.
  int layer_from_name(std::string_view name) const;
  void set_layer_name(int layer, std::string_view name);
  std::string_view layer_name(int layer) const;

  // ---- For engine modules ----
  /// Calls the trigger hook of every enabled behaviour on an active `object`.
  enum class TriggerPhase { enter, stay, exit };
  void send_trigger(GameObject& object, TriggerPhase phase, Collider& other);
  /// Calls on_animator_move of the object's enabled behaviours; false when none takes root motion.
  bool send_root_motion(GameObject& object);
  /// Whether the world is in a phase where structural calls on `object` must do nothing (unloading).
  bool frozen(const GameObject& object) const;
  /// Index of a root among the roots of its scene that share its name (for object paths).
  std::size_t root_index_among_namesakes(const GameObject& root) const;
  /// Watched transforms (Transform::watch) written since the list was last cleared, each once, in the
  /// order of their first write. A freed transform leaves the list. One module mirrors poses (physics):
  /// it reads the list before a sync and clears it, so a sync costs what moved, not what exists.
  std::span<Transform* const> moved_transforms() const { return m_moved; }
  void clear_moved_transforms();

private:
  friend class GameObject;
  friend class Transform;
  friend class Component;

  struct SceneRecord {
    std::vector<GameObject*> roots;
    std::vector<GameObject*> templates;
    std::vector<std::unique_ptr<Asset>> assets;
    std::string name;
    int build_index = -1;
  };
  struct DelayedCall {
    Ref<Component> target;
    const MethodInfo* method;
    double due;
    std::uint64_t seq;
  };
  struct DelayedDestroy {
    Ref<Object> target;
    double due;
  };
  struct ActiveRoutine {
    RoutineId id;
    Ref<Component> owner;
    Routine::Handle handle;
    double due;
    std::uint64_t frame;
    bool frame_wait;
    bool cancelled;
    bool running = false;  // on the stack now: a cancel only flags it, the frame dies at its next wait
  };

  // Hierarchy and activation.
  SceneRecord& scene_of(const GameObject& object);
  SceneRecord& scene_by_id(int id);
  void add_root(GameObject& object, int scene_id);
  void remove_from_parent_or_roots(GameObject& object);
  void on_parent_changed(GameObject& object);
  void set_active(GameObject& object, bool active);
  void propagate_activation(GameObject& object, bool parent_active);
  void mark_activation(GameObject& object, bool parent_active);
  void run_activation(std::size_t first);
  void refresh_component(Component& component);
  void set_component_enabled(Component& component, bool enabled);
  void component_attached(GameObject& object, Component& component);
  void structure_changed() { m_structure_dirty = true; }
  void rebuild_order() const;
  void collect(GameObject& object, bool templates_too) const;

  // Frame phases.
  void run_starts();
  void run_phase(std::uint32_t hook);
  void run_delayed_calls();
  void run_routines();
  void resume_at(std::size_t index);
  void cancel(ActiveRoutine& routine);
  void cancel_routines_of(const GameObject& object);
  void run_removals();
  void mark_destroyed(GameObject& object);
  void free_destroyed();
  void unload_scene(SceneRecord& scene);
  void free_object(GameObject& object);
  void do_pending_scene_load();

  GameObject* clone(const GameObject& original, Transform* parent, std::unordered_map<const Object*, Object*>& map);

  // A world's registry comes from a pool that outlives every world (see object.hpp).
  struct RegistryLease {
    RegistryLease() : registry(&detail::ObjectRegistry::acquire_for_world()) {}
    ~RegistryLease() { detail::ObjectRegistry::release_for_world(*registry); }
    RegistryLease(const RegistryLease&) = delete;
    RegistryLease& operator=(const RegistryLease&) = delete;
    detail::ObjectRegistry* registry;
  };
  // First, so every object of the world has given its slot back before the lease ends.
  RegistryLease m_registry;
  LogChannel m_log;
  // Next, so it outlives every routine frame the other members and the objects hold.
  RoutinePool m_routine_pool;
  WorldSettings m_settings;
  Time m_time;
  std::vector<std::unique_ptr<GameObject>> m_objects;
  SceneRecord m_active_scene;
  SceneRecord m_persistent;
  SceneRecord m_staged;
  bool m_staging = false;
  bool m_unloading = false;
  int m_active_build_index = -1;
  int m_pending_scene = -1;
  std::vector<int> m_scene_load_log;

  mutable bool m_structure_dirty = true;
  mutable std::uint64_t m_structure_epoch = 1;
  mutable std::vector<GameObject*> m_order;
  mutable std::vector<Component*> m_components_order;
  mutable std::vector<Behaviour*> m_fixed_list, m_update_list, m_late_list;
  std::vector<Behaviour*> m_phase, m_fixed_phase;

  std::vector<Ref<Component>> m_start_queue, m_start_running;
  std::vector<DelayedCall> m_delayed;
  std::vector<DelayedCall> m_delayed_due;
  std::uint64_t m_delayed_seq = 0;
  std::vector<DelayedDestroy> m_delayed_destroys;
  std::vector<ActiveRoutine> m_routines;
  RoutineId m_next_routine = 1;
  bool m_has_destroyed = false;

  // Objects whose active-in-hierarchy flag changed and whose hooks are still to run; nested
  // activations push above the range of the one that is running.
  std::vector<Ref<GameObject>> m_activation;

  std::vector<Transform*> m_moved;

  std::vector<System*> m_systems;
  std::unique_ptr<SceneSource> m_scene_source;
  std::unique_ptr<Services> m_services;
  MemoryStore m_memory_store;
  KeyValueStore* m_store;
  MainThreadQueue m_main_thread;
  Random m_random;
  std::string m_layer_names[32];
  std::vector<std::pair<const void*, Ref<Object>>> m_single_instances;
  mutable std::vector<const void*> m_warned;
};

template <class T>
T* World::single_instance() const {
  for (const auto& [key, instance] : m_single_instances)
    if (key == &detail::type_key<T>) return static_cast<T*>(instance.get());
  return nullptr;
}

template <class T>
void World::set_single_instance(T* instance) {
  for (auto& [key, held] : m_single_instances)
    if (key == &detail::type_key<T>) {
      held = Ref<Object>(instance);
      return;
    }
  m_single_instances.emplace_back(&detail::type_key<T>, Ref<Object>(instance));
}

template <class T>
T* World::find_object_of_type(bool include_inactive) const {
  rebuild_order();
  for (Component* c : m_components_order) {
    if (!c->alive()) continue;
    if (!include_inactive && !c->is_active_and_enabled()) continue;
    if (auto* t = downcast<T>(c)) return t;
  }
  return nullptr;
}

template <class T>
void World::find_objects_of_type(std::vector<T*>& out, bool include_inactive) const {
  out.clear();
  rebuild_order();
  for (Component* c : m_components_order) {
    if (!c->alive()) continue;
    if (!include_inactive && !c->is_active_and_enabled()) continue;
    if (auto* t = downcast<T>(c)) out.push_back(t);
  }
}

template <class T>
T* World::find_asset(std::string_view name) const {
  for (const SceneRecord* scene : {&m_staged, &m_active_scene, &m_persistent})
    for (const auto& asset : scene->assets)
      if (asset->alive() && asset->name() == name)
        if (auto* t = downcast<T>(asset.get())) return t;
  return nullptr;
}

}  // namespace hv

namespace hv {

/// Resolves references against the running (or staged) scene of a world.
class WorldRefResolver final : public RefResolver {
public:
  explicit WorldRefResolver(const World& world) : m_world(world) {}
  Result<GameObject*> resolve_object(std::string_view path) const override;
  Result<Asset*> resolve_asset(std::string_view name) const override;

private:
  const World& m_world;
};

}  // namespace hv
