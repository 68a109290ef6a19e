#pragma once
// The melee enemy: the ant, the spider, the turtle and the queen's enemy. This holds its health,
// the level set-up's `attack` flag and the turn-to-attack step the level script calls; the scan,
// chase and bite come with the enemies' conduct.

#include "engine/anim/animator.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/image.hpp"

class Enemy final : public hv::Behaviour {
public:
  /// The player's rabbit; one of the targets the enemy turns to.
  hv::Ref<hv::GameObject> player;
  /// The clan member this enemy also goes after.
  hv::Ref<hv::GameObject> clan_member;
  /// The enemy's health bar; its fill (0..1) is the health everyone else tests.
  hv::Ref<hv::Image> health_bar;
  /// Health points; not clamped, may go negative.
  float health = 100.0f;
  /// Health points of a full bar [Limits: > 0].
  float max_health = 100.0f;
  /// Drives the enemy's model through the bools "walk" and "attack".
  hv::Ref<hv::Animator> enemy;
  /// Set by the level set-up for the enemies it sends out; the enemy's conduct does not read it.
  bool attack = false;

  /// Turning rate towards a target: the slerp factor is k_turn_rate x frame time (s).
  static constexpr float k_turn_rate = 3.0f;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void Power(float damage);
  /// Turns towards the animated model, the player and the clan member in turn (each by
  /// k_turn_rate x frame time of the way), then sets "attack" true and "walk" false.
  void attack_enemy();

  static void describe(hv::Describer<Enemy>& d);
};
