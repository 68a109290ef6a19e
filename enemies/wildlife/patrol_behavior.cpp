/*
 * Runs the same PatrolLoop template as Patrol, with this class's own k_arrival_radius, and
 * registers no fields beyond the shared ones.
 */
#include "enemies/wildlife/patrol_behavior.hpp"

#include "enemies/wildlife/patrol_loop.hpp"

void PatrolBehavior::start() { wildlife_detail::PatrolLoop<PatrolBehavior>::start(*this); }

void PatrolBehavior::update() { wildlife_detail::PatrolLoop<PatrolBehavior>::update(*this, k_arrival_radius); }

void PatrolBehavior::describe(hv::Describer<PatrolBehavior>& d) {
  wildlife_detail::PatrolLoop<PatrolBehavior>::describe(d);

}
