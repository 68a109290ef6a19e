#include "engine/nav/nav_system.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>

#include "engine/core/log.hpp"
#include "engine/core/transform.hpp"
#include "engine/nav/detail/nav_mesh_data.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/nav/nav_mesh_surface.hpp"

namespace hv {

using detail::ptr;
using detail::vec;

namespace {

struct CrowdDeleter {
  void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};

// Placing and warping look this far for the mesh.
constexpr float k_snap_distance = 2.0f;
constexpr Vec3 k_snap_extents{k_snap_distance, k_snap_distance, k_snap_distance};
// Arrival needs a tolerance: the crowd's braking approaches the end point without reaching it.
constexpr float k_arrival_tolerance = 0.05f;
// An agent that arrived sets off again once pushed this much further than where it stopped.
constexpr float k_rearm_distance = 0.5f;
// A new destination this close to the old one slides the end of the path instead of planning anew.
constexpr float k_slide_distance = 1.0f;
constexpr int k_avoidance_quality = 1;  // medium; see configure_avoidance
constexpr unsigned char k_walk_flags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;

float arrival_distance(const NavMeshAgent& a) { return std::max(a.stopping_distance, k_arrival_tolerance); }

Vec3 base_offset(const NavMeshAgent& a) { return {0.0f, a.base_offset, 0.0f}; }

// Four qualities of velocity sampling, as the Detour demo tunes them; agents use medium.
void configure_avoidance(dtCrowd& crowd) {
  dtObstacleAvoidanceParams params = *crowd.getObstacleAvoidanceParams(0);
  params.velBias = 0.5f;
  const unsigned char table[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
  for (int i = 0; i < 4; ++i) {
    params.adaptiveDivs = table[i][0];
    params.adaptiveRings = table[i][1];
    params.adaptiveDepth = table[i][2];
    crowd.setObstacleAvoidanceParams(i, &params);
  }
}

dtCrowdAgentParams params_of(const NavMeshAgent& a) {
  dtCrowdAgentParams p{};
  p.radius = std::max(a.radius, 0.01f);
  p.height = std::max(a.height, 0.01f);
  p.maxAcceleration = std::max(a.acceleration, 0.0f);
  p.maxSpeed = a.is_stopped() ? 0.0f : std::max(a.speed, 0.0f);
  p.collisionQueryRange = p.radius * 12.0f;
  p.pathOptimizationRange = p.radius * 30.0f;
  p.separationWeight = 0.0f;
  p.updateFlags = k_walk_flags;
  // A stopped agent does not steer: it only brakes, and is pushed aside by others. Separation stays
  // off: it pushes agents apart from six radii away and would hold them short of their destinations.
  if (a.obstacle_avoidance && !a.is_stopped()) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  p.obstacleAvoidanceType = k_avoidance_quality;
  p.queryFilterType = 0;
  return p;
}

// What dtCrowd::addAgent does to a fresh agent, for one that stays in its slot.
void reset_in_place(dtCrowdAgent& ag, dtPolyRef ref, const float* pos) {
  ag.corridor.reset(ref, pos);
  ag.boundary.reset();
  ag.partial = false;
  ag.topologyOptTime = 0;
  ag.targetReplanTime = 0;
  ag.nneis = 0;
  ag.ncorners = 0;
  dtVset(ag.dvel, 0, 0, 0);
  dtVset(ag.nvel, 0, 0, 0);
  dtVset(ag.vel, 0, 0, 0);
  dtVcopy(ag.npos, pos);
  ag.desiredSpeed = 0;
  ag.state = DT_CROWDAGENT_STATE_WALKING;
  ag.targetState = DT_CROWDAGENT_TARGET_NONE;
  ag.targetRef = 0;
  ag.targetPathqRef = DT_PATHQ_INVALID;
  ag.targetReplan = false;
}

void stop_dead(dtCrowdAgent& ag) {
  dtVset(ag.dvel, 0, 0, 0);
  dtVset(ag.nvel, 0, 0, 0);
  dtVset(ag.vel, 0, 0, 0);
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::round(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

struct NavSystem::Impl {
  std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
  // The system's own query: a node pool large enough for paths across the whole mesh.
  std::unique_ptr<dtNavMeshQuery, detail::DetourDeleter> query;
  int capacity = 0;
  std::vector<Ref<NavMeshAgent>> slots;  // crowd index -> agent
  std::array<dtPolyRef, detail::k_max_path_polys> path{};
  std::array<float, detail::k_max_path_polys * 3> corners{};
  std::array<unsigned char, detail::k_max_path_polys> corner_flags{};

  const dtQueryFilter& filter() const { return *crowd->getFilter(0); }
};

NavSystem::NavSystem(World& world, NavSystemSettings settings)
    : m_world(world), m_settings(settings), m_impl(std::make_unique<Impl>()) {
  m_settings.max_agents = std::max(m_settings.max_agents, 1);
  m_impl->capacity = m_settings.max_agents;
  m_world.add_system(*this);
  std::vector<NavMeshAgent*> enabled;
  m_world.find_objects_of_type(enabled);
  for (NavMeshAgent* agent : enabled) attach(*agent);
  // A scene loaded before the system existed still gets its mesh.
  if (NavMeshSurface* surface = m_world.find_object_of_type<NavMeshSurface>()) surface_awoke(*surface);
}

NavSystem::~NavSystem() {
  for (const Ref<NavMeshAgent>& ref : m_agents)
    if (NavMeshAgent* a = ref.get()) {
      a->m_slot = -1;
      a->m_attached = false;
      a->m_velocity = Vec3{0.0f};
    }
  m_world.remove_system(*this);
}

void NavSystem::set_geometry_source(NavGeometrySource source) { m_geometry_source = std::move(source); }

void NavSystem::collect_scene_geometry(NavGeometry& out) const {
  if (m_geometry_source)
    m_geometry_source(m_world, out);
  else
    collect_navigation_geometry(m_world, out);
}

int NavSystem::agent_capacity() const { return m_impl->capacity; }

// ---------------------------------------------------------------- meshes

void NavSystem::set_mesh(std::unique_ptr<NavMesh> mesh) {
  for (const Ref<NavMeshAgent>& ref : m_agents)
    if (NavMeshAgent* a = ref.get()) remove_from_crowd(*a);
  m_impl->crowd.reset();
  m_impl->query.reset();
  m_mesh = std::move(mesh);
  if (m_mesh) rebuild_crowd(m_impl->capacity);
  // Everyone starts over on the new mesh from where their objects stand.
  for (std::size_t i = 0; i < m_agents.size(); ++i)
    if (NavMeshAgent* a = m_agents[i].get()) {
      a->m_warned = false;
      if (m_mesh) place(*a, a->transform().position() - base_offset(*a), false);
    }
}

bool NavSystem::build(const NavGeometry& geometry, const NavMeshSettings& settings, std::string& error) {
  NavMeshResult built = NavMesh::build(geometry, settings);
  if (!built) {
    error = built.error;
    return false;
  }
  set_mesh(std::move(built.mesh));
  return true;
}

// A new crowd of `capacity` for the current mesh; agents that were in the old one keep their
// places and velocities and plan their paths again.
void NavSystem::rebuild_crowd(int capacity) {
  struct Kept {
    NavMeshAgent* agent;
    Vec3 position;
    Vec3 velocity;
  };
  std::vector<Kept> kept;
  if (m_impl->crowd) {
    for (const Ref<NavMeshAgent>& ref : m_agents) {
      NavMeshAgent* a = ref.get();
      if (a == nullptr || a->m_slot < 0) continue;
      const dtCrowdAgent* ag = m_impl->crowd->getAgent(a->m_slot);
      kept.push_back({a, vec(ag->npos), vec(ag->vel)});
      a->m_slot = -1;
    }
  }
  m_impl->crowd.reset(dtAllocCrowd());
  m_impl->query.reset(dtAllocNavMeshQuery());
  dtNavMesh* nav = m_mesh->data().mesh.get();
  if (!m_impl->crowd || !m_impl->query || !m_impl->crowd->init(capacity, m_settings.max_agent_radius, nav) ||
      dtStatusFailed(m_impl->query->init(nav, detail::k_query_nodes))) {
    log_error("nav: out of memory for a crowd of ", capacity, " agents");
    m_impl->crowd.reset();
    m_impl->query.reset();
    return;
  }
  configure_avoidance(*m_impl->crowd);
  m_impl->capacity = capacity;
  m_impl->slots.assign(static_cast<std::size_t>(capacity), nullptr);
  for (const Kept& k : kept) {
    const int slot = add_to_crowd(*k.agent, k.position);
    if (slot < 0) continue;
    dtVcopy(m_impl->crowd->getEditableAgent(slot)->vel, ptr(k.velocity));
    if (k.agent->m_path_active && !k.agent->m_arrived) plan(*k.agent, false);
  }
}

std::filesystem::path baked_path(const NavMeshSurface& surface, const std::filesystem::path& scene_directory) {
  if (surface.baked_file.empty()) return {};
  return scene_directory / surface.baked_file;
}

std::filesystem::path NavSystem::baked_path() const {
  const NavMeshSurface* surface = m_surface.get();
  return surface ? hv::baked_path(*surface, m_scene_directory) : std::filesystem::path{};
}

void NavSystem::surface_awoke(NavMeshSurface& surface) {
  if (const NavMeshSurface* old = m_surface.get(); old != nullptr && old != &surface)
    log_warning("nav: more than one NavMeshSurface in the scene; ", surface.game_object().name(), " replaces ",
                old->game_object().name());
  m_surface = Ref<NavMeshSurface>(surface);
  refresh_scene_mesh();
}

void NavSystem::refresh_scene_mesh() {
  const NavMeshSurface* surface = m_surface.get();
  if (surface == nullptr) return;
  const NavMeshSettings settings = surface->settings();
  m_geometry.clear();
  collect_scene_geometry(m_geometry);
  const std::uint64_t hash = geometry_hash(m_geometry);
  auto matches = [&](const NavMesh& mesh) { return mesh.settings() == settings && mesh.geometry_hash() == hash; };

  // Reloading the scene we just left needs no file at all.
  if (m_mesh && matches(*m_mesh)) return;
  if (m_previous && matches(*m_previous)) {
    set_mesh(std::move(m_previous));
    return;
  }

  const std::filesystem::path file = baked_path();
  std::string why;
  std::error_code ec;
  const bool had_file = !file.empty() && std::filesystem::exists(file, ec);
  if (had_file) {
    NavMeshResult loaded = NavMesh::load(file);
    if (loaded && matches(*loaded.mesh)) {
      set_mesh(std::move(loaded.mesh));
      return;
    }
    why = loaded ? file.string() + " does not match the scene" : loaded.error;
  }

  const auto start = std::chrono::steady_clock::now();
  NavMeshResult built = NavMesh::build(m_geometry, settings);
  const double ms = elapsed_ms(start);
  if (!built) {
    log_warning("nav: ", built.error, "; the scene has no navigation mesh");
    set_mesh(nullptr);
    return;
  }
  if (had_file)
    log_warning("nav: baked mesh ", why, "; rebuilt in ", ms, " ms");
  else if (file.empty())
    log_info("nav: ", surface->game_object().name(), " names no baked file; built in ", ms, " ms");
  else
    log_info("nav: no baked mesh at ", file.string(), "; built in ", ms, " ms");
  set_mesh(std::move(built.mesh));
}

void NavSystem::on_scene_unloaded() {
  // Kept aside: reloading the same scene takes it back without reading the file.
  m_previous = std::move(m_mesh);
  set_mesh(nullptr);
  m_surface = nullptr;
}

// ---------------------------------------------------------------- agents joining and leaving

void NavSystem::attach(NavMeshAgent& agent) {
  if (agent.m_attached) return;
  agent.m_attached = true;
  agent.m_warned = false;
  agent.m_wrote = false;
  m_agents.push_back(Ref<NavMeshAgent>(agent));
  if (m_impl->crowd) place(agent, agent.transform().position() - base_offset(agent), false);
}

void NavSystem::detach(NavMeshAgent& agent) {
  if (!agent.m_attached) return;
  remove_from_crowd(agent);
  agent.m_attached = false;
  agent.m_wrote = false;
  std::erase_if(m_agents, [&](const Ref<NavMeshAgent>& r) { return r.get() == &agent || r.get() == nullptr; });
}

int NavSystem::add_to_crowd(NavMeshAgent& agent, Vec3 position) {
  const dtCrowdAgentParams params = params_of(agent);
  int slot = m_impl->crowd->addAgent(ptr(position), &params);
  if (slot < 0) {
    rebuild_crowd(m_impl->capacity * 2);
    if (!m_impl->crowd) return -1;
    slot = m_impl->crowd->addAgent(ptr(position), &params);
    if (slot < 0) return -1;
  }
  agent.m_slot = slot;
  m_impl->slots[static_cast<std::size_t>(slot)] = Ref<NavMeshAgent>(agent);
  agent.m_applied_speed = agent.speed;
  agent.m_applied_acceleration = agent.acceleration;
  agent.m_applied_radius = agent.radius;
  agent.m_applied_height = agent.height;
  agent.m_applied_avoidance = agent.obstacle_avoidance;
  agent.m_applied_stopped = agent.is_stopped();
  return slot;
}

void NavSystem::remove_from_crowd(NavMeshAgent& agent) {
  if (agent.m_slot >= 0 && m_impl->crowd) {
    m_impl->crowd->removeAgent(agent.m_slot);
    m_impl->slots[static_cast<std::size_t>(agent.m_slot)] = nullptr;
  }
  agent.m_slot = -1;
  agent.m_velocity = Vec3{0.0f};
  agent.m_path_active = false;
  agent.m_arrived = false;
  agent.m_final_leg = false;
}

void NavSystem::remember_pose(NavMeshAgent& agent) {
  agent.m_written_position = agent.transform().position();
  agent.m_written_serial = agent.transform().write_serial();
  agent.m_wrote = true;
}

// Puts the agent at the point of the mesh nearest to `position` within 2 units, or takes it off.
bool NavSystem::place(NavMeshAgent& agent, Vec3 position, bool keep_velocity) {
  if (!m_impl->crowd) {
    remember_pose(agent);
    return false;
  }
  dtPolyRef ref = 0;
  Vec3 nearest = position;
  m_impl->query->findNearestPoly(ptr(position), ptr(k_snap_extents), &m_impl->filter(), &ref, ptr(nearest));
  if (ref == 0 || glm::length(nearest - position) > k_snap_distance) {
    remove_from_crowd(agent);
    remember_pose(agent);
    if (!agent.m_warned) {
      agent.m_warned = true;
      log_warning("nav: agent ", agent.game_object().name(), " is off the mesh; it stays where it is");
    }
    return false;
  }
  if (agent.m_slot >= 0) {
    dtCrowdAgent& ag = *m_impl->crowd->getEditableAgent(agent.m_slot);
    const Vec3 velocity = vec(ag.vel);
    reset_in_place(ag, ref, ptr(nearest));
    // A nudge by code keeps the agent's momentum; warp() starts it from rest.
    if (keep_velocity) dtVcopy(ag.vel, ptr(velocity));
    agent.m_path_active = false;
    agent.m_final_leg = false;
  } else if (add_to_crowd(agent, nearest) < 0) {
    log_error("nav: the crowd cannot take agent ", agent.game_object().name());
    remember_pose(agent);
    return false;
  }
  agent.m_warned = false;
  agent.m_velocity = keep_velocity ? vec(m_impl->crowd->getAgent(agent.m_slot)->vel) : Vec3{0.0f};
  agent.transform().set_position(nearest + base_offset(agent));
  remember_pose(agent);
  if (agent.m_has_destination) {
    agent.m_arrived = false;
    plan(agent, false);
  }
  return true;
}

void NavSystem::warp(NavMeshAgent& agent, Vec3 position) {
  if (!agent.m_attached) return;
  place(agent, position, false);
}

// ---------------------------------------------------------------- paths

bool NavSystem::apply_destination(NavMeshAgent& agent) {
  if (agent.m_slot < 0) return !agent.m_attached || !m_impl->crowd;  // kept for when it is placed
  return plan(agent, true);
}

// Sets the corridor of the agent towards its destination. With `allow_shortcut`, a destination
// that moved a little (a chased target) slides the end of the current path along the surface.
bool NavSystem::plan(NavMeshAgent& agent, bool allow_shortcut) {
  Impl& im = *m_impl;
  dtCrowd& crowd = *im.crowd;
  dtNavMeshQuery& query = *im.query;
  dtCrowdAgent& ag = *crowd.getEditableAgent(agent.m_slot);

  dtPolyRef target_ref = 0;
  Vec3 target = agent.m_destination;
  query.findNearestPoly(ptr(agent.m_destination), ptr(k_nav_search_extents), &im.filter(), &target_ref, ptr(target));
  if (target_ref == 0) return false;

  const bool walking = agent.m_path_active && !agent.m_arrived && !agent.m_final_leg &&
                       ag.targetState == DT_CROWDAGENT_TARGET_VALID && !agent.m_truncated && !ag.partial;
  if (allow_shortcut && walking) {
    if (glm::length(target - agent.m_goal) < 1e-3f) {
      agent.m_destination = target;
      return true;
    }
    if (glm::length(target - agent.m_goal) < k_slide_distance &&
        ag.corridor.moveTargetPosition(ptr(target), &query, &im.filter())) {
      const Vec3 reached = vec(ag.corridor.getTarget());
      const float dx = reached.x - target.x, dz = reached.z - target.z;
      if (dx * dx + dz * dz < 1e-4f) {
        // Copy first: setCorridor copies from the pointer it is given into the same buffer.
        const int count = ag.corridor.getPathCount();
        std::copy_n(ag.corridor.getPath(), count, im.path.begin());
        ag.corridor.setCorridor(ptr(target), im.path.data(), count);
        ag.targetRef = ag.corridor.getLastPoly();
        dtVcopy(ag.targetPos, ptr(target));
        agent.m_goal = target;
        agent.m_destination = target;
        return true;
      }
    }
  }

  dtPolyRef start_ref = ag.corridor.getFirstPoly();
  Vec3 start = vec(ag.npos);
  if (start_ref == 0) return false;
  int count = 0;
  const dtStatus status = query.findPath(start_ref, target_ref, ptr(start), ptr(target), &im.filter(), im.path.data(),
                                         &count, detail::k_max_path_polys);
  if (dtStatusFailed(status) || count == 0) return false;
  const dtPolyRef last = im.path[static_cast<std::size_t>(count - 1)];
  const bool partial = last != target_ref;
  Vec3 end = target;
  if (partial) query.closestPointOnPoly(last, ptr(target), ptr(end), nullptr);

  ag.corridor.setCorridor(ptr(end), im.path.data(), count);
  // The crowd sees a finished request ending at the last polygon, so it never re-plans on its own.
  ag.targetRef = last;
  dtVcopy(ag.targetPos, ptr(end));
  ag.targetState = DT_CROWDAGENT_TARGET_VALID;
  ag.targetPathqRef = DT_PATHQ_INVALID;
  ag.targetReplan = false;
  ag.targetReplanTime = 0;
  ag.partial = partial;
  ag.ncorners = 0;

  agent.m_destination = target;
  agent.m_goal = end;
  agent.m_path_active = true;
  agent.m_arrived = false;
  agent.m_final_leg = false;
  agent.m_truncated = partial && count == detail::k_max_path_polys;
  return true;
}

void NavSystem::reset_path(NavMeshAgent& agent) {
  agent.m_path_active = false;
  agent.m_arrived = false;
  agent.m_final_leg = false;
  agent.m_truncated = false;
  if (agent.m_slot >= 0) m_impl->crowd->resetMoveTarget(agent.m_slot);
}

float NavSystem::remaining_distance(const NavMeshAgent& agent) const {
  if (agent.m_slot < 0 || !agent.m_path_active) return 0.0f;
  if (agent.m_arrived) return agent.m_arrived_distance;
  Impl& im = *m_impl;
  const dtCrowdAgent& ag = *im.crowd->getAgent(agent.m_slot);
  const Vec3 pos = vec(ag.npos);
  if (agent.m_final_leg || ag.corridor.getPathCount() == 0) return glm::length(agent.m_goal - pos);
  int count = 0;
  im.query->findStraightPath(ag.npos, ptr(agent.m_goal), ag.corridor.getPath(), ag.corridor.getPathCount(),
                             im.corners.data(), im.corner_flags.data(), nullptr, &count, detail::k_max_path_polys);
  float total = 0.0f;
  Vec3 at = pos;
  for (int i = 0; i < count; ++i) {
    const Vec3 c = vec(&im.corners[static_cast<std::size_t>(i) * 3]);
    total += glm::length(c - at);
    at = c;
  }
  if (agent.m_truncated) total += glm::length(agent.m_destination - at);
  return total;
}

// ---------------------------------------------------------------- the frame

void NavSystem::apply_params(NavMeshAgent& a, bool force) {
  const bool changed = a.m_applied_speed != a.speed || a.m_applied_acceleration != a.acceleration ||
                       a.m_applied_radius != a.radius || a.m_applied_height != a.height ||
                       a.m_applied_avoidance != a.obstacle_avoidance || a.m_applied_stopped != a.is_stopped();
  if (!changed && !force) return;
  const dtCrowdAgentParams params = params_of(a);
  m_impl->crowd->updateAgentParameters(a.m_slot, &params);
  a.m_applied_speed = a.speed;
  a.m_applied_acceleration = a.acceleration;
  a.m_applied_radius = a.radius;
  a.m_applied_height = a.height;
  a.m_applied_avoidance = a.obstacle_avoidance;
  a.m_applied_stopped = a.is_stopped();
}

void NavSystem::before_update(NavMeshAgent& a) {
  // A position written by code since the agent's own write is a warp.
  const Transform& t = a.transform();
  if (a.m_wrote && t.write_serial() != a.m_written_serial) {
    const Vec3 now = t.position();
    if (now != a.m_written_position) {
      place(a, now - base_offset(a), true);
    } else {
      a.m_written_serial = t.write_serial();  // a rotation or a same-value write: nothing to follow
    }
  }
  if (a.m_slot < 0) return;
  apply_params(a, false);

  dtCrowdAgent& ag = *m_impl->crowd->getEditableAgent(a.m_slot);
  const Vec3 pos = vec(ag.npos);
  if (a.m_path_active && a.m_arrived) {
    if (glm::length(a.m_goal - pos) > arrival_distance(a) + k_rearm_distance) plan(a, false);
    return;
  }
  if (!a.m_path_active || a.auto_braking) return;
  // Without braking the last straight line is run as a velocity request at full speed.
  const bool last_line = ag.targetState == DT_CROWDAGENT_TARGET_VALID && ag.ncorners == 1 &&
                         (ag.cornerFlags[0] & DT_STRAIGHTPATH_END) != 0 && !a.m_truncated;
  if (!a.m_final_leg && !last_line) return;
  a.m_final_leg = true;
  Vec3 to_goal = a.m_goal - pos;
  to_goal.y = 0.0f;
  const Vec3 velocity = a.is_stopped() ? Vec3{0.0f} : normalized_or_zero(to_goal) * a.speed;
  m_impl->crowd->requestMoveVelocity(a.m_slot, ptr(velocity));
}

void NavSystem::arrive(NavMeshAgent& a, float distance) {
  a.m_arrived = true;
  a.m_final_leg = false;
  a.m_arrived_distance = distance;
  m_impl->crowd->resetMoveTarget(a.m_slot);
  stop_dead(*m_impl->crowd->getEditableAgent(a.m_slot));
}

void NavSystem::after_update(NavMeshAgent& a, float dt) {
  dtCrowdAgent& ag = *m_impl->crowd->getEditableAgent(a.m_slot);
  const Vec3 pos = vec(ag.npos);

  if (a.m_path_active && !a.m_arrived) {
    const float stop = arrival_distance(a);
    if (a.m_final_leg) {
      const Vec3 to_goal = a.m_goal - pos;
      const float d = glm::length(to_goal);
      const bool passed = to_goal.x * ag.vel[0] + to_goal.z * ag.vel[2] < 0.0f;
      if (d <= stop || passed) arrive(a, d);
    } else {
      // Distance through the corners the crowd steers by (up to four); exact when the end is among them.
      float d = 0.0f;
      Vec3 at = pos;
      for (int i = 0; i < ag.ncorners; ++i) {
        const Vec3 c = vec(&ag.cornerVerts[i * 3]);
        d += glm::length(c - at);
        at = c;
      }
      const bool end_in_sight = ag.ncorners == 0 || (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
      if (ag.ncorners == 0) d = glm::length(a.m_goal - pos);
      if (end_in_sight && a.m_truncated && d <= stop + 4.0f * a.radius) {
        // The path stopped short of a far destination: plan the rest from here.
        const Vec3 old_goal = a.m_goal;
        plan(a, false);
        if (glm::length(a.m_goal - old_goal) < 0.1f) a.m_truncated = false;
      } else if (end_in_sight && d <= stop) {
        arrive(a, d);
      } else if (!end_in_sight && d < a.stopping_distance) {
        const float full = remaining_distance(a);
        if (full <= stop) arrive(a, full);
      }
    }
  }

  a.m_velocity = a.m_arrived ? Vec3{0.0f} : vec(ag.vel);
  Transform& t = a.transform();
  const Vec3 placed = pos + base_offset(a);
  if (t.position() != placed) t.set_position(placed);
  const Vec3 flat{a.m_velocity.x, 0.0f, a.m_velocity.z};
  if (a.update_rotation && dt > 0.0f && glm::length(flat) > 0.01f) {
    const Quat now = t.rotation();
    const Quat turned = rotate_towards(now, look_rotation(flat), a.angular_speed * dt);
    if (turned != now) t.set_rotation(turned);
  }
  remember_pose(a);
}

void NavSystem::on_animate(float dt) {
  if (!m_impl->crowd) {
    for (const Ref<NavMeshAgent>& ref : m_agents) {
      NavMeshAgent* a = ref.get();
      if (a == nullptr || a->m_warned) continue;
      a->m_warned = true;
      log_warning("nav: agent ", a->game_object().name(), " has no navigation mesh; it stays where it is");
    }
    return;
  }
  // Indexed: a warp may grow the crowd, which re-places agents but never changes this list.
  for (std::size_t i = 0; i < m_agents.size(); ++i)
    if (NavMeshAgent* a = m_agents[i].get()) before_update(*a);
  if (dt > 0.0f) m_impl->crowd->update(dt, nullptr);
  for (std::size_t i = 0; i < m_agents.size(); ++i)
    if (NavMeshAgent* a = m_agents[i].get(); a != nullptr && a->m_slot >= 0) after_update(*a, dt);
}

// ---------------------------------------------------------------- baking

bool bake_navmesh(World& world, const std::filesystem::path& scene_directory, std::string& error) {
  const NavMeshSurface* surface = world.find_object_of_type<NavMeshSurface>(true);
  if (surface == nullptr) return true;
  const std::filesystem::path file = baked_path(*surface, scene_directory);
  if (file.empty()) {
    error = "nav: " + surface->game_object().name() + " names no baked_file";
    return false;
  }
  NavGeometry geometry;
  const NavSystem* nav = world.find_system<NavSystem>();
  if (nav != nullptr)
    nav->collect_scene_geometry(geometry);
  else
    collect_navigation_geometry(world, geometry);
  // The mesh the scene load just made, when it is of this geometry, needs no second build.
  const NavMesh* current = nav ? nav->mesh() : nullptr;
  if (current != nullptr && current->settings() == surface->settings() &&
      current->geometry_hash() == geometry_hash(geometry))
    return current->save(file, error);
  NavMeshResult built = NavMesh::build(geometry, surface->settings());
  if (!built) {
    error = file.string() + ": " + built.error;
    return false;
  }
  return built.mesh->save(file, error);
}

}  // namespace hv
