/*
 * Turns raw key, mouse, gamepad, touch, on-screen and script input into one stable set of readings
 * per frame. Setters and feeds only flip source bits in lines, add up motion or store analogue
 * values, and a key change is passed on at once to the buttons bound to it. The first sample() of
 * a frame then turns those bits into held, down and up, publishes touches and mouse motion, and
 * works out the axes last because they read the fresh key states and mouse delta. The getters look
 * names up in two small fixed tables and return what was sampled. Device feeds are also reported
 * to an optional observer before they take effect, and apply() feeds such a record back through
 * the same calls.
 */
#include "engine/input/input.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/log.hpp"

namespace hv {
namespace {

// Source bits of a key line.
constexpr std::uint8_t k_key_device = 1, k_key_script = 2, k_key_virtual = 4;
// Source bits of a button line; the first k_max_bound_keys bits are its keys.
constexpr std::uint8_t k_button_mouse = 4, k_button_pad = 8, k_button_virtual = 16, k_button_script = 32;
// Sole source bit of the lines that only a device can hold: mouse buttons, pad buttons and
// touches. Bits have meaning only within one kind of line, so sharing the value 1 with
// k_key_device causes no clash.
constexpr std::uint8_t k_device = 1;

// NaN is replaced first because std::clamp would let it through. In sample_axis a NaN from the pad
// would be the starting candidate, and since no comparison with NaN is true, the touch, script and
// mouse values could not replace it.
float clamp_unit(float v) {
  if (!(v == v)) return 0.0f;  // NaN
  return std::clamp(v, -1.0f, 1.0f);
}

std::size_t index_of(Key key) { return static_cast<std::size_t>(key); }

}  // namespace

// Only a change from no source to some latches rose, so a second source joining a held line makes
// no new press. Letting go leaves rose set, which is how sample() still learns of a press that has
// already ended.
void Input::Line::set(std::uint8_t bit, bool on) {
  const bool was = sources != 0;
  sources = on ? static_cast<std::uint8_t>(sources | bit) : static_cast<std::uint8_t>(sources & ~bit);
  if (!was && sources != 0) rose = true;
}

// For a tap between frames, sources goes 0, 1, 0 with rose set: the first sample gives down and
// held, the second finds held with no source and gives up, the third gives nothing. For a held
// line released and pressed again between samples, rose wins, so it reads down again and no up is
// reported.
void Input::Line::sample() {
  down = false;
  up = false;
  if (rose) {
    // Held for this frame even when already let go: a tap between frames is never lost.
    down = true;
    held = true;
  } else if (held && sources == 0) {
    held = false;
    up = true;
  } else {
    held = sources != 0;
  }
  // The latch is cleared only after it has been read; left set, the line would read down at every
  // sample.
  rose = false;
}

// Axis and button names are views of string literals, which live as long as the program. A name
// taken from a temporary string would dangle. The dead zone must stay below 1 because pad_value
// divides by 1 minus it.
Input::Input(World& world, InputSettings settings) : m_world(world), m_settings(settings) {
  assert(m_settings.gamepad_dead_zone >= 0.0f && m_settings.gamepad_dead_zone < 1.0f);
  Axis& horizontal = m_axes[0];
  horizontal.name = "Horizontal";
  horizontal.negative = {Key::a, Key::left_arrow};
  horizontal.positive = {Key::d, Key::right_arrow};
  horizontal.pad = GamepadAxis::left_x;
  Axis& vertical = m_axes[1];
  vertical.name = "Vertical";
  vertical.negative = {Key::s, Key::down_arrow};
  vertical.positive = {Key::w, Key::up_arrow};
  vertical.pad = GamepadAxis::left_y;
  Axis& mouse_x = m_axes[2];
  mouse_x.name = "Mouse X";
  mouse_x.mouse = MouseAxis::x;
  mouse_x.pad = GamepadAxis::right_x;
  // Lets set_script_axis store values beyond -1..1, since motion in pixels has no natural limit.
  mouse_x.bounded = false;
  Axis& mouse_y = m_axes[3];
  mouse_y.name = "Mouse Y";
  mouse_y.mouse = MouseAxis::y;
  mouse_y.pad = GamepadAxis::right_y;
  mouse_y.bounded = false;

  m_buttons[0].name = "Jump";
  // An unused slot holds Key::none, which set_key_source turns away before it compares slots, so
  // an empty slot can never press the button.
  m_buttons[0].keys = {Key::space, Key::none};
  m_buttons[0].pad = GamepadButton::south;
  m_buttons[1].name = "Fire1";
  m_buttons[1].keys = {Key::left_control, Key::none};
  m_buttons[1].mouse_button = 0;
  m_buttons[1].pad = GamepadButton::west;
  m_buttons[2].name = "Crouch";
  m_buttons[2].keys = {Key::c, Key::none};
  m_buttons[2].pad = GamepadButton::east;
  m_buttons[3].name = "Run";
  m_buttons[3].keys = {Key::left_shift, Key::none};
  m_buttons[3].pad = GamepadButton::left_shoulder;

  m_warned.reserve(8);
  world.add_system(*this);
}

// Unregisters through the stored reference, so the world must outlive this object.
Input::~Input() { m_world.remove_system(*this); }

// ---- Look-ups ----

int Input::find_axis(std::string_view name) const {
  for (std::size_t i = 0; i < m_axes.size(); ++i)
    if (m_axes[i].name == name) return static_cast<int>(i);
  return -1;
}

int Input::find_button(std::string_view name) const {
  for (std::size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].name == name) return static_cast<int>(i);
  return -1;
}

