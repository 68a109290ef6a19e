#pragma once
// Reads the player's movement from the virtual input and hands it to the ThirdPersonCharacter on the
// same object once per physics step: relative to the main camera (flattened to the ground), or to
// the world's axes when the scene has none. A jump press is latched per frame until the next
// physics step consumes it; crouch is key C held.

#include "engine/core/game_object.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

class ThirdPersonCharacter;

class ThirdPersonUserControl final : public hv::Behaviour {
public:
  void start() override;
  void update() override;
  void fixed_update() override;

  /// The world-space move vector handed to the character at the last physics step.
  hv::Vec3 move() const { return m_Move; }
  /// Whether a jump press waits for the next physics step.
  bool jump_latched() const { return m_Jump; }

  static void describe(hv::Describer<ThirdPersonUserControl>&) {}

private:
  hv::Ref<ThirdPersonCharacter> m_Character;
  hv::Ref<hv::GameObject> m_Cam;  // the main camera's object; null without one
  hv::Vec3 m_CamForward{0.0f};
  hv::Vec3 m_Move{0.0f};
  bool m_Jump = false;
};
