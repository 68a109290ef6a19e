#pragma once
// Drives an ant model's animation controller from held keys of the virtual input: each key switches
// the model to one of its animations (bool parameters "idle", "walk", "run", "eat", "turnleft",
// "turnright", "attack", "hit", "die", "launch") or, with the digit keys 1 and 2, swaps the material
// of the mesh renderer on `mesh`, or tints the skinned model there with the material's colour.
// Most one-shot animations fall back to idle half a second later.
// It moves nothing itself.

#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/render/material.hpp"

class Ant final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> mesh;                 ///< Whose MeshRenderer's material is swapped, or SkinnedMeshRenderer tinted.
  std::vector<hv::Ref<hv::Material>> materials;  ///< Offered by the digit keys 1 and 2; two are needed.

  void start() override;
  void update() override;

  /// Waits 0.5 s, then back to idle: "idle" on; turns, walk, attack, hit and launch off.
  hv::Routine idle();

  static void describe(hv::Describer<Ant>& d);

private:
  void reset();
  void use_material(std::size_t index);

  hv::Ref<hv::Animator> ant;
  bool m_warned_input = false;
  bool m_warned_materials = false;
};