// The list is searched only after a failed look-up, so known names cost nothing here. It is keyed
// by name alone and shared by axes and buttons.
void Input::warn_once(std::string_view what, std::string_view name) const {
  for (const std::string& warned : m_warned)
    if (warned == name) return;
  m_warned.emplace_back(name);
  log_warning("input: no ", what, " named \"", name, "\"; it reads as not pressed");
}

int Input::axis_or_warn(std::string_view name) const {
  int index = find_axis(name);
  if (index < 0) warn_once("axis", name);
  return index;
}

int Input::button_or_warn(std::string_view name) const {
  int index = find_button(name);
  if (index < 0) warn_once("button", name);
  return index;
}

float Input::get_axis(std::string_view name) const {
  int i = axis_or_warn(name);
  return i < 0 ? 0.0f : m_axes[static_cast<std::size_t>(i)].value;
}

float Input::get_axis_raw(std::string_view name) const {
  int i = axis_or_warn(name);
  return i < 0 ? 0.0f : m_axes[static_cast<std::size_t>(i)].raw;
}

bool Input::get_button(std::string_view name) const {
  int i = button_or_warn(name);
  return i >= 0 && m_buttons[static_cast<std::size_t>(i)].line.held;
}

bool Input::get_button_down(std::string_view name) const {
  int i = button_or_warn(name);
  if (i < 0) return false;
  const Button& b = m_buttons[static_cast<std::size_t>(i)];
  return b.line.down && !consumed(b);
}

// One consumed binding hides the button's whole down edge: with Space consumed, Jump reads no
// press even if the pad's south button went down in the same frame. The range check also covers a
// button without a pad binding, whose pad is count.
bool Input::consumed(const Button& button) const {
  for (Key k : button.keys)
    if (k != Key::none && m_key_consumed[index_of(k)]) return true;
  return button.pad < GamepadButton::count && m_pad_consumed[static_cast<std::size_t>(button.pad)];
}

void Input::consume(Key key) {
  if (key < Key::count) m_key_consumed[index_of(key)] = true;
}

void Input::consume(GamepadButton button) {
  if (button < GamepadButton::count) m_pad_consumed[static_cast<std::size_t>(button)] = true;
}

bool Input::get_gamepad_button(GamepadButton button) const {
  return button < GamepadButton::count && m_pad_buttons[static_cast<std::size_t>(button)].held;
}
bool Input::get_gamepad_button_down(GamepadButton button) const {
  return button < GamepadButton::count && m_pad_buttons[static_cast<std::size_t>(button)].down &&
         !m_pad_consumed[static_cast<std::size_t>(button)];
}
bool Input::get_gamepad_button_up(GamepadButton button) const {
  return button < GamepadButton::count && m_pad_buttons[static_cast<std::size_t>(button)].up;
}

bool Input::get_button_up(std::string_view name) const {
  int i = button_or_warn(name);
  return i >= 0 && m_buttons[static_cast<std::size_t>(i)].line.up;
}

bool Input::get_key(Key key) const { return key < Key::count && m_keys[index_of(key)].held; }
bool Input::get_key_down(Key key) const {
  return key < Key::count && m_keys[index_of(key)].down && !m_key_consumed[index_of(key)];
}
bool Input::get_key_up(Key key) const { return key < Key::count && m_keys[index_of(key)].up; }

