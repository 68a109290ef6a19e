#include "engine/nav/nav_system.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourPathCorridor.h>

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
// Rounds of keep_apart a frame: each parts every overlapping pair by half its overlap.
constexpr int k_spacing_passes = 3;
// The most keep_apart moves an agent in one frame, in radii.
constexpr float k_spacing_step = 0.25f;
constexpr int k_avoidance_quality = 1;  // medium; see configure_avoidance
// An agent in a throng (as many neighbours in reach as the crowd tracks) samples at low quality:
// packed in, it has little room to choose a way and a finer search changes little, while a big
// crowd spends most of its update in that search.
constexpr int k_throng_avoidance_quality = 0;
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

dtCrowdAgentParams params_of(const NavMeshAgent& a, bool steering, bool in_throng = false) {
  dtCrowdAgentParams p{};
  p.radius = std::max(a.radius, 0.01f);
  p.height = std::max(a.height, 0.01f);
  p.maxAcceleration = std::max(a.acceleration, 0.0f);
  p.maxSpeed = a.is_stopped() ? 0.0f : std::max(a.speed, 0.0f);
  // Steering looks ahead for agents to go round; standing needs only the ones that touch it (any
  // up to twice its size).
  const bool steers = a.obstacle_avoidance && !a.is_stopped() && steering;
  p.collisionQueryRange = p.radius * (steers ? 12.0f : 3.0f);
  p.pathOptimizationRange = p.radius * 30.0f;
  p.separationWeight = 0.0f;
  p.updateFlags = k_walk_flags;
  // Only an agent on its way steers round others: a stopped one only brakes, and one with nowhere to
  // go (no path, or arrived) stands; both are pushed aside by the others, and the crowd spends no
  // avoidance search on them. Separation stays off: it pushes agents apart from six radii away and
  // would hold them short of their destinations. The flag also marks the agents keep_apart parts.
  if (steers) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  p.obstacleAvoidanceType = in_throng ? k_throng_avoidance_quality : k_avoidance_quality;
  p.queryFilterType = 0;
  return p;
}

