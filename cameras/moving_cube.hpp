#pragma once
// Moves its object in its own horizontal plane from the raw movement axes; diagonal input is no faster.

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class MovingCube final : public hv::Behaviour {
public:
  float speed = 0.0f;  ///< Units per second.

  void update() override;

  static void describe(hv::Describer<MovingCube>& d);

private:
  bool m_warned = false;
};