bool Input::get_mouse_button(int button) const {
  return button >= 0 && button < k_mouse_buttons && m_mouse_buttons[static_cast<std::size_t>(button)].held;
}
bool Input::get_mouse_button_down(int button) const {
  return button >= 0 && button < k_mouse_buttons && m_mouse_buttons[static_cast<std::size_t>(button)].down;
}
bool Input::get_mouse_button_up(int button) const {
  return button >= 0 && button < k_mouse_buttons && m_mouse_buttons[static_cast<std::size_t>(button)].up;
}

// ---- Sources ----

void Input::set_key_source(Key key, std::uint8_t bit, bool on) {
  if (key == Key::none || key >= Key::count) return;
  Line& line = m_keys[index_of(key)];
  const bool was = line.sources != 0;
  line.set(bit, on);
  const bool now = line.sources != 0;
  // With no change in the combined level there is nothing to pass on. Otherwise each matching slot
  // sets its own bit, 1 for slot 0 and 2 for slot 1, just below k_button_mouse at 4; a third slot
  // would need the button bits renumbered.
  if (was == now) return;
  // Buttons follow the key's combined level, so a key held by two sources presses a button once.
  for (Button& b : m_buttons)
    for (std::size_t slot = 0; slot < k_max_bound_keys; ++slot)
      if (b.keys[slot] == key) b.line.set(static_cast<std::uint8_t>(1u << slot), now);
}

bool Input::set_script_axis(std::string_view name, float value) {
  int i = axis_or_warn(name);
  if (i < 0) return false;
  Axis& axis = m_axes[static_cast<std::size_t>(i)];
  // A bounded axis turns 2.5 into 1, while a mouse axis keeps 2.5. The self-comparison fails only
  // for NaN, which becomes 0.
  axis.script_value = axis.bounded ? clamp_unit(value) : (value == value ? value : 0.0f);
  return true;
}

bool Input::set_script_button(std::string_view name, bool down) {
  int i = button_or_warn(name);
  if (i < 0) return false;
  m_buttons[static_cast<std::size_t>(i)].line.set(k_button_script, down);
  return true;
}

bool Input::set_script_key(Key key, bool down) {
  if (key == Key::none || key >= Key::count) return false;
  set_key_source(key, k_key_script, down);
  return true;
}

bool Input::set_virtual_axis(std::string_view name, float value) {
  int i = axis_or_warn(name);
  if (i < 0) return false;
  // Clamped for every axis, the mouse axes included, unlike the script value.
  m_axes[static_cast<std::size_t>(i)].virtual_value = clamp_unit(value);
  return true;
}

bool Input::set_virtual_button(std::string_view name, bool down) {
  int i = button_or_warn(name);
  if (i < 0) return false;
  m_buttons[static_cast<std::size_t>(i)].line.set(k_button_virtual, down);
  return true;
}

bool Input::set_virtual_key(Key key, bool down) {
  if (key == Key::none || key >= Key::count) return false;
  set_key_source(key, k_key_virtual, down);
  return true;
}

void Input::feed_key(Key key, bool down) {
  // The observer hears of repeated feeds too, even when the key's level does not change.
  if (key != Key::none && key < Key::count) notify({.kind = DeviceEventKind::key, .key = key, .down = down});
  set_key_source(key, k_key_device, down);
}

void Input::feed_mouse_position(Vec2 position) {
  notify({.kind = DeviceEventKind::mouse_position, .position = position});
  m_mouse_position = position;
}
void Input::feed_mouse_motion(Vec2 delta) {
  notify({.kind = DeviceEventKind::mouse_motion, .position = delta});
  m_pending_motion += delta;
}
void Input::feed_mouse_wheel(Vec2 delta) {
  notify({.kind = DeviceEventKind::mouse_wheel, .position = delta});
  m_pending_wheel += delta;
}

void Input::feed_mouse_button(int button, bool down) {
  if (button < 0 || button >= k_mouse_buttons) return;
  notify({.kind = DeviceEventKind::mouse_button, .index = button, .down = down});
  m_mouse_buttons[static_cast<std::size_t>(button)].set(k_device, down);
  for (Button& b : m_buttons)
    if (b.mouse_button == button) b.line.set(k_button_mouse, down);
}

void Input::feed_gamepad_axis(GamepadAxis axis, float value) {
  if (axis >= GamepadAxis::count) return;
  // The observer gets the value as it arrived, before clamping. Replaying it runs through the same
  // clamp and gives the same stored value.
  notify({.kind = DeviceEventKind::gamepad_axis, .index = static_cast<int>(axis), .value = value});
  const bool trigger = axis == GamepadAxis::left_trigger || axis == GamepadAxis::right_trigger;
  value = clamp_unit(value);
  // Triggers have no negative side, so -0.5 is stored as 0.
  m_pad_axes[static_cast<std::size_t>(axis)] = trigger ? std::max(value, 0.0f) : value;
}

