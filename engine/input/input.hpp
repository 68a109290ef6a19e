#pragma once
// Virtual input: named axes and buttons, keys and the mouse, fed by several sources and read by
// behaviours. The sources:
// - devices: keyboard, mouse, gamepad and touches, fed by SdlInputSource in the windowed game
//   (or by tests) through the feed_* calls;
// - touch controls: the on-screen joystick and buttons of the scene (set_virtual_*);
// - the script source: the control protocol's axis, button and key operations (set_script_*).
//
// Sampling happens once per frame, in step 4 (on_input), before the UI's events. Between two
// samples the sources only record what happened; readings change only at a sample, so every
// behaviour sees the same input for a whole frame.
//
// Buttons, keys, mouse buttons and touches:
// - held: some source holds it at the sample;
// - down: it went down since the last sample; lasts exactly one frame. A press and release that
//   both arrive between two frames are latched: the next frame reads down (and held), the frame
//   after reads up. A release followed by a new press between two frames reads as a new press.
// - up: it was let go; lasts one frame. Never in the same frame as down.
// - several sources may hold one line (Space and the gamepad's A both hold "Jump"): it is held
//   while any of them holds it, and goes down or up only when the first starts or the last stops.
//
// Axes ("Horizontal", "Vertical", "Mouse X", "Mouse Y"):
// - keys give a raw reading of -1, 0 or 1; the smoothed reading moves towards it at 3 units per
//   second, falls back to 0 at 3 units per second, and snaps to 0 first when the raw sign reverses;
// - analogue sources pass through (smoothed == raw): the gamepad sticks (after the dead zone), the
//   touch joystick, the script axis, and for the mouse axes the motion of this frame times the
//   mouse sensitivity;
// - with several sources the one of largest magnitude wins; on a tie the first in the order keys,
//   gamepad, touch, script, mouse.
// Smoothing runs on unscaled time, so a paused game (time scale 0) still reads its keys.
//
// Consumed presses: when the UI acts on a key or gamepad button (a button's shortcut), it consumes
// that press for the frame: from then on in the frame the key or pad button, and every virtual
// button bound to it, read no down edge (held and up are unchanged). So Space or A closing a message
// does not also jump, as in the common engines where a handled event stops there.
//
// Names compare exactly (case included). A look-up allocates nothing; an unknown name reads 0 or
// false and logs a warning once per name.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "engine/input/device_event.hpp"
#include "engine/input/key.hpp"

namespace hv {

/// Gamepad axes; sticks read -1..1 with y up, triggers 0..1.
enum class GamepadAxis : std::uint8_t { left_x, left_y, right_x, right_y, left_trigger, right_trigger, count };
/// Gamepad buttons by position (south is A on most pads, east B, west X, north Y).
enum class GamepadButton : std::uint8_t {
  south, east, west, north, back, guide, start, left_stick, right_stick,
  left_shoulder, right_shoulder, dpad_up, dpad_down, dpad_left, dpad_right, count
};

}  // namespace hv

template <>
struct hv::EnumNames<hv::GamepadButton> {
  static constexpr std::pair<std::string_view, hv::GamepadButton> entries[] = {
      {"None", hv::GamepadButton::count},          {"A", hv::GamepadButton::south},
      {"B", hv::GamepadButton::east},              {"X", hv::GamepadButton::west},
      {"Y", hv::GamepadButton::north},             {"Back", hv::GamepadButton::back},
      {"Guide", hv::GamepadButton::guide},         {"Start", hv::GamepadButton::start},
      {"LeftStick", hv::GamepadButton::left_stick}, {"RightStick", hv::GamepadButton::right_stick},
      {"LeftShoulder", hv::GamepadButton::left_shoulder}, {"RightShoulder", hv::GamepadButton::right_shoulder},
      {"DpadUp", hv::GamepadButton::dpad_up},      {"DpadDown", hv::GamepadButton::dpad_down},
      {"DpadLeft", hv::GamepadButton::dpad_left},  {"DpadRight", hv::GamepadButton::dpad_right}};
};

