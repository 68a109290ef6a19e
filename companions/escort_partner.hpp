#pragma once
// A follower that hunts melee enemies. This holds its health and its follow flag;
// the scan, chase and attack come with the followers' conduct.

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/image.hpp"

class EscortPartner final : public hv::Behaviour {
public:
  /// Follow the player when true, stay when false.
  bool IsWith_Player = false;
  /// The follower's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> Phealthbar;
  /// Health points; not clamped, may go negative.
  float Health = 0.0f;
  /// Health points of a full bar [Limits: > 0].
  float Maxhealth = 0.0f;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void Power(float damage);

  static void describe(hv::Describer<EscortPartner>& d);
};
