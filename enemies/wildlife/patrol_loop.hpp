#pragma once
// The walk-and-stop loop PatrolBehavior and Patrol share: walk straight at the next patrol point
// along the own forward axis, stop within an arrival radius for a random while with a random idle
// clip, then walk on to the following point with a random walk clip. Gravity is kept off so the
// animal can walk to points at any height. Both classes befriend PatrolLoop<their class>.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace wildlife_detail {

template <class P>
struct PatrolLoop {
  using State = typename P::PatrolBehaviorState;
  static constexpr float k_fade = 0.2f;  // seconds of each clip's cross-fade

  // Start-up: walking to the first point with a random walk clip.
  static void start(P& p) {
    p.patrolBehaviorState = State::MovingToNextPatrolPoint;
    p.patrolPointIndex = 0;
    p.timeToWaitBeforeNextMove = -1.0f;
    // Off before the first physics step too, so the body never picks up a fall it would keep.
    if (auto* body = p.game_object().template get_component<hv::Rigidbody>()) body->use_gravity = false;
    play_random(p, p.patrolWalkAnimationList, k_no_walk_clips);
  }

  static void update(P& p, float arrival_radius) {
    if (auto* body = p.game_object().template get_component<hv::Rigidbody>())
      body->use_gravity = false;
    else
      warn_once(p, k_no_body);
    if (p.patrolBehaviorState == State::WaitingForNextMove)
      update_waiting(p);
    else if (p.patrolBehaviorState == State::MovingToNextPatrolPoint)
      update_moving(p, arrival_radius);
  }

  // The fields both classes describe, in their declaration order. Odd values are scene mistakes
  // the loop copes with, so the scene loads and each is logged: a stop is drawn between the two
  // limits whichever is larger, a stop shorter than 0 ends in the next frame, and a negative speed
  // walks the animal backwards along its heading, away from its point.
  static void describe(hv::Describer<P>& d) {
    d.field("patrolPoints", &P::patrolPoints);
    d.field("patrolWalkSpeed", &P::patrolWalkSpeed);
    d.field("patrolWalkAnimationList", &P::patrolWalkAnimationList);
    d.field("patrolIdleAnimationList", &P::patrolIdleAnimationList);
    d.field("delayAtPatrolPointMin", &P::delayAtPatrolPointMin);
    d.field("delayAtPatrolPointMax", &P::delayAtPatrolPointMax);
    d.warn([](const P& p, std::vector<std::string>& warnings) {
      if (p.patrolWalkSpeed < 0.0f)
        warnings.push_back("patrolWalkSpeed is negative (" + number(p.patrolWalkSpeed) +
                           "): the animal walks backwards, away from its points");
      if (p.delayAtPatrolPointMin < 0.0f)
        warnings.push_back("delayAtPatrolPointMin is negative (" + number(p.delayAtPatrolPointMin) + ")");
      if (p.delayAtPatrolPointMax < 0.0f)
        warnings.push_back("delayAtPatrolPointMax is negative (" + number(p.delayAtPatrolPointMax) + ")");
      if (p.delayAtPatrolPointMin > p.delayAtPatrolPointMax)
        warnings.push_back("delayAtPatrolPointMin (" + number(p.delayAtPatrolPointMin) + ") is above delayAtPatrolPointMax (" +
                           number(p.delayAtPatrolPointMax) + "): each stop is drawn between the two");
    });
  }

private:
  static std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
  }

  // One bit per kind of scene mistake, each reported once per animal.
  enum : unsigned { k_no_walk_clips = 1u, k_no_idle_clips = 2u, k_no_player = 4u, k_no_point = 8u, k_no_body = 16u };

  static void warn_once(P& p, unsigned what) {
    if ((p.m_warned & what) != 0u) return;
    p.m_warned |= what;
    std::string_view text;
    switch (what) {
      case k_no_walk_clips: text = "patrol: patrolWalkAnimationList is empty; walks play no clip"; break;
      case k_no_idle_clips: text = "patrol: patrolIdleAnimationList is empty; stops play no clip"; break;
      case k_no_player: text = "patrol: no Animation clip player on the animal; it moves without clips"; break;
      case k_no_point: text = "patrol: no patrol point to walk to; the animal stands still"; break;
      default: text = "patrol: no Rigidbody on the animal"; break;
    }
    hv::log(hv::LogLevel::warning, text, p.game_object().name());
  }

  static void play_random(P& p, const std::vector<std::string>& clips, unsigned empty_list) {
    if (clips.empty()) {
      warn_once(p, empty_list);
      return;
    }
    const int index = p.world().random().range(0, static_cast<int>(clips.size()));
    hv::Animation* player = p.game_object().template get_component<hv::Animation>();
    if (player == nullptr) {
      warn_once(p, k_no_player);
      return;
    }
    player->cross_fade(clips[static_cast<std::size_t>(index)], k_fade, hv::PlayMode::stop_all);
  }

  // The point walked to, or null when the list is empty or the point is gone.
  static const hv::GameObject* current_destination(const P& p) {
    if (p.patrolPointIndex < 0 || p.patrolPointIndex >= static_cast<int>(p.patrolPoints.size())) return nullptr;
    return p.patrolPoints[static_cast<std::size_t>(p.patrolPointIndex)].get();
  }

  static void choose_next_destination(P& p) {
    ++p.patrolPointIndex;
    if (p.patrolPointIndex >= static_cast<int>(p.patrolPoints.size())) p.patrolPointIndex = 0;
  }

  static void update_moving(P& p, float arrival_radius) {
    const hv::GameObject* point = current_destination(p);
    if (point == nullptr) {
      warn_once(p, k_no_point);
      return;
    }
    hv::Transform& t = p.transform();
    const float dt = p.world().time().delta_time();
    const hv::Vec3 destination = point->transform().position();
    const hv::Vec3 to_point = destination - t.position();
    // Standing on the point there is no direction: keep the heading rather than snap to world forward.
    if (glm::length(to_point) > hv::k_min_length) t.set_rotation(hv::look_rotation(to_point, hv::k_up));
    t.set_position(t.position() + t.forward() * (p.patrolWalkSpeed * dt));
    if (glm::distance(t.position(), destination) < arrival_radius) {
      p.timeToWaitBeforeNextMove = p.world().random().range(p.delayAtPatrolPointMin, p.delayAtPatrolPointMax);
      p.patrolBehaviorState = State::WaitingForNextMove;
      play_random(p, p.patrolIdleAnimationList, k_no_idle_clips);
    }
  }

  static void update_waiting(P& p) {
    p.timeToWaitBeforeNextMove -= p.world().time().delta_time();
    if (p.timeToWaitBeforeNextMove < 0.0f) {
      choose_next_destination(p);
      p.patrolBehaviorState = State::MovingToNextPatrolPoint;
      play_random(p, p.patrolWalkAnimationList, k_no_walk_clips);
    }
  }
};

}  // namespace wildlife_detail
