#pragma once
// Feeds the movement axes into the kitten's animation controller ("Speed", "Direction") and sets
// its "Jump" trigger once per press of Space.

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class kittenMovement final : public hv::Behaviour {
public:
  hv::Ref<hv::Animator> animation;  ///< Replaced at start by the controller on the same object.
  float vertical = 0.0f;            ///< Last smoothed "Vertical" reading.
  float horizontal = 0.0f;          ///< Last smoothed "Horizontal" reading.

  void start() override;
  void update() override;

  static void describe(hv::Describer<kittenMovement>& d);

private:
  bool m_warned = false;
};
