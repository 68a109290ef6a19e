/*
 * Owns the game objects and drives them frame by frame: step() runs queued starts, fixed steps,
 * updates, delayed calls, routines and late updates, then frees what was destroyed and does a
 * pending scene load. Look-ups and phases read flat lists that rebuild_order() refills from the
 * root lists when the structure is dirty. Destroying only marks objects dead; their memory stays
 * until the removal step, so hooks still on the stack keep valid pointers. Scenes are built in a
 * staging record where no hook runs, then commit_staging() unloads the active scene and brings the
 * new one to life as a whole.
 */
#include "engine/core/world.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/log.hpp"

namespace hv {
namespace {

constexpr std::size_t k_routine_blocks_min = 32;  // per size class of the routine pool

// Scene membership of an object, kept in GameObject::m_scene.
constexpr int k_scene_active = 0;
// Persistent objects survive a scene load because commit_staging() unloads only the active record.
constexpr int k_scene_persistent = 1;
// Staged objects are not live, so they get no hooks, and frozen() leaves them editable while
// another scene unloads.
constexpr int k_scene_staged = 2;

// Times that differ by less than this count as equal, so a 1 s delay at 60 frames per second
// fires on the 60th frame whatever the rounding of the running sum.
constexpr double k_time_epsilon = 1e-6;
// Bounds the catch-up work of one frame: with a fixed step of 0.02 s, 50 steps cover one second of
// backlog.
constexpr int k_max_fixed_steps_per_frame = 50;

// Visits a parent before its children. The size is read again on each pass, so f may append
// children without breaking the walk.
template <class F>
void for_subtree(GameObject& object, F&& f) {
  f(object);
  auto& children = object.transform().children();
  for (std::size_t i = 0; i < children.size(); ++i) for_subtree(children[i]->game_object(), f);
}

}  // namespace

// Keeps the scale within 0 to 100. At 0 the scaled clock stands still, and with it delayed calls
// and waits in seconds, while step() goes on advancing the unscaled time.
void Time::set_time_scale(float scale) {
  if (!(scale > 0.0f)) scale = 0.0f;  // also NaN
  m_scale = std::min(scale, 100.0f);
}

World::World(WorldSettings settings)
    : m_settings(settings), m_services(std::make_unique<RecordingServices>()), m_store(&m_memory_store),
      m_random(settings.seed) {
  m_layer_names[0] = "Default";
  m_layer_names[1] = "TransparentFX";
  m_layer_names[k_ignore_raycast_layer] = "Ignore Raycast";
  m_layer_names[4] = "Water";
  m_layer_names[5] = "UI";
}

World::~World() {
  Scope scope(*this);
  // The scenes go first so that on_disable and on_destroy run while the objects exist. Coroutine
  // frames left after that are destroyed before m_objects, since their locals may refer to
  // objects.
  unload_all();
  for (auto& r : m_routines)
    if (r.handle) r.handle.destroy();
  m_routines.clear();
  m_objects.clear();
}

void World::unload_all() {
  Scope scope(*this);
  discard_staging();
  // While this is set, frozen() holds for everything outside the staging record, so hooks run by
  // the unload cannot re-parent, toggle or destroy the objects being walked, and instantiate()
  // returns null.
  m_unloading = true;
  unload_scene(m_active_scene);
  unload_scene(m_persistent);
  m_unloading = false;
}

// ---------------------------------------------------------------- frame

bool World::first_time(const void* key) const {
  // Keys are compared by address: the first call with a key gives true, later ones false.
  if (std::find(m_warned.begin(), m_warned.end(), key) != m_warned.end()) return false;
  m_warned.push_back(key);
  return true;
}

void World::step(float frame_time) {
  Scope scope(*this);
  // The negated test also turns NaN into 0; otherwise one bad frame time would spoil the running
  // clocks for good.
  if (!(frame_time >= 0.0f)) frame_time = 0.0f;
  frame_time = std::min(frame_time, m_settings.max_frame_time);
  m_time.m_unscaled_delta = frame_time;
  m_time.m_delta = frame_time * m_time.m_scale;
  m_time.m_time += m_time.m_delta;
  m_time.m_unscaled_time += frame_time;
  ++m_time.m_frame;

  run_starts();                 // 1
  m_main_thread.run();          // 2
  m_time.m_accumulator += m_time.m_delta;  // 3
  int steps = 0;
  const double fixed = m_time.m_fixed_delta;
  // With a fixed step of 0.02 s and an empty accumulator, a frame of 0.05 s runs two steps and
  // carries 0.01 s into the next frame.
  while (m_time.m_accumulator + k_time_epsilon >= fixed) {
    m_time.m_accumulator -= fixed;
    if (++steps > k_max_fixed_steps_per_frame) {
      m_time.m_accumulator = 0.0;  // far behind: drop the backlog rather than spiral
      break;
    }
    m_time.m_in_fixed = true;
    run_phase(hook_fixed_update);
    // Systems step after the behaviours, so they work on what fixed_update() has just written.
    for (std::size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->on_fixed_step(m_time.m_fixed_delta);
    m_time.m_in_fixed = false;
  }
  // The epsilon lets a step run slightly early, which can leave a tiny negative rest.
  if (m_time.m_accumulator < 0.0) m_time.m_accumulator = 0.0;
  for (std::size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->on_input(m_time.m_delta);  // 4
  run_phase(hook_update);       // 5
  run_delayed_calls();          // 6
  run_routines();
  for (std::size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->on_animate(m_time.m_delta);  // 7
  run_phase(hook_late_update);  // 8
  run_removals();               // 9
  // Loading waits until here because it frees the old scene's objects, whose update hooks would
  // otherwise still be on the stack.
  do_pending_scene_load();
  for (std::size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->on_frame_end();  // 10
  for (std::size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->on_render();     // 11
}

void World::run_starts() {
  int rounds = 0;
  while (!m_start_queue.empty()) {
    // A start() may bring in more behaviours. They land in the now empty queue and run in the next
    // round of the same frame, while this list stays fixed.
    std::swap(m_start_running, m_start_queue);
    for (std::size_t i = 0; i < m_start_running.size(); ++i) {
      Component* c = m_start_running[i].get();
      if (c == nullptr) continue;
      // Cleared even when the start is skipped, so refresh_component() can queue the component
      // again once it is enabled.
      c->m_start_queued = false;
      if (c->m_started || !c->is_active_and_enabled()) continue;  // re-queued when enabled again
      // Set before the call, so a behaviour that disables and enables itself inside start() is not
      // queued a second time.
      c->m_started = true;
      static_cast<Behaviour*>(c)->start();
    }
    m_start_running.clear();
    if (++rounds > 10000) {
      log_error("start: behaviours keep creating behaviours; the rest start next frame");
      break;
    }
  }
}

void World::run_phase(std::uint32_t hook) {
  rebuild_order();
  const std::vector<Behaviour*>& list =
      hook == hook_fixed_update ? m_fixed_list : (hook == hook_update ? m_update_list : m_late_list);
  // Iterate a copy: a look-up inside a hook may rebuild the lists.
  std::vector<Behaviour*>& phase = hook == hook_fixed_update ? m_fixed_phase : m_phase;
  phase.assign(list.begin(), list.end());
  for (Behaviour* b : phase) {
    // An earlier hook in this phase may have destroyed or disabled a behaviour in the copy.
    // Destroyed ones can still be read, because freeing waits for run_removals(). One whose start
    // has not run yet is passed over.
    if (!b->alive() || !b->m_started || !b->is_active_and_enabled()) continue;
    switch (hook) {
      case hook_fixed_update: b->fixed_update(); break;
      case hook_update: b->update(); break;
      default: b->late_update(); break;
    }
  }
}

// ---------------------------------------------------------------- order and look-ups

void World::collect(GameObject& object, bool) const {
  // Depth first: the object, its components in attach order, then its children in sibling order.
  // Updates and look-ups inherit this order.
  m_order.push_back(&object);
  for (const auto& c : object.m_components) {
    // The position in the flat list, so comparing two of these numbers tells which component comes
    // first in the hierarchy.
    c->m_scene_order = static_cast<std::uint32_t>(m_components_order.size());
    m_components_order.push_back(c.get());
    if (!c->is_behaviour()) continue;
    auto* b = static_cast<Behaviour*>(c.get());
    // Sorting by hook bits here means a phase visits only the behaviours that have that hook.
    if (c->m_hooks & hook_fixed_update) m_fixed_list.push_back(b);
    if (c->m_hooks & hook_update) m_update_list.push_back(b);
    if (c->m_hooks & hook_late_update) m_late_list.push_back(b);
  }
  for (Transform* child : object.transform().children()) collect(child->game_object(), false);
}

// Does nothing unless the structure changed. The active scene comes before the persistent roots,
// so its objects win a first-match look-up. Templates and staged objects are in neither root list
// and stay invisible to these look-ups.
void World::rebuild_order() const {
  if (!m_structure_dirty) return;
  m_structure_dirty = false;
  ++m_structure_epoch;
  m_order.clear();
  m_components_order.clear();
  m_fixed_list.clear();
  m_update_list.clear();
  m_late_list.clear();
  for (GameObject* root : m_active_scene.roots) collect(*root, false);
  for (GameObject* root : m_persistent.roots) collect(*root, false);
}

// The reference is to the shared list, which the next rebuild overwrites. Destroyed objects remain
// in it until free_destroyed() unlinks them, so callers have to check alive().
const std::vector<GameObject*>& World::objects() const {
  rebuild_order();
  return m_order;
}

GameObject* World::find_with_tag(std::string_view tag) const {
  rebuild_order();
  for (GameObject* o : m_order)
    if (o->active_in_hierarchy() && o->m_tag == tag) return o;
  return nullptr;
}

void World::find_all_with_tag(std::string_view tag, std::vector<GameObject*>& out) const {
  out.clear();
  rebuild_order();
  for (GameObject* o : m_order)
    if (o->active_in_hierarchy() && o->m_tag == tag) out.push_back(o);
}

GameObject* World::find(std::string_view name_or_path) const {
  // A path is followed from the roots and its target is then hidden if inactive. A plain name is
  // compared with the objects of the whole hierarchy, not just the roots.
  if (name_or_path.find('/') != std::string_view::npos) {
    GameObject* o = resolve_path(name_or_path);
    return o != nullptr && o->active_in_hierarchy() ? o : nullptr;
  }
  rebuild_order();
  for (GameObject* o : m_order)
    if (o->active_in_hierarchy() && o->name() == name_or_path) return o;
  return nullptr;
}

// Compares the exact class name, so components of a derived class are not found under their base's
// name. Previous contents of out are dropped.
void World::find_objects_of_class(std::string_view class_name, std::vector<Component*>& out) const {
  out.clear();
  rebuild_order();
  for (Component* c : m_components_order)
    if (c->is_active_and_enabled() && c->class_info().name == class_name) out.push_back(c);
}

namespace {

// Gives false unless part ends in digits within brackets. For "Rock[12]" the digits start at
// position 5 and value goes 1, then 1 * 10 + 2 = 12, with name "Rock"; "Rock[]" is refused.
bool split_index(std::string_view part, std::string_view& name, std::size_t& index) {
  index = 0;
  name = part;
  if (part.size() < 3 || part.back() != ']') return false;
  auto open = part.rfind('[');
  if (open == std::string_view::npos || open + 1 >= part.size() - 1) return false;
  std::size_t value = 0;
  for (char c : part.substr(open + 1, part.size() - open - 2)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  name = part.substr(0, open);
  index = value;
  return true;
}

// An exact name wins, so a root really called "Rock[1]" is found before the second "Rock". The
// indexed reading counts live roots only.
GameObject* pick_root(const std::vector<GameObject*>& roots, std::string_view part) {
  for (GameObject* r : roots)
    if (r->alive() && r->name() == part) return r;
  std::string_view name;
  std::size_t index = 0;
  if (!split_index(part, name, index)) return nullptr;
  std::size_t seen = 0;
  for (GameObject* r : roots)
    if (r->alive() && r->name() == name && seen++ == index) return r;
  return nullptr;
}

}  // namespace

// "@Enemy/Arm" drops the "@", picks the root "Enemy" among the templates and lets
// Transform::find() resolve "Arm" below it. During staging both kinds of path look only in the
// scene being built, so its references do not land in the scene still running.
GameObject* World::resolve_path(std::string_view path) const {
  bool is_template = !path.empty() && path.front() == '@';
  if (is_template) path.remove_prefix(1);
  auto slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  GameObject* root = nullptr;
  if (is_template) {
    root = pick_root(m_staging ? m_staged.templates : m_active_scene.templates, first);
  } else if (m_staging) {
    root = pick_root(m_staged.roots, first);
  } else {
    root = pick_root(m_active_scene.roots, first);
    if (root == nullptr) root = pick_root(m_persistent.roots, first);
  }
  if (root == nullptr) return nullptr;
  if (rest.empty()) return root;
  Transform* t = root->transform().find(rest);
  return t ? &t->game_object() : nullptr;
}

// Builds the text form that resolve_path() reads. Names are gathered from the object up to its
// root and then joined in reverse.
std::string object_path(const GameObject& object) {
  std::vector<std::string> parts;
  for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
    const GameObject& g = t->game_object();
    // Counts the live namesakes ahead of this one, as Transform::find() does: the third "Carrot"
    // under a parent becomes "Carrot[2]", the first stays plain "Carrot".
    std::size_t index = 0;
    if (t->parent() != nullptr) {
      for (const Transform* sibling : t->parent()->children()) {
        if (sibling == t) break;
        if (sibling->game_object().alive() && sibling->game_object().name() == g.name()) ++index;
      }
    } else {
      index = object.world().root_index_among_namesakes(g);
    }
    parts.push_back(index == 0 ? g.name() : g.name() + "[" + std::to_string(index) + "]");
  }
  std::string path = object.transform().root().game_object().is_template() ? "@" : "";
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it != parts.rbegin()) path += '/';
    path += *it;
  }
  return path;
}

// The flags have to be reset together with the list; a transform still flagged would not be listed
// again at its next write.
void World::clear_moved_transforms() {
  for (Transform* t : m_moved) t->m_moved_listed = false;
  m_moved.clear();
}

// Counts like pick_root(), live namesakes only, within the one list that holds this root.
std::size_t World::root_index_among_namesakes(const GameObject& root) const {
  const SceneRecord& scene = const_cast<World*>(this)->scene_of(root);
  const auto& list = root.is_template() ? scene.templates : scene.roots;
  std::size_t index = 0;
  for (const GameObject* r : list) {
    if (r == &root) break;
    if (r->alive() && r->name() == root.name()) ++index;
  }
  return index;
}

// ---------------------------------------------------------------- hierarchy and activation

World::SceneRecord& World::scene_by_id(int id) {
  switch (id) {
    case k_scene_persistent: return m_persistent;
    case k_scene_staged: return m_staged;
    default: return m_active_scene;
  }
}

World::SceneRecord& World::scene_of(const GameObject& object) { return scene_by_id(object.m_scene); }

// True for objects whose links and state must no longer change: dead ones, and during an unload
// everything except staged objects. The exception matters because commit_staging() unloads the old
// scene while the new one waits in staging.
bool World::frozen(const GameObject& object) const {
  return !object.alive() || (m_unloading && object.m_scene != k_scene_staged);
}

GameObject& World::create_object(std::string_view name, Transform* parent) {
  m_objects.push_back(std::make_unique<GameObject>(*this, name));
  GameObject& object = *m_objects.back();
  structure_changed();
  if (parent != nullptr && frozen(parent->game_object())) {
    log_error("create_object: ", name, " cannot go under ", parent->game_object().name(),
              ", which is being destroyed; it becomes a root");
    parent = nullptr;
  }
  if (parent != nullptr) {
    GameObject& p = parent->game_object();
    // A child takes its membership flags from the parent, so the whole subtree agrees on which
    // record owns it, whether it survives a load and whether hooks run.
    object.m_scene = p.m_scene;
    object.m_persistent = p.m_persistent;
    object.m_template = p.m_template;
    object.m_live = p.m_live;
    object.transform().m_parent = parent;
    parent->m_children.push_back(&object.transform());
    if (object.m_live) propagate_activation(object, p.active_in_hierarchy());
  } else {
    int scene = m_staging ? k_scene_staged : k_scene_active;
    // A staged object stays without hooks until commit_staging() sets m_live.
    object.m_live = !m_staging;
    add_root(object, scene);
    if (object.m_live) propagate_activation(object, true);
  }
  return object;
}

void World::add_root(GameObject& object, int scene_id) {
  object.m_scene = scene_id;
  scene_by_id(scene_id).roots.push_back(&object);
}

// The current m_parent decides which list is searched, so call this before changing it. Afterwards
// the object is in no list, and the caller has to link it again or free it.
void World::remove_from_parent_or_roots(GameObject& object) {
  Transform& t = object.transform();
  if (t.m_parent != nullptr) {
    std::erase(t.m_parent->m_children, &t);
    t.m_parent = nullptr;
  } else {
    SceneRecord& scene = scene_of(object);
    std::erase(object.m_template ? scene.templates : scene.roots, &object);
  }
  structure_changed();
}

// Second half of a re-parenting: the caller has already added the object to a new parent's
// children, so only a new root is listed here. A root keeps its m_scene, so a child taken out of a
// persistent tree stays persistent.
void World::on_parent_changed(GameObject& object) {
  structure_changed();
  Transform* parent = object.transform().parent();
  if (parent == nullptr) {
    if (object.m_template) scene_of(object).templates.push_back(&object);
    else scene_of(object).roots.push_back(&object);
  } else {
    GameObject& p = parent->game_object();
    if (p.m_scene != object.m_scene || p.m_persistent != object.m_persistent) {
      // The whole subtree takes over the new parent's record, otherwise a load would treat parts
      // of one tree differently.
      for_subtree(object, [&](GameObject& g) {
        g.m_scene = p.m_scene;
        g.m_persistent = p.m_persistent;
      });
    }
  }
  if (object.m_live) propagate_activation(object, parent ? parent->game_object().active_in_hierarchy() : true);
}

void World::set_active(GameObject& object, bool active) {
  if (frozen(object) || object.m_active_self == active) return;
  Scope scope(*this);
  object.m_active_self = active;
  // For a staged object or a template only the own flag is stored; the later activation pass reads
  // it.
  if (!object.m_live) return;
  Transform* parent = object.transform().parent();
  propagate_activation(object, parent ? parent->game_object().active_in_hierarchy() : true);
}

void World::propagate_activation(GameObject& object, bool parent_active) {
  // m_activation works as a stack: a nested call from a hook appends above this position and cuts
  // the list back to its own start when done.
  const std::size_t first = m_activation.size();
  mark_activation(object, parent_active);
  run_activation(first);
}

// First the flags of the whole subtree, then the hooks: an awake that looks up a component in
// its children (or anywhere in a scene being loaded) finds them active, as in the common engines.
void World::mark_activation(GameObject& object, bool parent_active) {
  bool now = parent_active && object.m_active_self && object.alive() && object.m_live;
  // When the state does not change the subtree needs no visit, since its flags depend on this
  // object only through now.
  if (now == object.m_active_in_hierarchy) return;
  object.m_active_in_hierarchy = now;
  // Routines end as soon as the object turns inactive, before any on_disable of this pass runs.
  if (!now) cancel_routines_of(object);
  m_activation.emplace_back(&object);
  auto& children = object.transform().children();
  for (std::size_t i = 0; i < children.size(); ++i) mark_activation(children[i]->game_object(), now);
}

void World::run_activation(std::size_t first) {
  // Each hook sees the flags as they are when it is called: one that hides an object later in
  // the range leaves that object's components without hooks. Nested activations run above `end`.
  const std::size_t end = m_activation.size();
  for (std::size_t i = first; i < end; ++i) {
    // Fetched by index on each pass, because a nested activation may have grown and moved the
    // vector.
    GameObject* g = m_activation[i].get();
    if (g == nullptr) continue;
    for (std::size_t k = 0; k < g->m_components.size(); ++k) refresh_component(*g->m_components[k]);
  }
  m_activation.resize(first);
}

// Brings one component's hooks in line with its state: awake once, then on_enable or on_disable
// when the wanted state differs from m_was_enabled. It can be called at any time, as without a
// difference it does nothing.
void World::refresh_component(Component& c) {
  GameObject& g = *c.m_object;
  if (!c.alive() || !g.m_live) return;
  if (g.active_in_hierarchy() && !c.m_awoken) {
    c.m_awoken = true;
    c.awake();
  }
  // Computed after awake(), which may have destroyed or disabled the component or hidden its
  // object.
  bool want = c.alive() && c.m_enabled && g.active_in_hierarchy();
  if (want == c.m_was_enabled) return;
  // Recorded before the hook, so a nested call from inside it sees the new state and does not
  // deliver the same hook twice.
  c.m_was_enabled = want;
  if (want) {
    c.on_enable();
    // The start is only queued here; run_starts() calls it in the next step. The flags keep a
    // component from being queued twice, and on_enable may just have destroyed it.
    if (c.is_behaviour() && !c.m_started && !c.m_start_queued && c.alive()) {
      c.m_start_queued = true;
      m_start_queue.emplace_back(&c);
    }
  } else {
    c.on_disable();
  }
}

void World::set_component_enabled(Component& c, bool enabled) {
  if (frozen(*c.m_object) || !c.alive()) return;
  Scope scope(*this);
  // On an inactive object this changes only the flag; the hooks follow when the object becomes
  // active.
  c.m_enabled = enabled;
  refresh_component(c);
}

void World::component_attached(GameObject& object, Component& component) {
  structure_changed();
  // Components of staged or inactive objects wait for the activation pass to awake them.
  if (!object.m_live || !object.active_in_hierarchy()) return;
  Scope scope(*this);  // its awake and on_enable run now
  refresh_component(component);
}

void World::dont_destroy_on_load(GameObject& object) {
  // The whole tree moves, even when called on a child, because a scene is unloaded root by root.
  GameObject& root = object.transform().root().game_object();
  if (root.m_persistent || root.m_template || frozen(root)) return;
  if (root.m_scene == k_scene_staged) {
    std::erase(m_staged.roots, &root);
  } else {
    std::erase(m_active_scene.roots, &root);
  }
  m_persistent.roots.push_back(&root);
  for_subtree(root, [](GameObject& g) {
    g.m_scene = k_scene_persistent;
    g.m_persistent = true;
  });
  structure_changed();
}

// ---------------------------------------------------------------- copies

GameObject* World::clone(const GameObject& original, Transform* parent, std::unordered_map<const Object*, Object*>& map) {
  m_objects.push_back(std::make_unique<GameObject>(*this, original.name()));
  GameObject& copy = *m_objects.back();
  copy.m_tag = original.m_tag;
  copy.m_layer = original.m_layer;
  copy.m_active_self = original.m_active_self;
  copy.m_live = false;  // no hook runs until the whole copy is built
  Transform& t = copy.transform();
  // Written straight to the fields, without touch(); instantiate() sets the root's pose through
  // the setters afterwards.
  t.m_local_position = original.transform().m_local_position;
  t.m_local_rotation = original.transform().m_local_rotation;
  t.m_local_scale = original.transform().m_local_scale;
  if (parent != nullptr) {
    t.m_parent = parent;
    parent->m_children.push_back(&t);
    copy.m_scene = parent->game_object().m_scene;
  }
  // Records original to copy for each object and component, so references can be redirected once
  // the tree is complete.
  map[&original] = &copy;
  for (const auto& c : original.m_components) {
    if (!c->alive()) continue;
    const ClassInfo& info = c->class_info();
    // A component without a factory is logged and left out; the rest of the object is still
    // copied.
    if (!info.factory) {
      log_error("instantiate: ", info.name, " on ", original.name(), " cannot be copied");
      continue;
    }
    std::unique_ptr<Component> component(static_cast<Component*>(info.factory().release()));
    component->m_enabled = c->m_enabled;
    map[c.get()] = component.get();
    copy.attach(std::move(component), info);
  }
  for (Transform* child : original.transform().children())
    if (child->game_object().alive()) clone(child->game_object(), &t, map);
  return &copy;
}

namespace {
// References into the copied tree are redirected to the copies. Anything else, such as an object
// outside the tree, keeps pointing at the original. The map is held by reference and must outlive
// this object.
class MapRemap final : public RefRemap {
public:
  explicit MapRemap(const std::unordered_map<const Object*, Object*>& map) : m_map(map) {}
  Object* remap(Object* original) const override {
    auto it = m_map.find(original);
    return it == m_map.end() ? original : it->second;
  }

private:
  const std::unordered_map<const Object*, Object*>& m_map;
};
}  // namespace

GameObject* World::instantiate(const GameObject& original, Transform* parent) {
  const Transform& t = original.transform();
  if (parent == nullptr) return instantiate(original, t.local_position(), t.local_rotation(), nullptr);
  // The original's local pose is read as relative to the new parent: local x = 2 under an
  // unrotated, unscaled parent at x = 10 is passed on as world x = 12.
  return instantiate(original, parent->transform_point(t.local_position()), parent->rotation() * t.local_rotation(),
                     parent);
}

GameObject* World::instantiate(const GameObject& original, Vec3 position, Quat rotation, Transform* parent) {
  if (!original.alive() || m_unloading || (parent != nullptr && frozen(parent->game_object()))) return nullptr;
  Scope scope(*this);
  std::unordered_map<const Object*, Object*> map;
  // Cloned without a parent first. Were the copy linked at once under a parent inside the
  // original, the walk over the original's children would run into the copy.
  GameObject* copy = clone(original, nullptr, map);
  MapRemap remap(map);
  // Fields are copied only now that the map is full, since a field may refer to a child cloned
  // after its owner.
  for (const auto& [from, to] : map) {
    auto* from_c = dynamic_cast<const Component*>(from);
    if (from_c == nullptr) continue;
    auto* to_c = static_cast<Component*>(to);
    for (const FieldInfo& f : from_c->class_info().fields)
      if (f.copy) f.copy(*from_c, *to_c, remap);
  }
  int scene = m_staging ? k_scene_staged : k_scene_active;
  if (parent != nullptr) {
    copy->transform().m_parent = parent;
    parent->m_children.push_back(&copy->transform());
    scene = parent->game_object().m_scene;
  } else {
    add_root(*copy, scene);
  }
  bool persistent = parent != nullptr && parent->game_object().m_persistent;
  bool live = scene != k_scene_staged;
  for_subtree(*copy, [&](GameObject& g) {
    g.m_scene = scene;
    g.m_persistent = persistent;
    g.m_live = live;
  });
  // Follows the linking, because the setters convert the world pose into the space of the parent
  // set above.
  copy->transform().set_position(position);
  copy->transform().set_rotation(rotation);
  structure_changed();
  // Comes last, so that awake finds the fields, references, pose and scene flags in place.
  if (live) propagate_activation(*copy, parent ? parent->game_object().active_in_hierarchy() : true);
  return copy;
}

// ---------------------------------------------------------------- destroy and free

void World::destroy(Object& target, float delay) {
  if (!target.alive()) return;
  Scope scope(*this);
  // Due on the scaled clock. The target is held through a Ref, and run_removals() drops the entry
  // if it is gone by then.
  if (delay > 0.0f) {
    m_delayed_destroys.push_back({Ref<Object>(&target), m_time.m_time + delay});
    return;
  }
  if (auto* object = dynamic_cast<GameObject*>(&target)) {
    if (frozen(*object)) return;
    mark_destroyed(*object);
  } else if (auto* component = dynamic_cast<Component*>(&target)) {
    if (frozen(*component->m_object)) return;
    // A single component ends here while its object lives on; it is told first, while still alive.
    component->on_marked_for_destroy();
    stop_all_routines(*component);
    component->mark_dead();
    structure_changed();
  } else {
    log_error("destroy: ", target.name(), " is not a game object or component");
    return;
  }
  m_has_destroyed = true;
}

void World::mark_destroyed(GameObject& object) {
  for_subtree(object, [&](GameObject& g) {
    // A part of the tree destroyed earlier is passed over, so its components are not notified
    // again.
    if (!g.alive()) return;
    cancel_routines_of(g);
    for (auto& c : g.m_components)
      if (c->alive()) {
        c->on_marked_for_destroy();
        c->mark_dead();
      }
    g.mark_dead();
  });
  structure_changed();
}

void World::run_removals() {
  double now = m_time.m_time;
  for (std::size_t i = 0; i < m_delayed_destroys.size();) {
    if (m_delayed_destroys[i].due <= now + k_time_epsilon) {
      Object* target = m_delayed_destroys[i].target.get();
      // Taken out before destroy() runs, since a callback from there may add to this vector. The
      // next entry slides into place i, so i does not advance.
      m_delayed_destroys.erase(m_delayed_destroys.begin() + static_cast<std::ptrdiff_t>(i));
      if (target != nullptr) destroy(*target);
    } else {
      ++i;
    }
  }
  free_destroyed();
}

void World::free_destroyed() {
  // Nothing was destroyed since the last pass: no walk over the objects at all.
  if (!m_has_destroyed) return;
  // Hooks may destroy more; repeat until a round finds nothing new.
  for (int round = 0; m_has_destroyed && round < 100; ++round) {
    // Cleared before the hooks run, so a destroy from within them sets it again and asks for
    // another round.
    m_has_destroyed = false;
    // Gathered before any hook is called, because a hook may create objects and move m_objects.
    std::vector<Component*> dying;
    for (const auto& o : m_objects) {
      if (o->m_destroy_hooks_done) continue;
      if (!o->alive()) {
        o->m_destroy_hooks_done = true;
        for (auto& c : o->m_components) dying.push_back(c.get());
      } else {
        for (auto& c : o->m_components)
          if (!c->alive() && !c->m_destroy_hooks_done) dying.push_back(c.get());
      }
    }
    // All on_disable calls of a round come before its first on_destroy. Setting the done flag here
    // keeps a component out of later rounds.
    for (Component* c : dying) {
      c->m_destroy_hooks_done = true;
      if (c->m_was_enabled) {
        c->m_was_enabled = false;
        c->on_disable();
      }
    }
    // A component that was not awoken gets no on_destroy, which keeps the two hooks paired.
    for (Component* c : dying)
      if (c->m_awoken) c->on_destroy();
  }
  // Free: dead components of live objects, then dead objects (roots of dead subtrees detach).
  bool any = false;
  for (const auto& o : m_objects) {
    if (o->alive()) {
      auto& list = o->m_components;
      auto before = list.size();
      std::erase_if(list, [](const std::unique_ptr<Component>& c) { return !c->alive() && c->m_destroy_hooks_done; });
      any |= list.size() != before;
    } else if (o->m_destroy_hooks_done) {
      Transform* parent = o->transform().parent();
      // Only the top of a dead subtree is unlinked; below it parent and child are freed together,
      // so their links need no repair.
      if (parent == nullptr || parent->game_object().alive()) remove_from_parent_or_roots(*o);
      any = true;
    }
  }
  if (!any) return;
  std::erase_if(m_objects, [](const std::unique_ptr<GameObject>& o) { return !o->alive() && o->m_destroy_hooks_done; });
  std::erase_if(m_start_queue, [](const Ref<Component>& r) { return r.is_null(); });
  structure_changed();
}

void World::unload_scene(SceneRecord& scene) {
  // A flat list taken up front, so hooks that change the hierarchy cannot disturb the passes
  // below.
  std::vector<GameObject*> objects;
  for (GameObject* root : scene.roots) for_subtree(*root, [&](GameObject& g) { objects.push_back(&g); });
  for (GameObject* root : scene.templates) for_subtree(*root, [&](GameObject& g) { objects.push_back(&g); });
  for (GameObject* g : objects) {
    cancel_routines_of(*g);
    for (auto& c : g->m_components)
      if (c->alive() && c->m_was_enabled) {
        c->m_was_enabled = false;
        c->on_disable();
      }
  }
  // A separate pass after all on_disable calls and before anything is marked dead, so on_destroy
  // can still reach the other objects of the scene.
  for (GameObject* g : objects)
    for (auto& c : g->m_components)
      if (c->alive() && c->m_awoken) c->on_destroy();
  for (GameObject* g : objects) {
    for (auto& c : g->m_components) {
      if (c->alive()) {
        c->on_marked_for_destroy();
        c->mark_dead();
      }
      c->m_destroy_hooks_done = true;
    }
    g->mark_dead();
    g->m_destroy_hooks_done = true;
  }
  scene.roots.clear();
  scene.templates.clear();
  scene.assets.clear();
  std::erase_if(m_objects, [](const std::unique_ptr<GameObject>& o) { return !o->alive() && o->m_destroy_hooks_done; });
  // Only entries whose target is gone are dropped; persistent objects keep their delayed calls and
  // routines across the load.
  std::erase_if(m_delayed, [](const DelayedCall& d) { return d.target.is_null(); });
  std::erase_if(m_start_queue, [](const Ref<Component>& r) { return r.is_null(); });
  // A cancelled routine that is still running has a handle and stays listed until resume_at()
  // destroys its frame.
  std::erase_if(m_routines, [](const ActiveRoutine& r) { return r.handle == nullptr; });
  structure_changed();
}

// ---------------------------------------------------------------- delayed calls

bool World::invoke(Component& target, std::string_view method, float delay) {
  const MethodInfo* info = target.class_info().find_method(method);
  if (info == nullptr || info->arg != ArgKind::none) {
    log_error("invoke: ", target.class_info().name, " has no method \"", method, "\" without argument; nothing scheduled");
    return false;
  }
  if (!target.alive()) return false;
  DelayedCall call{Ref<Component>(&target), info, m_time.m_time + std::max(0.0f, delay), m_delayed_seq++};
  // Keeps m_delayed sorted by due time, then by order of scheduling, so run_delayed_calls() can
  // take a prefix. Of two calls due at 2.0 with seq 4 and 5, the first runs first.
  auto at = std::upper_bound(m_delayed.begin(), m_delayed.end(), call, [](const DelayedCall& a, const DelayedCall& b) {
    return a.due < b.due || (a.due == b.due && a.seq < b.seq);
  });
  m_delayed.insert(at, std::move(call));
  return true;
}

bool World::is_invoking(const Component& target, std::string_view method) const {
  return std::any_of(m_delayed.begin(), m_delayed.end(), [&](const DelayedCall& d) {
    return d.target.get() == &target && d.method->name == method;
  });
}

void World::run_delayed_calls() {
  if (m_delayed.empty()) return;
  const double now = m_time.m_time + k_time_epsilon;
  const std::uint64_t limit = m_delayed_seq;  // calls scheduled while these run wait for the next frame
  m_delayed_due.clear();
  std::size_t taken = 0;
  while (taken < m_delayed.size() && m_delayed[taken].due <= now) ++taken;
  // Among the due ones keep only those scheduled before this step (all are, at this point).
  m_delayed_due.assign(m_delayed.begin(), m_delayed.begin() + static_cast<std::ptrdiff_t>(taken));
  // The due calls leave the queue before any of them runs, because a called method may use
  // invoke() and insert into it. A method that schedules itself again without delay thus runs once
  // per frame.
  m_delayed.erase(m_delayed.begin(), m_delayed.begin() + static_cast<std::ptrdiff_t>(taken));
  for (const DelayedCall& call : m_delayed_due) {
    if (call.seq >= limit) continue;
    Component* target = call.target.get();
    if (target == nullptr) continue;
    if (Status called = call.method->call(*target, nullptr); !called)
      log_error("invoke: ", target->class_info().name, ".", call.method->name, ": ", called.text());
  }
  m_delayed_due.clear();
}

// ---------------------------------------------------------------- routines

RoutineId World::start_routine(Component& owner, Routine routine) {
  if (!routine.valid()) return 0;
  Scope scope(*this);
  GameObject& object = *owner.m_object;
  if (!owner.alive() || !object.m_live || !object.active_in_hierarchy()) {
    log_warning("start_routine: ", object.name(), " is inactive; the routine does not start");
    return 0;
  }
  RoutineId id = m_next_routine++;
  m_routines.push_back({id, Ref<Component>(&owner), routine.release(), 0.0, m_time.m_frame, false, false, false});
  // Runs the routine up to its first suspension before returning. One that finishes at once still
  // gets an id, though its entry is already marked cancelled.
  resume_at(m_routines.size() - 1);
  return id;
}

RoutineId World::start_routine(Component& owner, std::string_view method) {
  const MethodInfo* info = owner.class_info().find_method(method);
  if (info == nullptr || !info->is_routine || info->arg != ArgKind::none) {
    log_error("start_routine: ", owner.class_info().name, " has no routine \"", method, "\"");
    return 0;
  }
  RoutineId before = m_next_routine;
  (void)info->call(owner, nullptr);  // a routine takes no argument, so nothing can be refused
  return m_next_routine != before ? m_next_routine - 1 : 0;
}

void World::resume_at(std::size_t index) {
  // Copied out because the resumed code may start routines and move the vector; the entry is
  // looked up again by id afterwards.
  Routine::Handle handle = m_routines[index].handle;
  RoutineId id = m_routines[index].id;
  // A routine may end another one that is itself resuming further up the stack (it started
  // this one); that frame must live until it suspends, so a cancel only flags running routines.
  m_routines[index].running = true;
  handle.resume();
  // The routine may have started others (the vector may have moved) or been cancelled.
  auto it = std::find_if(m_routines.begin(), m_routines.end(), [&](const ActiveRoutine& r) { return r.id == id; });
  if (it == m_routines.end()) return;
  it->running = false;
  // The frame has now suspended or finished, so a cancel that came in while it ran can be carried
  // out. The null handle marks the entry for erasing.
  if (it->cancelled || handle.done()) {
    handle.destroy();
    it->handle = nullptr;
    it->cancelled = true;
    return;
  }
  auto& promise = handle.promise();
  it->frame = m_time.m_frame;
  // At time 3.0 a wait of 0.5 s is due at 3.5. A wait of 0 s or less, or any other kind of wait,
  // resumes in the next frame.
  it->frame_wait = promise.wait != Routine::promise_type::Wait::seconds || promise.seconds <= 0.0f;
  it->due = m_time.m_time + (it->frame_wait ? 0.0 : static_cast<double>(promise.seconds));
}

void World::run_routines() {
  const double now = m_time.m_time + k_time_epsilon;
  const std::size_t count = m_routines.size();  // routines started in this step wait
  // The second bound covers a resumed routine that causes entries to be erased during the loop.
  for (std::size_t i = 0; i < count && i < m_routines.size(); ++i) {
    ActiveRoutine& r = m_routines[i];
    if (r.cancelled || r.handle == nullptr) continue;
    // A frame wait needs a later frame than the one it was suspended in; a timed wait needs its
    // due time reached within the epsilon.
    if (r.frame_wait ? r.frame >= m_time.m_frame : r.due > now) continue;
    if (r.owner.is_null()) {
      cancel(r);
      continue;
    }
    resume_at(i);
  }
  // Finished entries are erased only after the loop, so that indices stay put while it runs.
  std::erase_if(m_routines, [](const ActiveRoutine& r) { return r.handle == nullptr; });
}

// Leaves the entry in the vector, so callers may cancel while looping over m_routines. A running
// routine keeps its frame until resume_at() sees the flag.
void World::cancel(ActiveRoutine& r) {
  r.cancelled = true;
  if (r.handle != nullptr && !r.running) {
    r.handle.destroy();
    r.handle = nullptr;
  }
}

void World::stop_routine(RoutineId id) {
  for (auto& r : m_routines)
    if (r.id == id) cancel(r);
}

void World::stop_all_routines(const Component& owner) {
  for (auto& r : m_routines)
    if (r.owner.refers_to(owner)) cancel(r);
}

void World::cancel_routines_of(const GameObject& object) {
  if (m_routines.empty()) return;
  for (auto& r : m_routines) {
    if (r.cancelled) continue;
    Component* owner = r.owner.get();
    // Routines whose owner is gone are cancelled along with those of this object.
    if (owner == nullptr || owner->m_object == &object) cancel(r);
  }
}

std::size_t World::routine_count() const {
  // Cancelled entries can stay in the list until the next erase, so they are not counted.
  return static_cast<std::size_t>(
      std::count_if(m_routines.begin(), m_routines.end(), [](const ActiveRoutine& r) { return !r.cancelled; }));
}

// ---------------------------------------------------------------- scenes

void World::set_scene_source(std::unique_ptr<SceneSource> source) { m_scene_source = std::move(source); }

void World::load_scene(int index) {
  if (m_scene_source == nullptr || index < 0 || index >= m_scene_source->scene_count()) {
    log_error("load_scene: no scene with build index ", index);
    return;
  }
  // Only noted here. A later request in the same frame replaces this one, and the load happens
  // near the end of step().
  m_pending_scene = index;
}

void World::do_pending_scene_load() {
  if (m_pending_scene < 0) return;
  // Reset before loading, so a load_scene() call from an awake in the new scene stays pending for
  // the next frame.
  int index = std::exchange(m_pending_scene, -1);
  if (Status loaded = load_scene_now(index); !loaded) log_error("load_scene: scene ", index, " not loaded: ", loaded.text());
}

Status World::load_scene_now(int index) {
  if (m_scene_source == nullptr || index < 0 || index >= m_scene_source->scene_count())
    return Status::failure("no scene with build index " + std::to_string(index));
  Scope scope(*this);
  // The new scene is built beside the running one. If the build fails, the staged objects are
  // thrown away and the current scene goes on untouched.
  begin_staging();
  if (Status built = m_scene_source->build(index, *this); !built) {
    discard_staging();
    return built;
  }
  commit_staging(index, m_staged.name);
  // Room for the routines and delayed calls a scene's fights keep alive at once, so cooldowns and
  // hit reactions do not grow the pool or the lists.
  const std::size_t timed = k_routine_blocks_min + m_objects.size() / 8;
  // With 800 objects timed is 32 + 800 / 8 = 132.
  m_routine_pool.reserve(timed);
  m_routines.reserve(timed);
  m_delayed.reserve(timed);
  m_delayed_due.reserve(timed);
  return {};
}

void World::begin_staging() {
  // Clears what an earlier, uncommitted build may have left, so two builds cannot mix.
  discard_staging();
  m_staging = true;
}

void World::discard_staging() {
  if (!m_staging && m_staged.roots.empty() && m_staged.templates.empty()) return;
  m_staging = false;
  // Staged objects were not live and got no hooks, so they are marked as done and freed without
  // on_disable or on_destroy.
  for (GameObject* root : m_staged.roots) for_subtree(*root, [](GameObject& g) { g.mark_dead(); g.m_destroy_hooks_done = true; });
  for (GameObject* root : m_staged.templates) for_subtree(*root, [](GameObject& g) { g.mark_dead(); g.m_destroy_hooks_done = true; });
  for (auto& o : m_objects)
    if (!o->alive())
      for (auto& c : o->m_components) c->mark_dead();
  m_staged.roots.clear();
  m_staged.templates.clear();
  m_staged.assets.clear();
  m_staged.name.clear();
  // The m_live test keeps destroyed objects of running scenes out of this; those are freed by
  // free_destroyed().
  std::erase_if(m_objects, [](const std::unique_ptr<GameObject>& o) { return !o->alive() && o->m_destroy_hooks_done && !o->m_live; });
}

void World::set_staged_name(std::string_view name) { m_staged.name.assign(name); }

void World::commit_staging(int build_index, std::string_view name) {
  Scope scope(*this);
  m_staging = false;
  // Copied first because name may be a view of m_staged.name, which is reset further down.
  std::string scene_name(name);
  m_unloading = true;
  unload_scene(m_active_scene);
  m_unloading = false;
  // Systems hear of the unload after the old objects are freed and before the new ones go live.
  for (std::size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->on_scene_unloaded();

  m_active_scene.roots = std::move(m_staged.roots);
  m_active_scene.templates = std::move(m_staged.templates);
  m_active_scene.assets = std::move(m_staged.assets);
  m_active_scene.name = std::move(scene_name);
  m_active_scene.build_index = build_index;
  m_staged = SceneRecord{};
  m_active_build_index = build_index;
  m_scene_load_log.push_back(build_index);
  for (GameObject* root : m_active_scene.roots)
    for_subtree(*root, [](GameObject& g) {
      g.m_scene = k_scene_active;
      g.m_live = true;
    });
  // Templates change scene but do not become live, so no hook runs on them; instantiate() sets
  // m_live on their copies.
  for (GameObject* root : m_active_scene.templates) for_subtree(*root, [](GameObject& g) { g.m_scene = k_scene_active; });
  structure_changed();
  // Every active object awakes (and is enabled) before any starts; starts run in step 1. The
  // whole scene is marked active before the first awake, so awakes find each other.
  const std::size_t first = m_activation.size();
  for (GameObject* root : m_active_scene.roots)
    if (root->alive()) mark_activation(*root, true);
  run_activation(first);
  // Frees what the awake and on_enable hooks destroyed, without waiting for the next removal step.
  free_destroyed();
}

void World::make_template(GameObject& root) {
  if (root.transform().parent() != nullptr || root.m_live) {
    log_error("make_template: ", root.name(), " must be a staged root");
    return;
  }
  // Leaving the root list keeps the tree out of activation and the flat lists; find_template() and
  // "@" paths still reach it.
  std::erase(m_staged.roots, &root);
  m_staged.templates.push_back(&root);
  for_subtree(root, [](GameObject& g) {
    g.m_template = true;
    g.m_scene = k_scene_staged;
  });
}

GameObject* World::find_template(std::string_view name) const {
  const auto& list = m_staging ? m_staged.templates : m_active_scene.templates;
  for (GameObject* t : list)
    if (t->alive() && t->name() == name) return t;
  return nullptr;
}

Asset& World::add_asset(std::unique_ptr<Asset> asset) {
  SceneRecord& scene = m_staging ? m_staged : m_active_scene;
  // The record owns the asset through a pointer, so the returned reference survives growth of the
  // list and ends when the scene is unloaded or the staging discarded.
  scene.assets.push_back(std::move(asset));
  return *scene.assets.back();
}

// ---------------------------------------------------------------- systems and layers

void World::add_system(System& system) {
  // A system is listed once and called in the order of adding. Only its address is kept, so it
  // must be removed before it goes away.
  if (std::find(m_systems.begin(), m_systems.end(), &system) == m_systems.end()) m_systems.push_back(&system);
}

void World::remove_system(System& system) { std::erase(m_systems, &system); }

// Unnamed layers are skipped, so an empty name gives -1 instead of the first free layer. If two
// layers share a name, the lower number wins.
int World::layer_from_name(std::string_view name) const {
  for (int i = 0; i < 32; ++i)
    if (!m_layer_names[i].empty() && m_layer_names[i] == name) return i;
  return -1;
}

void World::set_layer_name(int layer, std::string_view name) {
  if (layer >= 0 && layer < 32) m_layer_names[layer].assign(name);
}

std::string_view World::layer_name(int layer) const {
  return layer >= 0 && layer < 32 ? std::string_view(m_layer_names[layer]) : std::string_view{};
}

// ---------------------------------------------------------------- module hooks

void World::send_trigger(GameObject& object, TriggerPhase phase, Collider& other) {
  // Size and component are read anew on each pass, because a hook may attach components and move
  // the list. One disabled by an earlier hook is skipped.
  auto& list = object.m_components;
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i].get();
    if (!c->is_behaviour() || !(c->m_hooks & hook_triggers) || !c->is_active_and_enabled()) continue;
    auto* b = static_cast<Behaviour*>(c);
    switch (phase) {
      case TriggerPhase::enter: b->on_trigger_enter(other); break;
      case TriggerPhase::stay: b->on_trigger_stay(other); break;
      case TriggerPhase::exit: b->on_trigger_exit(other); break;
    }
  }
}

// True when at least one active behaviour has the root motion hook, whatever that hook then does
// with the motion.
bool World::send_root_motion(GameObject& object) {
  bool taken = false;
  auto& list = object.m_components;
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i].get();
    if (!c->is_behaviour() || !(c->m_hooks & hook_root_motion) || !c->is_active_and_enabled()) continue;
    taken = true;
    static_cast<Behaviour*>(c)->on_animator_move();
  }
  return taken;
}

}  // namespace hv
