#pragma once
// The virtual input for a behaviour of this folder: null when the world runs without an Input
// system, which is reported once per behaviour.

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"

namespace cameras_detail {

inline const hv::Input* input_of(const hv::Behaviour& behaviour, bool& warned) {
  const hv::Input* input = behaviour.world().find_system<hv::Input>();
  if (input == nullptr && !warned) {
    warned = true;
    hv::log(hv::LogLevel::warning, "the world has no Input system; this behaviour reads no input",
            behaviour.game_object().name());
  }
  return input;
}

}  // namespace cameras_detail