void Input::feed_gamepad_button(GamepadButton button, bool down) {
  if (button >= GamepadButton::count) return;
  notify({.kind = DeviceEventKind::gamepad_button, .index = static_cast<int>(button), .down = down});
  m_pad_buttons[static_cast<std::size_t>(button)].set(k_device, down);
  for (Button& b : m_buttons)
    if (b.pad == button) b.line.set(k_button_pad, down);
}

void Input::feed_touch(int id, Vec2 position, bool down) {
  notify({.kind = DeviceEventKind::touch, .index = id, .down = down, .position = position});
  TouchSlot* slot = nullptr;
  // A finger already known keeps its slot, so this search must come before the one for a free
  // slot. That includes a finger lifted but not yet sampled: its return sets rose again and reads
  // as a new press.
  for (TouchSlot& s : m_touch_slots)
    if (s.id == id) slot = &s;
  if (slot == nullptr) {
    // The end of a finger that holds no slot, such as one ignored when all were taken, must not
    // claim one.
    if (!down) return;
    for (TouchSlot& s : m_touch_slots)
      if (s.id < 0) {
        slot = &s;
        break;
      }
    if (slot == nullptr) return;  // more fingers than slots: the extra ones are ignored
    slot->id = id;
  }
  slot->position = position;
  // While the finger stays down, further feeds only move the position. Lifting it drops the source
  // but keeps the slot, so that sample() can still report the end.
  slot->line.set(k_device, down);
}

void Input::release_gamepad() {
  notify({.kind = DeviceEventKind::release_gamepad});
  // Raised after the release itself is reported, so the observer sees that one event and not the
  // button feeds below. It is a counter because release_devices calls this function while already
  // quiet, and a plain flag would be cleared too early.
  ++m_quiet;
  for (std::size_t i = 0; i < m_pad_buttons.size(); ++i)
    if (m_pad_buttons[i].sources != 0) feed_gamepad_button(static_cast<GamepadButton>(i), false);
  // Axes have no source bits, so they are zeroed directly; otherwise a stick would keep its last
  // value after the pad has gone.
  m_pad_axes.fill(0.0f);
  --m_quiet;
}

void Input::release_devices() {
  notify({.kind = DeviceEventKind::release_devices});
  ++m_quiet;
  // Only keys with the device bit are let go. A key that a script or on-screen control also holds
  // stays held.
  for (std::size_t i = 0; i < m_keys.size(); ++i)
    if (m_keys[i].sources & k_key_device) feed_key(static_cast<Key>(i), false);
  for (int i = 0; i < k_mouse_buttons; ++i) feed_mouse_button(i, false);
  release_gamepad();
  // Slots are not freed here. The next samples report each touch's end and then free its slot.
  for (TouchSlot& s : m_touch_slots)
    if (s.id >= 0) s.line.set(k_device, false);
  --m_quiet;
}

void Input::apply(const DeviceEvent& e) {
  switch (e.kind) {
    case DeviceEventKind::key: feed_key(e.key, e.down); break;
    case DeviceEventKind::mouse_position: feed_mouse_position(e.position); break;
    case DeviceEventKind::mouse_motion: feed_mouse_motion(e.position); break;
    case DeviceEventKind::mouse_wheel: feed_mouse_wheel(e.position); break;
    case DeviceEventKind::mouse_button: feed_mouse_button(e.index, e.down); break;
    case DeviceEventKind::gamepad_axis: feed_gamepad_axis(static_cast<GamepadAxis>(e.index), e.value); break;
    case DeviceEventKind::gamepad_button: feed_gamepad_button(static_cast<GamepadButton>(e.index), e.down); break;
    case DeviceEventKind::touch: feed_touch(e.index, e.position, e.down); break;
    case DeviceEventKind::release_devices: release_devices(); break;
    case DeviceEventKind::release_gamepad: release_gamepad(); break;
  }
}

// ---- Sampling ----

float Input::pad_value(GamepadAxis axis) const {
  if (axis >= GamepadAxis::count) return 0.0f;
  const float v = m_pad_axes[static_cast<std::size_t>(axis)];
  const float dz = m_settings.gamepad_dead_zone;
  const float magnitude = std::fabs(v);
  // With a dead zone of 0.19, a stick at 0.595 reads (0.595 - 0.19) / 0.81 = 0.5, and at -0.595 it
  // reads -0.5. Triggers pass through the same rescaling.
  if (magnitude <= dz) return 0.0f;
  // Rescaled so the reading starts at 0 at the edge of the dead zone instead of jumping to it.
  return std::copysign(std::min((magnitude - dz) / (1.0f - dz), 1.0f), v);
}

