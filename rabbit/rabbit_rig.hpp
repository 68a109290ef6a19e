#pragma once
// Poses the player's rabbit model from what its controllers do: the parts (body, head, four legs)
// are child objects whose meshes the rig turns and moves about their joints every frame, after the
// animation has evaluated. The colliders are the rabbit's own and are never drawn or moved.
//
// Poses, by priority: "jump" (not grounded), "bite" (animation bool "Attack"), "eat" ("eat"),
// "crouch", "run" (Run while steered), "walk" (Walk), else "idle". Each pose has its own motion:
// a hop cycle whose speed and stride follow the gait, legs tucked or stretched in the air, the body
// lowered when crouched, a chewing nod, a snapping lunge, a slow breath and look-around at rest.
// The rig eases between poses (about a tenth of a second), so changes read without popping.
//
// Skin: every part wears the first material of the rabbit's own renderer, copied whenever it changes, so the
// skin chosen in the menu (dressed on that renderer) covers the whole model. The carry slot, when
// given, moves with the head, so carried food stays in the mouth.
//
// Skinned: when `skinned` names a SkinnedMeshRenderer whose model has loaded, that model is what
// shows: the parts are still posed (nothing reads them differently) but not drawn; the model's
// Animation cross-fades to the clip named as the pose (walk and run at the gait's speed), the skin's
// colour tints it, and the carry slot follows its "head" bone instead of the head part.

#include <array>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/render/mesh_renderer.hpp"

class ThirdPersonCharacter;
class player_scr;

class RabbitRig final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> body;
  hv::Ref<hv::GameObject> head;
  hv::Ref<hv::GameObject> fore_left, fore_right, hind_left, hind_right;
  hv::Ref<hv::GameObject> carry_slot;  ///< Moves with the head (optional).
  hv::Ref<hv::SkinnedMeshRenderer> skinned;  ///< The model drawn instead of the parts (optional).
  std::string pose = "idle";           ///< The pose on show; read by tests and the runner.

  void start() override;
  void late_update() override;

  static void describe(hv::Describer<RabbitRig>& d);

private:
  // Offsets from the authored rest pose, in units and degrees.
  struct Offsets {
    float body_y = 0.0f, body_pitch = 0.0f;
    float head_pitch = 0.0f, head_yaw = 0.0f, head_forward = 0.0f;
    float fore = 0.0f, hind = 0.0f;
  };
  struct Rest {
    hv::Vec3 position{0.0f};
    hv::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  const char* choose_pose() const;
  Offsets target_offsets(const char* name) const;
  void apply(const Offsets& o);
  void dress();
  // Plays the pose on the skinned model; false when there is none to show.
  bool show_skinned(float gait_speed);

  hv::Ref<ThirdPersonCharacter> m_character;
  // As a component: player_scr's own field `slot` hides the handle's slot look-up, so no Ref<player_scr>.
  hv::Ref<hv::Component> m_scr;
  const player_scr* scr() const;
  Rest m_body, m_head, m_fl, m_fr, m_hl, m_hr, m_slot;
  // The parts' renderers, found once, and the skin they were last given.
  std::array<hv::Ref<hv::MeshRenderer>, 6> m_renderers{};
  hv::Ref<hv::MeshRenderer> m_own;
  const hv::Material* m_dressed = nullptr;
  hv::Material* m_skinned_dress = nullptr;
  bool m_parts_hidden = false;
  bool m_slot_on_bone = false;  // m_bone_slot holds the slot's pose relative to the head bone
  Rest m_bone_slot;
  Offsets m_now;
  float m_phase = 0.0f;  // gait cycles, wraps at 1
  float m_clock = 0.0f;  // seconds, for idle, chewing and biting
};
