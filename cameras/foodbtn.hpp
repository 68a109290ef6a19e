#pragma once
// Shows the pick-up button while a banana is inside this object's trigger volume.

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"

class foodbtn final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> pickup_btn;  ///< Shown while a "banana" overlaps the volume.

  void on_trigger_enter(hv::Collider& other) override;
  void on_trigger_stay(hv::Collider& other) override;
  void on_trigger_exit(hv::Collider& other) override;

  static void describe(hv::Describer<foodbtn>& d);
};