void Input::sample_axis(Axis& axis, float dt) {
  auto held = [this](const std::array<Key, k_max_bound_keys>& keys) {
    for (Key k : keys)
      if (k != Key::none && m_keys[index_of(k)].held) return true;
    return false;
  };
  // Two keys on the same side count once, and opposite sides cancel to 0, so holding both lets the
  // smoothed value fall back.
  const float key_raw = (held(axis.positive) ? 1.0f : 0.0f) - (held(axis.negative) ? 1.0f : 0.0f);
  if (key_raw != 0.0f) {
    // From 0.6 with the opposite key pressed, the value restarts at 0 and, at 3 units per second
    // over a 1/60 s frame, reads -0.05 instead of creeping down through 0.55.
    if (axis.key_value != 0.0f && (axis.key_value > 0.0f) != (key_raw > 0.0f)) axis.key_value = 0.0f;
    axis.key_value = move_towards(axis.key_value, key_raw, m_settings.key_axis_sensitivity * dt);
  } else {
    axis.key_value = move_towards(axis.key_value, 0.0f, m_settings.key_axis_gravity * dt);
  }

  float analogue = pad_value(axis.pad);
  auto take_larger = [](float& best, float candidate) {
    // The strict comparison keeps the earlier candidate on a tie, so the order of the calls below
    // sets the priority.
    if (std::fabs(candidate) > std::fabs(best)) best = candidate;
  };
  take_larger(analogue, axis.virtual_value);
  take_larger(analogue, axis.script_value);
  if (axis.mouse == MouseAxis::x) take_larger(analogue, m_mouse_delta.x * m_settings.mouse_sensitivity);
  if (axis.mouse == MouseAxis::y) take_larger(analogue, m_mouse_delta.y * m_settings.mouse_sensitivity);

  axis.value = axis.key_value;
  axis.raw = key_raw;
  // Keys and analogue are compared separately for each reading: with a key just pressed and the
  // stick at 0.5, value may be 0.5 while raw is already 1.
  take_larger(axis.value, analogue);
  take_larger(axis.raw, analogue);
}

void Input::sample() {
  const std::uint64_t frame = m_world.time().frame_count();
  // A repeated call must stop here, or it would wipe the down edges and the consumed marks set
  // since the first. The separate flag is needed because m_sampled_frame starts at 0, which could
  // also be a real frame number.
  if (m_sampled_once && frame == m_sampled_frame) return;
  m_sampled_once = true;
  m_sampled_frame = frame;

  m_key_consumed.fill(false);
  m_pad_consumed.fill(false);
  for (Line& key : m_keys) key.sample();
  for (Line& button : m_mouse_buttons) button.sample();
  for (Line& button : m_pad_buttons) button.sample();
  for (Button& button : m_buttons) button.line.sample();

  for (std::size_t i = 0; i < m_touch_slots.size(); ++i) {
    TouchSlot& slot = m_touch_slots[i];
    Touch& touch = m_touches[i];
    if (slot.id < 0) {
      // Clears what the previous touch left behind, so the frame after its up shows a free entry.
      touch = Touch{};
      continue;
    }
    slot.line.sample();
    touch.id = slot.id;
    touch.position = slot.position;
    touch.held = slot.line.held;
    touch.down = slot.line.down;
    touch.up = slot.line.up;
    if (touch.up) slot = TouchSlot{};  // reported once; the slot is free for the next finger
  }

  // Motion must be moved over before the axes are sampled, since the mouse axes read
  // m_mouse_delta, and the pending sums start again from zero so no motion counts twice.
  m_mouse_delta = m_pending_motion;
  m_scroll_delta = m_pending_wheel;
  m_pending_motion = Vec2(0.0f);
  m_pending_wheel = Vec2(0.0f);

  const float dt = m_world.time().unscaled_delta_time();
  for (Axis& axis : m_axes) sample_axis(axis, dt);
}

void Input::on_input(float) { sample(); }

void Input::on_scene_unloaded() {
  for (Axis& axis : m_axes) axis.virtual_value = 0.0f;
  for (Button& button : m_buttons) button.line.set(k_button_virtual, false);
  // Goes through set_key_source so that buttons bound to these keys are let go as well. Keys also
  // held by a device or script keep their level.
  for (std::size_t i = 0; i < m_keys.size(); ++i)
    if (m_keys[i].sources & k_key_virtual) set_key_source(static_cast<Key>(i), k_key_virtual, false);
}

}  // namespace hv
