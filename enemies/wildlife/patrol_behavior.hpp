#pragma once
// A small harmless animal walking a fixed loop of patrol points, stopping within 0.5 units of each
// for a random while (see patrol_loop.hpp). Needs a clip player and a rigid body on its object.

#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"

namespace wildlife_detail {
template <class P>
struct PatrolLoop;
}  // namespace wildlife_detail

class PatrolBehavior final : public hv::Behaviour {
public:
  enum class PatrolBehaviorState { MovingToNextPatrolPoint = 0, WaitingForNextMove = 1 };

  /// Stops end this close to a point, world units.
  static constexpr float k_arrival_radius = 0.5f;

  std::vector<hv::Ref<hv::GameObject>> patrolPoints;  ///< Visited in order, then from the first again.
  float patrolWalkSpeed = 2.0f;                       ///< Units per second.
  std::vector<std::string> patrolWalkAnimationList;   ///< Clip names; one is drawn for each walk.
  std::vector<std::string> patrolIdleAnimationList;   ///< Clip names; one is drawn for each stop.
  float delayAtPatrolPointMin = 2.0f;                 ///< Shortest stop, seconds.
  float delayAtPatrolPointMax = 5.0f;                 ///< Longest stop, seconds.

  void start() override;
  void update() override;

  PatrolBehaviorState state() const { return patrolBehaviorState; }
  /// Index of the point walked to (or stopped at).
  int point_index() const { return patrolPointIndex; }
  /// Seconds left of the current stop (-1 before the first).
  float time_to_wait() const { return timeToWaitBeforeNextMove; }

  static void describe(hv::Describer<PatrolBehavior>& d);

private:
  friend struct wildlife_detail::PatrolLoop<PatrolBehavior>;

  PatrolBehaviorState patrolBehaviorState = PatrolBehaviorState::MovingToNextPatrolPoint;
  int patrolPointIndex = 0;
  float timeToWaitBeforeNextMove = 0.0f;
  unsigned m_warned = 0;  // scene mistakes already reported
};
