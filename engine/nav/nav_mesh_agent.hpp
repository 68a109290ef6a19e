#pragma once
// A navigation agent moves its object over the navigation mesh towards a destination, steering
// round other agents (DetourCrowd). While it is enabled it owns the object's position: it writes
// the transform in step 7 of each frame and its rigid body is treated as kinematic.
//
// - Enabling places it at the nearest point of the mesh within 2 units (the object snaps there);
//   with none, it logs one warning and stays where it is, off the mesh, until its position is
//   written again. Disabling takes it off the mesh; its destination is kept.
// - Writing the object's position (by code, between frames) warps the agent to the nearest point
//   of the mesh there, with the same 2-unit rule; it keeps its velocity and destination and finds a
//   new path. warp() does the same from rest.
// - A destination set while disabled (or before the scene's mesh is ready) is kept and walked to
//   once the agent is on the mesh.
// - set_destination places the target on the mesh at once (that is what it answers by) and plans the
//   path once, at the navigation system's next update: the last destination set in a frame wins, so
//   code that sets several (a chase that retargets) costs one plan. Every read that depends on the
//   path (destination, remaining_distance, has_path) plans first when a plan is owed, so code never sees the old
//   path after setting a new destination; path_pending stays false.
// - The agent stops (velocity 0) as soon as the remaining distance is within stopping_distance
//   (or 0.05 units when that is smaller); it sets off again if pushed more than half a unit
//   further away, or when given a new destination.
// - Only an agent on its way steers round the others (obstacle_avoidance). A stopped one, one
//   without a path and one that has arrived stand still; agents walking into them push them aside.
//   Steering samples velocities at medium quality, and at low quality in a throng: an agent that met
//   as many neighbours in reach as the crowd tracks (six) in its last update.
// - Agents on their way never stand inside each other: after the crowd moves them, every pair of
//   them closer than their two radii is parted by the overlap, at most a quarter radius per agent
//   and frame, along the mesh. So a crowd pressing on one spot packs shoulder to shoulder, and
//   walkers made on one spot step apart over a few frames. Standing agents are not parted this way,
//   as code may be holding them where they are.

#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

class NavSystem;

class NavMeshAgent final : public Component {
public:
  NavMeshAgent() = default;
  ~NavMeshAgent() override;

  /// Top speed, units per second. [Limits: >= 0]
  float speed = 3.5f;
  /// Most change of velocity per second, units per second squared. [Limits: >= 0]
  float acceleration = 8.0f;
  /// Fastest turn towards the direction of motion, degrees per second. [Limits: >= 0]
  float angular_speed = 120.0f;
  /// How far from the destination the agent stops, units. [Limits: >= 0]
  float stopping_distance = 0.0f;
  /// Radius other agents keep clear of, units. [Limits: > 0]
  float radius = 0.5f;
  /// Height, units. [Limits: > 0]
  float height = 2.0f;
  /// Height of the object's origin above the mesh surface, units.
  float base_offset = 0.0f;
  /// Slows down on the way into the destination; off, the agent runs at speed until it stops.
  bool auto_braking = true;
  /// Steers round other agents; off, it only keeps from overlapping them.
  bool obstacle_avoidance = true;
  /// Turns the object's forward towards the direction of motion at angular_speed.
  bool update_rotation = true;

