/*
 * Keeps an agent's own state and passes the work of moving and planning to the navigation system.
 * Enabling attaches the agent, while disabling or destruction detaches it and clears its slot, but
 * keeps the destination. Reads that depend on the path settle an owed plan before they look at any
 * field.
 */
#include "engine/nav/nav_mesh_agent.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_system.hpp"

namespace hv {

namespace {
NavSystem* system_of(const NavMeshAgent& agent) { return agent.world().find_system<NavSystem>(); }
}  // namespace

NavSystem* NavMeshAgent::attached_system() const { return m_attached ? m_system : nullptr; }

NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::on_enable() {
  set_rigidbody_driven(true);
  if (NavSystem* nav = system_of(*this)) {
    nav->attach(*this);
  } else if (!m_warned) {
    // Remembered so that enabling the agent repeatedly does not repeat the message.
    m_warned = true;
    log_warning("nav: no navigation system in this world; agent ", game_object().name(), " does not move");
  }
}

void NavMeshAgent::on_disable() { leave(); }
void NavMeshAgent::on_marked_for_destroy() { leave(); }

void NavMeshAgent::leave() {
  // Both disabling and destruction come here, so this may run twice; the second time m_attached is
  // false and detach is skipped. The fields are cleared only after detach has seen them.
  if (m_attached)
    if (NavSystem* nav = attached_system()) nav->detach(*this);
  m_slot = -1;
  m_attached = false;
  m_system = nullptr;
  m_velocity = Vec3{0.0f};
  set_rigidbody_driven(false);
}

bool NavMeshAgent::set_destination(Vec3 target) {
  if (!m_attached) {
    m_destination = target;
    m_has_destination = true;
    return true;
  }
  NavSystem* nav = attached_system();
  if (nav == nullptr) {
    m_destination = target;
    m_has_destination = true;
    return true;
  }
  return nav->request_destination(*this, target);
}

Vec3 NavMeshAgent::destination() const {
  // Must run before the fields are read, as planning can change them.
  settle_plan();
  return m_has_destination ? m_destination : transform().position();
}

void NavMeshAgent::reset_path() {
  m_has_destination = false;
  if (m_attached)
    if (NavSystem* nav = attached_system()) nav->reset_path(*this);
}

// The path reads plan first when a plan is owed; planning changes only the agent's path, which is
// what these reads report, so they stay const to their callers.
void NavMeshAgent::settle_plan() const {
  if (!m_plan_owed || m_slot < 0) return;
  if (NavSystem* nav = attached_system()) nav->settle_plan(const_cast<NavMeshAgent&>(*this));
}

float NavMeshAgent::remaining_distance() const {
  if (m_slot < 0) return 0.0f;
  settle_plan();
  const NavSystem* nav = attached_system();
  return nav ? nav->remaining_distance(*this) : 0.0f;
}

bool NavMeshAgent::has_path() const {
  settle_plan();
  return m_slot >= 0 && m_path_active;
}

bool NavMeshAgent::warp(Vec3 position) {
  transform().set_position(position);
  if (!m_attached) return false;
  // The mesh point lies base_offset below the object: at y = 3 with an offset of 1, the agent is
  // placed at y = 2.
  if (NavSystem* nav = attached_system()) nav->warp(*this, position - Vec3{0.0f, base_offset, 0.0f});
  return is_on_navmesh();
}

}  // namespace hv
