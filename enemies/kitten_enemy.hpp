#pragma once
// The snake. This holds its health, its hunting flag and its target; the scans, the hunt and the
// strike come with the enemies' conduct.

#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/image.hpp"

class kitten_enemy final : public hv::Behaviour {
public:
  /// Hunting: the snake goes after `Enemy` (its scanners and the level set-up set it).
  bool Enemy_insight = false;
  /// The snake's current target; may be preset in the scene.
  hv::Ref<hv::GameObject> Enemy;
  /// The snake's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> healthbar;
  /// Health points, authored [Limits: > 0 in the scene: it becomes the maximum]; may go negative.
  float health = 0.0f;
  /// Health points of a full bar: `health` as it is at start.
  float maxhealth = 0.0f;

  void start() override;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void power(float damage);

  static void describe(hv::Describer<kitten_enemy>& d);
};