  /// Sets where to walk. True when a path was found, or when the agent is disabled or waits for the
  /// scene's mesh (the destination is kept for when it is placed). False when it is off the mesh (the
  /// destination is still kept), or when no point of the mesh lies within (2, 4, 2) units of
  /// `target` or no path leads there (the previous destination and path are then kept).
  bool set_destination(Vec3 target);
  /// The destination as placed on the mesh (as given while it is kept for later); the object's
  /// position when none was ever set.
  Vec3 destination() const;
  /// Whether the agent holds still on its path (it brakes at `acceleration`); the path is kept.
  bool is_stopped() const { return m_stopped; }
  void set_stopped(bool stopped) { m_stopped = stopped; }
  /// Drops the path; the agent brakes to a stop. The destination reads as the object's position.
  void reset_path();
  /// Units left along the path, following its corners: 0 without a path, the distance at which it
  /// stopped once arrived. Paths longer than 256 polygons count their rest as a straight line.
  float remaining_distance() const;
  /// Velocity at which the agent moved this frame, units per second; zero when not on the mesh.
  Vec3 velocity() const { return m_velocity; }
  /// Whether the agent is on the mesh and has a path (walking or arrived).
  bool has_path() const;
  /// Always false: a read that needs the path plans it on the spot.
  bool path_pending() const { return false; }
  /// Moves the object to `position` and the agent to the nearest point of the mesh within 2 units;
  /// false (and one warning) when there is none; the object then stays at `position`, off the mesh.
  /// A disabled agent only moves its object (and returns false).
  bool warp(Vec3 position);
  /// Whether the agent is placed on the mesh (enabled and found a point of it).
  bool is_on_navmesh() const { return m_slot >= 0; }

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<NavMeshAgent>& d) {
    d.field("speed", &NavMeshAgent::speed).at_least(0);
    d.field("acceleration", &NavMeshAgent::acceleration).at_least(0);
    d.field("angular_speed", &NavMeshAgent::angular_speed).at_least(0);
    d.field("stopping_distance", &NavMeshAgent::stopping_distance).at_least(0);
    d.field("radius", &NavMeshAgent::radius).positive();
    d.field("height", &NavMeshAgent::height).positive();
    d.field("base_offset", &NavMeshAgent::base_offset);
    d.field("auto_braking", &NavMeshAgent::auto_braking);
    d.field("obstacle_avoidance", &NavMeshAgent::obstacle_avoidance);
    d.field("update_rotation", &NavMeshAgent::update_rotation);
    d.property("is_stopped", &NavMeshAgent::is_stopped, &NavMeshAgent::set_stopped);
    d.method("set_destination", &NavMeshAgent::set_destination);
    d.method("warp", &NavMeshAgent::warp);
    d.method("reset_path", &NavMeshAgent::reset_path);
  }

private:
  friend class NavSystem;

  void leave();
  void set_rigidbody_driven(bool driven);
  void settle_plan() const;
  NavSystem* attached_system() const;

  // What the navigation system keeps on the agent; -1 slot means not in its crowd.
  int m_slot = -1;
  bool m_attached = false;
  // The system it is attached to, set and cleared with m_attached (the system clears it when it goes
  // first), so the per-frame calls need no search of the world's systems.
  NavSystem* m_system = nullptr;
  bool m_stopped = false;
  bool m_warned = false;  // the off-mesh warning went out since the agent was last placed
  bool m_has_destination = false;
  Vec3 m_destination{0.0f};
  // A destination set since the last plan; the one before it comes back if that plan fails.
  bool m_plan_owed = false;
  bool m_had_planned_destination = false;
  Vec3 m_planned_destination{0.0f};
  bool m_path_active = false;
  bool m_arrived = false;
  bool m_truncated = false;  // the path stops short because it was longer than a corridor holds
  bool m_final_leg = false;  // auto_braking off: running the last straight line at full speed
  float m_arrived_distance = 0.0f;
  Vec3 m_goal{0.0f};  // end of the current path
  Vec3 m_velocity{0.0f};
  // Last pose written to the transform, to tell code's writes from the agent's own.
  std::uint64_t m_written_serial = 0;
  Vec3 m_written_position{0.0f};
  bool m_wrote = false;
  // The crowd parameters last applied, to notice changes of the fields.
  float m_applied_speed = -1.0f, m_applied_acceleration = -1.0f, m_applied_radius = -1.0f, m_applied_height = -1.0f;
  bool m_applied_avoidance = false, m_applied_stopped = false, m_applied_steering = false;
};

}  // namespace hv
