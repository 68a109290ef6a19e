#pragma once
// Death of an actor: the live body is switched off and a ragdoll copy of its dead body takes its
// place in exactly the live pose, bone for bone, then falls under its own physics and is removed
// ten seconds later. The live body is deactivated, never destroyed, so whoever still holds it
// keeps a valid, inactive object. Callers decide when an actor dies; this only swaps the body.
// A ragdoll drawn as a skinned model (its bones following its bodies) gets its skeleton built and
// bound to its bodies as authored before the copy; its bones then take the live model's pose bone
// by bone, and each bound body is carried with its bone, so the dead body falls from the pose the
// creature was in (mid-bite, mid-stride). Other objects of the copy take their live namesakes' poses.

#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"

class DamageManager final : public hv::Behaviour {
public:
  /// Ragdoll templates whose bones carry the live model's child names; every caller uses entry 0.
  std::vector<hv::Ref<hv::GameObject>> deadbody;

  /// Seconds a ragdoll copy stays in the scene.
  static constexpr float k_ragdoll_lifetime = 10.0f;

  /// Swaps the live body for a copy of deadbody[suffix]; an index outside the list does nothing at all.
  void Dead(int suffix);
  /// Copies the world pose of `src` onto `dst`, then recurses into dst's children that have a namesake
  /// among src's direct children; the others keep their template pose, subtree included.
  static void CopyTransformsRecurse(const hv::Transform& src, hv::GameObject& dst);

  static void describe(hv::Describer<DamageManager>& d) {
    d.field("deadbody", &DamageManager::deadbody);
    d.method("Dead", &DamageManager::Dead);
  }
};