namespace hv {

struct InputSettings {
  float key_axis_sensitivity = 3.0f;  ///< Units per second a key-driven axis moves towards its raw value.
  float key_axis_gravity = 3.0f;      ///< Units per second it falls back to 0 with no key held.
  float mouse_sensitivity = 0.1f;     ///< "Mouse X" / "Mouse Y" units per pixel of motion in a frame.
  float gamepad_dead_zone = 0.19f;    ///< Stick readings below this are 0; the rest is rescaled to 0..1. [Limits: 0 <= dz < 1]
};

/// One touch as sampled this frame. Positions are screen pixels, origin at the bottom left, y up.
struct Touch {
  int id = -1;  ///< The device's finger id; -1 for a free slot.
  Vec2 position{0.0f};
  bool held = false;
  bool down = false;  ///< Began since the last frame (one frame).
  bool up = false;    ///< Ended (one frame; the slot is free from the next frame on).
};

class Input final : public System {
public:
  static constexpr int k_mouse_buttons = 5;  ///< 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
  static constexpr int k_max_touches = 10;

  /// Attaches to `world` with the default axes "Horizontal", "Vertical", "Mouse X", "Mouse Y" and
  /// buttons "Jump" (Space, gamepad south), "Fire1" (LeftControl, mouse 0, gamepad west),
  /// "Crouch" (C, gamepad east) and "Run" (LeftShift, gamepad left shoulder).
  /// Horizontal: A/D, Left/Right arrows, left stick x. Vertical: S/W, Down/Up arrows, left stick y.
  /// Mouse X/Y: mouse motion × sensitivity, right stick.
  explicit Input(World& world, InputSettings settings = {});
  ~Input() override;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // ---- Readings (this frame's sample) ----
  /// Smoothed axis value, -1..1 (mouse axes are unbounded).
  float get_axis(std::string_view name) const;
  /// Axis value without smoothing: -1, 0 or 1 from keys, the analogue value otherwise.
  float get_axis_raw(std::string_view name) const;
  bool get_button(std::string_view name) const;
  bool get_button_down(std::string_view name) const;
  bool get_button_up(std::string_view name) const;
  bool get_key(Key key) const;
  bool get_key_down(Key key) const;
  bool get_key_up(Key key) const;
  /// A gamepad button by position; count reads false.
  bool get_gamepad_button(GamepadButton button) const;
  bool get_gamepad_button_down(GamepadButton button) const;
  bool get_gamepad_button_up(GamepadButton button) const;
  /// A gamepad axis after the dead zone (sticks -1..1, y up; triggers 0..1).
  float get_gamepad_axis(GamepadAxis axis) const { return pad_value(axis); }
  /// Consumes this frame's press of a key or pad button (see the header comment).
  void consume(Key key);
  void consume(GamepadButton button);
  /// Screen pixels, origin at the bottom left, y up.
  Vec2 mouse_position() const { return m_mouse_position; }
  /// Mouse motion of this frame, pixels, y up.
  Vec2 mouse_delta() const { return m_mouse_delta; }
  /// Wheel motion of this frame (y: away from the user is positive).
  Vec2 mouse_scroll_delta() const { return m_scroll_delta; }
  /// [Limits: 0 <= button < k_mouse_buttons]; other indices read false.
  bool get_mouse_button(int button) const;
  bool get_mouse_button_down(int button) const;
  bool get_mouse_button_up(int button) const;
  /// Touch slots (k_max_touches); a slot keeps its index for the life of its touch.
  std::span<const Touch> touches() const { return m_touches; }
  /// Whether `name` is a configured axis or button.
  bool has_axis(std::string_view name) const { return find_axis(name) >= 0; }
  bool has_button(std::string_view name) const { return find_button(name) >= 0; }

  // ---- Script source (the control protocol) ----
  /// Holds an axis at `value` until set again (0 lets go). Horizontal/Vertical clamp to -1..1; NaN is 0.
  /// False (and nothing changes) when the axis is unknown.
  bool set_script_axis(std::string_view name, float value);
  /// Holds or lets go a button; false when the button is unknown.
  bool set_script_button(std::string_view name, bool down);
  /// Holds or lets go a key; false for Key::none.
  bool set_script_key(Key key, bool down);

  // ---- Touch-control source (on-screen joystick and buttons) ----
  /// Analogue value of an axis, -1..1, held until set again. False when the axis is unknown.
  bool set_virtual_axis(std::string_view name, float value);
  bool set_virtual_button(std::string_view name, bool down);
  bool set_virtual_key(Key key, bool down);

