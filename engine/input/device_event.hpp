#pragma once
// One device feed as it reached Input (a key, the mouse, the gamepad, a finger, or a release of
// everything a device holds), so a session can be written down and fed back in the same order.
// Positions and motions are in Input's screen space (pixels, origin at the bottom left, y up).

#include <cstdint>

#include "engine/core/math.hpp"
#include "engine/input/key.hpp"

namespace hv {

enum class DeviceEventKind : std::uint8_t {
  key,              ///< key, down
  mouse_position,   ///< position
  mouse_motion,     ///< position holds the delta
  mouse_wheel,      ///< position holds the delta
  mouse_button,     ///< index (0..4), down
  gamepad_axis,     ///< index (GamepadAxis), value
  gamepad_button,   ///< index (GamepadButton), down
  touch,            ///< index (finger id), position, down
  release_devices,  ///< every device key, button, stick and touch let go
  release_gamepad,  ///< everything the gamepad holds let go
};

struct DeviceEvent {
  DeviceEventKind kind = DeviceEventKind::key;
  Key key = Key::none;
  int index = 0;
  bool down = false;
  float value = 0.0f;
  Vec2 position{0.0f};
};

/// Sees every device feed Input takes, on the game thread, as it arrives (before the frame samples it).
/// A release of everything is reported once, not as the keys it lets go.
class InputObserver {
public:
  virtual ~InputObserver() = default;
  virtual void on_device_event(const DeviceEvent& event) = 0;
};

}  // namespace hv