// A change of velocity this large is reached in one update: how the crowd is told to set a
// velocity outright (a stop on arrival, momentum kept through a warp) through its public parameters.
constexpr float k_instant_acceleration = 1e6f;
// The crowd's own rhythm for shortening paths through the polygon graph (its OPT_TIME_THR).
constexpr float k_topology_interval = 0.5f;

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::round(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

// Each agent's path is ours: a Detour path corridor it follows, steered the way the crowd steers
// a move target (turns anticipated, slowing within two radii of the end), handed to the crowd as
// a velocity each frame. The crowd only avoids, integrates and keeps agents on the surface, and is
// driven through its public calls alone (add, remove, parameters, velocity requests, update).
namespace {
struct AgentPath {
  dtPathCorridor corridor;
  bool ready = false;  // corridor initialised
  bool moving = false;  // steering along the corridor
  bool partial = false;  // the corridor ends short of the destination
  int ncorners = 0;
  float corners[DT_CROWDAGENT_MAX_CORNERS * 3] = {};
  unsigned char corner_flags[DT_CROWDAGENT_MAX_CORNERS] = {};
  dtPolyRef corner_polys[DT_CROWDAGENT_MAX_CORNERS] = {};
  float topology_time = 0.0f;
  // Next update sets the velocity outright: `carried` stepped towards the steering (momentum kept
  // through a warp), or zero (a stop on arrival).
  bool instant = false;
  bool carry = false;
  Vec3 carried{0.0f};
  bool in_throng = false;  // as applied to the crowd's parameters

  bool end_in_corners() const {
    return ncorners > 0 && (corner_flags[ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
  }
};
}  // namespace

struct NavSystem::Impl {
  std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
  // The system's own query: a node pool large enough for paths across the whole mesh.
  std::unique_ptr<dtNavMeshQuery, detail::DetourDeleter> query;
  int capacity = 0;
  std::vector<Ref<NavMeshAgent>> slots;  // crowd index -> agent
  std::vector<std::unique_ptr<AgentPath>> paths;  // crowd index -> that agent's path
  std::array<dtPolyRef, detail::k_max_path_polys> path{};
  std::array<float, detail::k_max_path_polys * 3> corners{};
  std::array<unsigned char, detail::k_max_path_polys> corner_flags{};

  // The mesh points last found for destinations: a crowd chasing one target asks for the same
  // point once per agent each frame. Cleared with the crowd (a new mesh or capacity).
  struct Nearest {
    Vec3 query{0.0f};
    Vec3 point{0.0f};
    dtPolyRef ref = 0;
    bool valid = false;
  };
  std::array<Nearest, 4> nearest{};
  std::size_t next_nearest = 0;

  const dtQueryFilter& filter() const { return *crowd->getFilter(0); }
  // The query's nearest polygon and point to `at` within the destination search extents.
  dtPolyRef nearest_destination(Vec3 at, Vec3& point) {
    for (const Nearest& n : nearest)
      if (n.valid && n.query == at) {
        point = n.point;
        return n.ref;
      }
    dtPolyRef ref = 0;
    point = at;
    query->findNearestPoly(ptr(at), ptr(k_nav_search_extents), &filter(), &ref, ptr(point));
    nearest[next_nearest] = {at, point, ref, true};
    next_nearest = (next_nearest + 1) % nearest.size();
    return ref;
  }
  const dtCrowdAgent& agent(int slot) const { return *crowd->getAgent(slot); }
  // keep_apart's agents on their way, their positions and pushes, and its grid of them (heads of
  // chains through `next`), sized once for the most agents seen.
  struct Spacing {
    std::vector<dtCrowdAgent*> agents;
    std::vector<Vec3> pos, push;
    std::vector<int> next;
    std::vector<int> head;
    void reserve(std::size_t n) {
      agents.reserve(n);
      pos.resize(std::max(pos.size(), n));
      push.resize(std::max(push.size(), n));
      next.resize(std::max(next.size(), n));
      std::size_t cells = 16;
      while (cells < 2 * n) cells *= 2;
      if (head.size() < cells) head.assign(cells, -1);
    }
  } spacing;
  AgentPath& path_of(int slot) { return *paths[static_cast<std::size_t>(slot)]; }
  const AgentPath& path_of(int slot) const { return *paths[static_cast<std::size_t>(slot)]; }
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
      a->m_system = nullptr;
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

Status NavSystem::build(const NavGeometry& geometry, const NavMeshSettings& settings) {
  NavMeshResult built = NavMesh::build(geometry, settings);
  if (!built) return built.status();
  set_mesh(std::move(built).value());
  return {};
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
      kept.push_back({a, vec(m_impl->agent(a->m_slot).npos), a->m_velocity});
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
  m_impl->nearest.fill({});
  m_impl->capacity = capacity;
  m_impl->spacing.reserve(static_cast<std::size_t>(capacity));
  m_impl->slots.assign(static_cast<std::size_t>(capacity), nullptr);
  // Paths keep their corridors' memory across crowds: a grown crowd takes the old ones first.
  std::vector<std::unique_ptr<AgentPath>> old_paths = std::move(m_impl->paths);
  m_impl->paths.clear();
  m_impl->paths.resize(static_cast<std::size_t>(capacity));
  for (std::size_t i = 0; i < m_impl->paths.size(); ++i)
    m_impl->paths[i] = i < old_paths.size() && old_paths[i] ? std::move(old_paths[i]) : std::make_unique<AgentPath>();
  for (const Kept& k : kept) {
    const int slot = add_to_crowd(*k.agent, k.position);
    if (slot < 0) continue;
    AgentPath& path = m_impl->path_of(slot);
    path.carry = path.instant = true;
    path.carried = k.velocity;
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
    if (loaded && matches(**loaded)) {
      set_mesh(std::move(loaded).value());
      return;
    }
    why = loaded ? file.string() + " does not match the scene" : loaded.text();
  }

  const auto start = std::chrono::steady_clock::now();
  NavMeshResult built = NavMesh::build(m_geometry, settings);
  const double ms = elapsed_ms(start);
  if (!built) {
    log_warning("nav: ", built.text(), "; the scene has no navigation mesh");
    set_mesh(nullptr);
    return;
  }
  if (had_file)
    log_warning("nav: baked mesh ", why, "; rebuilt in ", ms, " ms");
  else if (file.empty())
    log_info("nav: ", surface->game_object().name(), " names no baked file; built in ", ms, " ms");
  else
    log_info("nav: no baked mesh at ", file.string(), "; built in ", ms, " ms");
  set_mesh(std::move(built).value());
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
  agent.m_system = this;
  agent.m_warned = false;
  agent.m_wrote = false;
  m_agents.push_back(Ref<NavMeshAgent>(agent));
  if (m_impl->crowd) place(agent, agent.transform().position() - base_offset(agent), false);
}

void NavSystem::detach(NavMeshAgent& agent) {
  if (!agent.m_attached) return;
  remove_from_crowd(agent);
  agent.m_attached = false;
  agent.m_system = nullptr;
  agent.m_wrote = false;
  std::erase_if(m_agents, [&](const Ref<NavMeshAgent>& r) { return r.get() == &agent || r.get() == nullptr; });
}

int NavSystem::add_to_crowd(NavMeshAgent& agent, Vec3 position) {
  const dtCrowdAgentParams params = params_of(agent, false);
  int slot = m_impl->crowd->addAgent(ptr(position), &params);
  if (slot < 0) {
    rebuild_crowd(m_impl->capacity * 2);
    if (!m_impl->crowd) return -1;
    slot = m_impl->crowd->addAgent(ptr(position), &params);
    if (slot < 0) return -1;
  }
  agent.m_slot = slot;
  m_impl->slots[static_cast<std::size_t>(slot)] = Ref<NavMeshAgent>(agent);
  AgentPath& path = m_impl->path_of(slot);
  if (!path.ready) path.ready = path.corridor.init(detail::k_max_path_polys);
  const dtCrowdAgent& ag = m_impl->agent(slot);
  path.corridor.reset(ag.corridor.getFirstPoly(), ag.npos);
  path.moving = path.partial = path.instant = path.carry = false;
  path.ncorners = 0;
  path.topology_time = 0.0f;
  agent.m_applied_speed = agent.speed;
  agent.m_applied_acceleration = agent.acceleration;
  agent.m_applied_radius = agent.radius;
  agent.m_applied_height = agent.height;
  agent.m_applied_avoidance = agent.obstacle_avoidance;
  agent.m_applied_stopped = agent.is_stopped();
  agent.m_applied_steering = false;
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
  agent.m_plan_owed = false;  // planned from the destination when it is placed again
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
    // The crowd moves an agent only by re-adding it; its path goes along to whatever slot it gets.
    const Vec3 velocity = agent.m_velocity;
    const int old_slot = agent.m_slot;
    m_impl->crowd->removeAgent(old_slot);
    m_impl->slots[static_cast<std::size_t>(old_slot)] = nullptr;
    const dtCrowdAgentParams params = params_of(agent, false);  // its path starts again below
    const int slot = m_impl->crowd->addAgent(ptr(nearest), &params);
    if (slot < 0) {  // cannot happen: the slot just freed is free again
      agent.m_slot = -1;
      remove_from_crowd(agent);
      remember_pose(agent);
      return false;
    }
    if (slot != old_slot) std::swap(m_impl->paths[static_cast<std::size_t>(old_slot)], m_impl->paths[static_cast<std::size_t>(slot)]);
    agent.m_slot = slot;
    m_impl->slots[static_cast<std::size_t>(slot)] = Ref<NavMeshAgent>(agent);
    AgentPath& path = m_impl->path_of(slot);
    path.corridor.reset(ref, ptr(nearest));
    path.moving = path.partial = path.in_throng = false;
    path.ncorners = 0;
    // A nudge by code keeps the agent's momentum; warp() starts it from rest.
    path.carry = path.instant = keep_velocity;
    path.carried = velocity;
    agent.m_path_active = false;
    agent.m_final_leg = false;
  } else if (add_to_crowd(agent, nearest) < 0) {
    log_error("nav: the crowd cannot take agent ", agent.game_object().name());
    remember_pose(agent);
    return false;
  }
  agent.m_warned = false;
  if (!keep_velocity) agent.m_velocity = Vec3{0.0f};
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

bool NavSystem::request_destination(NavMeshAgent& agent, Vec3 target) {
  if (agent.m_slot < 0) {
    // Kept for when it is placed: true while it waits for a mesh, false when it is off the mesh.
    agent.m_destination = target;
    agent.m_has_destination = true;
    return !agent.m_attached || !m_impl->crowd;
  }
  Vec3 placed{0.0f};
  if (m_impl->nearest_destination(target, placed) == 0) return false;  // the old destination and path stay
  if (!agent.m_plan_owed) {
    agent.m_planned_destination = agent.m_destination;
    agent.m_had_planned_destination = agent.m_has_destination;
  }
  agent.m_destination = target;
  agent.m_has_destination = true;
  agent.m_plan_owed = true;
  return true;
}

// The plan a destination request left for later. A plan that fails (no path from here) brings the
// destination before the request back, its path untouched.
void NavSystem::settle_plan(NavMeshAgent& agent) {
  if (!agent.m_plan_owed) return;
  agent.m_plan_owed = false;
  if (agent.m_slot < 0) return;
  if (plan(agent, true)) return;
  agent.m_destination = agent.m_planned_destination;
  agent.m_has_destination = agent.m_had_planned_destination;
}

// Sets the corridor of the agent towards its destination. With `allow_shortcut`, a destination
// that moved a little (a chased target) slides the end of the current path along the surface.
bool NavSystem::plan(NavMeshAgent& agent, bool allow_shortcut) {
  agent.m_plan_owed = false;  // whatever was requested is m_destination, planned here
  Impl& im = *m_impl;
  dtNavMeshQuery& query = *im.query;
  AgentPath& path = im.path_of(agent.m_slot);
  dtPathCorridor& corridor = path.corridor;

  Vec3 target{0.0f};
  const dtPolyRef target_ref = im.nearest_destination(agent.m_destination, target);
  if (target_ref == 0) return false;

  const bool walking = agent.m_path_active && !agent.m_arrived && !agent.m_final_leg && path.moving &&
                       !agent.m_truncated && !path.partial;
  if (allow_shortcut && walking) {
    if (glm::length(target - agent.m_goal) < 1e-3f) {
      agent.m_destination = target;
      return true;
    }
    if (glm::length(target - agent.m_goal) < k_slide_distance && corridor.moveTargetPosition(ptr(target), &query, &im.filter())) {
      const Vec3 reached = vec(corridor.getTarget());
      const float dx = reached.x - target.x, dz = reached.z - target.z;
      if (dx * dx + dz * dz < 1e-4f) {
        // Copy first: setCorridor copies from the pointer it is given into the same buffer.
        const int count = corridor.getPathCount();
        std::copy_n(corridor.getPath(), count, im.path.begin());
        corridor.setCorridor(ptr(target), im.path.data(), count);
        agent.m_goal = target;
        agent.m_destination = target;
        return true;
      }
    }
  }

  const dtCrowdAgent& ag = im.agent(agent.m_slot);
  dtPolyRef start_ref = corridor.getFirstPoly();
  if (start_ref == 0) start_ref = ag.corridor.getFirstPoly();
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

  corridor.reset(start_ref, ptr(start));
  corridor.setCorridor(ptr(end), im.path.data(), count);
  path.moving = true;
  path.partial = partial;
  path.ncorners = 0;
  path.topology_time = 0.0f;

  agent.m_destination = target;
  agent.m_goal = end;
  agent.m_path_active = true;
  agent.m_arrived = false;
  agent.m_final_leg = false;
  agent.m_truncated = partial && count == detail::k_max_path_polys;
  return true;
}

void NavSystem::reset_path(NavMeshAgent& agent) {
  agent.m_plan_owed = false;
  agent.m_path_active = false;
  agent.m_arrived = false;
  agent.m_final_leg = false;
  agent.m_truncated = false;
  if (agent.m_slot < 0) return;
  m_impl->path_of(agent.m_slot).moving = false;
  m_impl->crowd->resetMoveTarget(agent.m_slot);
}

float NavSystem::remaining_distance(const NavMeshAgent& agent) const {
  if (agent.m_slot < 0 || !agent.m_path_active) return 0.0f;
  if (agent.m_arrived) return agent.m_arrived_distance;
  Impl& im = *m_impl;
  const dtCrowdAgent& ag = im.agent(agent.m_slot);
  const dtPathCorridor& corridor = im.path_of(agent.m_slot).corridor;
  const Vec3 pos = vec(ag.npos);
  if (agent.m_final_leg || corridor.getPathCount() == 0) return glm::length(agent.m_goal - pos);
  int count = 0;
  im.query->findStraightPath(ag.npos, ptr(agent.m_goal), corridor.getPath(), corridor.getPathCount(),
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
  AgentPath& path = m_impl->path_of(a.m_slot);
  const bool steering = a.m_path_active && !a.m_arrived && path.moving;
  const bool in_throng = steering && m_impl->agent(a.m_slot).nneis >= DT_CROWDAGENT_MAX_NEIGHBOURS;
  const bool changed = a.m_applied_speed != a.speed || a.m_applied_acceleration != a.acceleration ||
                       a.m_applied_radius != a.radius || a.m_applied_height != a.height ||
                       a.m_applied_avoidance != a.obstacle_avoidance || a.m_applied_stopped != a.is_stopped() ||
                       a.m_applied_steering != steering || path.in_throng != in_throng;
  if (!changed && !force) return;
  dtCrowdAgentParams params = params_of(a, steering, in_throng);
  path.in_throng = in_throng;
  if (path.instant) params.maxAcceleration = k_instant_acceleration;
  m_impl->crowd->updateAgentParameters(a.m_slot, &params);
  a.m_applied_speed = a.speed;
  a.m_applied_acceleration = a.acceleration;
  a.m_applied_radius = a.radius;
  a.m_applied_height = a.height;
  a.m_applied_avoidance = a.obstacle_avoidance;
  a.m_applied_stopped = a.is_stopped();
  a.m_applied_steering = steering;
}

namespace {
// The velocity the crowd would steer a move target at: towards the next corner with the turn
// after it anticipated, slowing down within two radii of the path's end.
Vec3 steering_velocity(const AgentPath& path, const dtCrowdAgent& ag) {
  if (path.ncorners == 0) return Vec3{0.0f};
  const Vec3 pos = vec(ag.npos);
  Vec3 dir0 = vec(&path.corners[0]) - pos;
  Vec3 dir1 = vec(&path.corners[std::min(1, path.ncorners - 1) * 3]) - pos;
  dir0.y = dir1.y = 0.0f;
  const float len0 = glm::length(dir0), len1 = glm::length(dir1);
  if (len1 > 0.001f) dir1 /= len1;
  const Vec3 dir = normalized_or_zero(Vec3{dir0.x - dir1.x * len0 * 0.5f, 0.0f, dir0.z - dir1.z * len0 * 0.5f});
  const float slow_radius = ag.params.radius * 2.0f;
  float to_goal = slow_radius;
  if (path.end_in_corners()) {
    const Vec3 last = vec(&path.corners[(path.ncorners - 1) * 3]);
    to_goal = std::min(std::hypot(last.x - pos.x, last.z - pos.z), slow_radius);
  }
  return dir * (ag.params.maxSpeed * to_goal / slow_radius);
}
}  // namespace

void NavSystem::before_update(NavMeshAgent& a, float dt) {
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
  settle_plan(a);
  Impl& im = *m_impl;
  AgentPath& path = im.path_of(a.m_slot);
  const dtCrowdAgent& ag = im.agent(a.m_slot);
  const Vec3 pos = vec(ag.npos);
  if (a.m_path_active && a.m_arrived) {
    if (glm::length(a.m_goal - pos) > arrival_distance(a) + k_rearm_distance) plan(a, false);
  }
  apply_params(a, path.instant);
  path.ncorners = 0;

  Vec3 velocity{0.0f};
  bool steer = false;
  if (a.m_path_active && !a.m_arrived && path.moving) {
    steer = true;
    dtPathCorridor& corridor = path.corridor;
    path.ncorners = corridor.findCorners(path.corners, path.corner_flags, path.corner_polys, DT_CROWDAGENT_MAX_CORNERS,
                                         im.query.get(), &im.filter());
    // A corner after the next one in sight shortens the corridor for the frames to come.
    if (path.ncorners > 0)
      corridor.optimizePathVisibility(&path.corners[std::min(1, path.ncorners - 1) * 3], ag.params.pathOptimizationRange,
                                      im.query.get(), &im.filter());
    path.topology_time += dt;
    // Without braking the last straight line is run at full speed.
    const bool last_line = path.ncorners == 1 && path.end_in_corners() && !a.m_truncated;
    if (!a.auto_braking && (a.m_final_leg || last_line)) {
      a.m_final_leg = true;
      Vec3 to_goal = a.m_goal - pos;
      to_goal.y = 0.0f;
      velocity = a.is_stopped() ? Vec3{0.0f} : normalized_or_zero(to_goal) * a.speed;
    } else {
      velocity = steering_velocity(path, ag);
    }
  }
  if (path.carry) {
    // Momentum kept through a warp: one ordinary step of acceleration from the velocity it had.
    const Vec3 change = velocity - path.carried;
    const float most = std::max(a.acceleration, 0.0f) * dt;
    const float len = glm::length(change);
    velocity = path.carried + (len > most && len > 0.0f ? change * (most / len) : change);
    steer = true;
    path.carry = false;
  }
  if (steer) im.crowd->requestMoveVelocity(a.m_slot, ptr(velocity));
}

// Picks the agent that waited longest past the crowd's interval and shortens its corridor through
// the polygon graph; one agent a frame, as the crowd does.
void NavSystem::optimize_topology() {
  Impl& im = *m_impl;
  AgentPath* best = nullptr;
  for (const Ref<NavMeshAgent>& ref : m_agents) {
    const NavMeshAgent* a = ref.get();
    if (a == nullptr || a->m_slot < 0 || !a->m_path_active || a->m_arrived) continue;
    AgentPath& path = im.path_of(a->m_slot);
    if (path.moving && path.topology_time >= k_topology_interval && (best == nullptr || path.topology_time > best->topology_time))
      best = &path;
  }
  if (best == nullptr) return;
  best->corridor.optimizePathTopology(im.query.get(), &im.filter());
  best->topology_time = 0.0f;
}

void NavSystem::arrive(NavMeshAgent& a, float distance) {
  a.m_arrived = true;
  a.m_final_leg = false;
  a.m_arrived_distance = distance;
  m_impl->crowd->resetMoveTarget(a.m_slot);
  AgentPath& path = m_impl->path_of(a.m_slot);
  path.moving = false;
  path.ncorners = 0;
  // Stops dead: the next update brings the crowd's velocity to zero at once.
  path.instant = true;
  path.carry = false;
}

void NavSystem::after_update(NavMeshAgent& a, float dt) {
  Impl& im = *m_impl;
  const dtCrowdAgent& ag = im.agent(a.m_slot);
  AgentPath& path = im.path_of(a.m_slot);
  const Vec3 pos = vec(ag.npos);
  if (path.instant) {
    path.instant = false;
    apply_params(a, true);  // back to the agent's own acceleration
  }
  if (path.moving) path.corridor.movePosition(ag.npos, im.query.get(), &im.filter());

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
      for (int i = 0; i < path.ncorners; ++i) {
        const Vec3 c = vec(&path.corners[i * 3]);
        d += glm::length(c - at);
        at = c;
      }
      const bool end_in_sight = path.ncorners == 0 || path.end_in_corners();
      if (path.ncorners == 0) d = glm::length(a.m_goal - pos);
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

// The crowd's own collision pass sees at most 32 agents round each one (the first its grid returns,
// not the nearest) and averages its pushes, so a crowd pressing on one spot packs until agents stand
// inside each other. This pass takes every overlapping pair from a grid of its own and moves both
// apart by half the overlap, along the mesh surface.
void NavSystem::keep_apart() {
  Impl& im = *m_impl;
  dtCrowd& crowd = *im.crowd;
  Impl::Spacing& sp = im.spacing;
  // Only agents on their way (those that steer round others) are parted; one that stands is left
  // where it is, to the crowd's own gentler pass, as code may be holding it there.
  sp.agents.clear();
  float cell = 0.0f;
  for (const Ref<NavMeshAgent>& ref : m_agents) {
    const NavMeshAgent* a = ref.get();
    if (a == nullptr || a->m_slot < 0) continue;
    dtCrowdAgent* ag = crowd.getEditableAgent(a->m_slot);
    if (ag == nullptr || !ag->active || (ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) == 0) continue;
    sp.agents.push_back(ag);
    cell = std::max(cell, 2.0f * ag->params.radius);
  }
  const std::size_t n = sp.agents.size();
  if (n < 2) return;
  sp.reserve(n);  // sized with the crowd already
  for (std::size_t i = 0; i < n; ++i) sp.pos[i] = vec(sp.agents[i]->npos);
  const float inv = 1.0f / cell;
  const std::size_t mask = sp.head.size() - 1;
  const auto cell_of = [inv](Vec3 p) {
    return glm::ivec2(static_cast<int>(std::floor(p.x * inv)), static_cast<int>(std::floor(p.z * inv)));
  };
  const auto key = [mask](glm::ivec2 c) {
    return static_cast<std::size_t>(static_cast<unsigned>(c.x) * 73856093u ^ static_cast<unsigned>(c.y) * 19349663u) & mask;
  };
  bool moved = false;
  for (int pass = 0; pass < k_spacing_passes; ++pass) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = key(cell_of(sp.pos[i]));
      sp.next[i] = sp.head[k];
      sp.head[k] = static_cast<int>(i);
      sp.push[i] = Vec3(0.0f);
    }
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      const dtCrowdAgent& ag = *sp.agents[i];
      const Vec3 p = sp.pos[i];
      const glm::ivec2 c = cell_of(p);
      for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz)
          for (int j = sp.head[key(c + glm::ivec2(dx, dz))]; j >= 0; j = sp.next[static_cast<std::size_t>(j)]) {
            const std::size_t o = static_cast<std::size_t>(j);
            if (o <= i) continue;
            const Vec3 q = sp.pos[o];
            // Cells sharing a bucket: each pair is met from its own cell only, so it is parted once.
            if (cell_of(q) != c + glm::ivec2(dx, dz)) continue;
            const dtCrowdAgent& other = *sp.agents[o];
            if (std::fabs(p.y - q.y) >= 0.5f * (ag.params.height + other.params.height)) continue;
            const float ox = p.x - q.x, oz = p.z - q.z;
            const float reach = ag.params.radius + other.params.radius;
            const float d2 = ox * ox + oz * oz;
            if (d2 >= reach * reach) continue;
            const float d = std::sqrt(d2);
            // Exactly on top of each other: parted along one fixed axis, by their order.
            const Vec3 dir = d > 1e-4f ? Vec3(ox / d, 0.0f, oz / d) : Vec3(1.0f, 0.0f, 0.0f);
            const Vec3 half = dir * (0.5f * (reach - d));
            sp.push[i] += half;
            sp.push[o] -= half;
            any = true;
          }
    }
    // Empty the grid's used cells for the next pass (a cell a far agent shares by hash is emptied twice).
    for (std::size_t i = 0; i < n; ++i) sp.head[key(cell_of(sp.pos[i]))] = -1;
    if (!any) break;
    moved = true;
    for (std::size_t i = 0; i < n; ++i) sp.pos[i] += sp.push[i];
  }
  if (!moved) return;
  for (std::size_t i = 0; i < n; ++i) {
    dtCrowdAgent& ag = *sp.agents[i];
    const Vec3 at = vec(ag.npos);
    Vec3 to = sp.pos[i];
    if (to == at) continue;
    // Agents made on one spot part over a few frames, stepping aside rather than jumping.
    const float most = k_spacing_step * ag.params.radius;
    if (const float d = glm::length(to - at); d > most) to = at + (to - at) * (most / d);
    ag.corridor.movePosition(ptr(to), im.query.get(), &im.filter());
    dtVcopy(ag.npos, ag.corridor.getPos());
  }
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
    if (NavMeshAgent* a = m_agents[i].get()) before_update(*a, dt);
  optimize_topology();
  if (dt > 0.0f) {
    m_impl->crowd->update(dt, nullptr);
    keep_apart();
  }
  for (std::size_t i = 0; i < m_agents.size(); ++i)
    if (NavMeshAgent* a = m_agents[i].get(); a != nullptr && a->m_slot >= 0) after_update(*a, dt);
}

// ---------------------------------------------------------------- baking

Status bake_navmesh(World& world, const std::filesystem::path& scene_directory) {
  const NavMeshSurface* surface = world.find_object_of_type<NavMeshSurface>(true);
  if (surface == nullptr) return {};
  const std::filesystem::path file = baked_path(*surface, scene_directory);
  if (file.empty()) return Status::failure("nav: " + surface->game_object().name() + " names no baked_file");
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
    return current->save(file);
  NavMeshResult built = NavMesh::build(geometry, surface->settings());
  if (!built) return Status::failure(file.string() + ": " + built.text());
  return (*built)->save(file);
}

}  // namespace hv
