#pragma once
// The kitten attacker. This holds its health; the scan, chase and scratch come with the enemies'
// conduct.

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/image.hpp"

class kitten final : public hv::Behaviour {
public:
  /// The kitten's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> health_bar;
  /// Health points; not clamped, may go negative.
  float health = 100.0f;
  /// Health points of a full bar [Limits: > 0].
  float max_health = 100.0f;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void Power(float damage);

  static void describe(hv::Describer<kitten>& d);
};