  // ---- Device feed (SdlInputSource, tests) ----
  void feed_key(Key key, bool down);
  /// Screen pixels, origin at the bottom left, y up.
  void feed_mouse_position(Vec2 position);
  /// Motion in pixels (y up); adds up until the next sample.
  void feed_mouse_motion(Vec2 delta);
  void feed_mouse_wheel(Vec2 delta);
  void feed_mouse_button(int button, bool down);
  /// Sticks -1..1 with y up, triggers 0..1 (values are clamped).
  void feed_gamepad_axis(GamepadAxis axis, float value);
  void feed_gamepad_button(GamepadButton button, bool down);
  /// A finger by device id; down = false ends it. At most k_max_touches at once (more are ignored).
  void feed_touch(int id, Vec2 position, bool down);
  /// Lets go every key, button, stick and touch the devices hold (focus lost, pad unplugged).
  void release_devices();
  void release_gamepad();
  /// Feeds one recorded device event, as the feed_* call it stands for.
  void apply(const DeviceEvent& event);
  /// Reports every device feed to `observer` (a session recorder); null stops. Not owned: it must
  /// outlive Input or be cleared first.
  void set_observer(InputObserver* observer) { m_observer = observer; }

  // ---- Frame ----
  /// Samples the sources for this frame; later calls in the same frame do nothing. on_input calls
  /// it, and so does the UI system before its events, so the order of the two systems does not matter.
  void sample();
  void on_input(float dt) override;
  /// Touch controls of the old scene let go of their axes and buttons.
  void on_scene_unloaded() override;

  const InputSettings& settings() const { return m_settings; }

private:
  // A held-or-not line (key, button, mouse button, touch) with one bit per source holding it.
  struct Line {
    std::uint8_t sources = 0;
    bool rose = false;  // went from no source to some since the last sample
    bool held = false;
    bool down = false;
    bool up = false;
    void set(std::uint8_t bit, bool on);
    void sample();
  };
  static constexpr std::size_t k_max_bound_keys = 2;
  struct Button {
    std::string_view name;
    std::array<Key, k_max_bound_keys> keys{Key::none, Key::none};
    int mouse_button = -1;
    GamepadButton pad = GamepadButton::count;
    Line line;
  };
  enum class MouseAxis : std::uint8_t { none, x, y };
  struct Axis {
    std::string_view name;
    std::array<Key, k_max_bound_keys> negative{Key::none, Key::none};
    std::array<Key, k_max_bound_keys> positive{Key::none, Key::none};
    GamepadAxis pad = GamepadAxis::count;
    MouseAxis mouse = MouseAxis::none;
    bool bounded = true;  // clamp analogue sources to -1..1
    float key_value = 0.0f;
    float virtual_value = 0.0f;
    float script_value = 0.0f;
    float value = 0.0f;
    float raw = 0.0f;
  };
  struct TouchSlot {
    Line line;
    Vec2 position{0.0f};
    int id = -1;
  };

  int find_axis(std::string_view name) const;
  int find_button(std::string_view name) const;
  int axis_or_warn(std::string_view name) const;
  int button_or_warn(std::string_view name) const;
  void warn_once(std::string_view what, std::string_view name) const;
  void set_key_source(Key key, std::uint8_t bit, bool on);
  void sample_axis(Axis& axis, float dt);
  float pad_value(GamepadAxis axis) const;
  void notify(const DeviceEvent& event) {
    if (m_observer != nullptr && m_quiet == 0) m_observer->on_device_event(event);
  }

  World& m_world;
  InputSettings m_settings;
  std::uint64_t m_sampled_frame = 0;
  bool m_sampled_once = false;

  std::array<Line, k_key_count> m_keys{};
  std::array<Line, k_mouse_buttons> m_mouse_buttons{};
  std::array<Line, static_cast<std::size_t>(GamepadButton::count)> m_pad_buttons{};
  std::array<float, static_cast<std::size_t>(GamepadAxis::count)> m_pad_axes{};
  std::array<bool, k_key_count> m_key_consumed{};
  std::array<bool, static_cast<std::size_t>(GamepadButton::count)> m_pad_consumed{};
  bool consumed(const Button& button) const;
  std::array<Axis, 4> m_axes;
  std::array<Button, 4> m_buttons;
  std::array<TouchSlot, k_max_touches> m_touch_slots{};
  std::array<Touch, k_max_touches> m_touches{};

  Vec2 m_mouse_position{0.0f};
  Vec2 m_pending_motion{0.0f};
  Vec2 m_pending_wheel{0.0f};
  Vec2 m_mouse_delta{0.0f};
  Vec2 m_scroll_delta{0.0f};

  mutable std::vector<std::string> m_warned;
  InputObserver* m_observer = nullptr;
  int m_quiet = 0;  // inside a release of everything: its own feeds are not reported
};

}  // namespace hv
