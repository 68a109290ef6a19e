#pragma once
// Small behaviours the menu scenes place beside the menu controllers:
// - Turntable turns its object slowly about the world's vertical axis (the shop's rabbit stage);
// - LockBadge shows a lock over a button exactly while the button is not interactable, so a
//   locked entry reads as locked whoever gates it;
// - ClearPayText writes what the level clear just paid: a clear stores the next level before its
//   screen shows, so with "level" at 1 it was level 0's clear (200 coins), else 100.
// All three poll once a frame and allocate nothing.

#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"

class Turntable final : public hv::Behaviour {
public:
  /// Turning speed, degrees per second of scaled time; negative turns the other way.
  float degrees_per_second = 25.0f;

  void update() override;

  static void describe(hv::Describer<Turntable>& d) { d.field("degrees_per_second", &Turntable::degrees_per_second); }
};

class LockBadge final : public hv::Behaviour {
public:
  /// The button watched; the object's own Button when unset.
  hv::Ref<hv::Button> button;
  /// The lock drawn over it (a child, usually).
  hv::Ref<hv::GameObject> lock;

  void update() override;

  static void describe(hv::Describer<LockBadge>& d) {
    d.field("button", &LockBadge::button);
    d.field("lock", &LockBadge::lock);
  }
};

class ClearPayText final : public hv::Behaviour {
public:
  /// The label that shows "+N coins".
  hv::Ref<hv::Text> label;

  void update() override;

  static void describe(hv::Describer<ClearPayText>& d) { d.field("label", &ClearPayText::label); }
};
