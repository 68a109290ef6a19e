#pragma once
// The scorpion. This holds its health; the scans, the hunt and the sting come with the enemies'
// conduct.

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/image.hpp"

class Scorpion final : public hv::Behaviour {
public:
  /// The scorpion's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> healthbar;
  /// Health points, authored [Limits: > 0 in the scene: it becomes the maximum]; may go negative.
  float health = 0.0f;

  void start() override;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void power(float damage);

  static void describe(hv::Describer<Scorpion>& d);

private:
  float maxhealth = 0.0f;  // `health` as it is at start
};
