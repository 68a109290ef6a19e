/*
 * Translates SDL events into the engine's own input calls. pump() drains the queue and hands each
 * event to Impl::handle, which maps SDL codes through the small functions at the top, converts
 * coordinates and feeds the result to Input. Window sizes seen along the way stay in last_size,
 * since flipping y and scaling touches need them. At most one controller is open at a time, and
 * its instance id filters the gamepad events.
 */
#include "engine/input/sdl_input_source.hpp"

#include <SDL.h>

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/input/input.hpp"

namespace hv {
namespace {

// Letters, digits 1 to 9 and F1 to F12 are runs in both enums, so an offset maps them:
// SDL_SCANCODE_3 is 2 past SDL_SCANCODE_1 and gives alpha1 + 2, alpha3. Reordering those runs in
// Key would break this silently.
Key key_of(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    return static_cast<Key>(static_cast<int>(Key::a) + (code - SDL_SCANCODE_A));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::alpha1) + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return static_cast<Key>(static_cast<int>(Key::keypad1) + (code - SDL_SCANCODE_KP_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
    return static_cast<Key>(static_cast<int>(Key::f1) + (code - SDL_SCANCODE_F1));
  switch (code) {
    // SDL puts 0 after 9, on the main row and on the keypad, while Key puts it before 1, so both
    // zeros stay out of the runs above.
    case SDL_SCANCODE_0: return Key::alpha0;
    case SDL_SCANCODE_KP_0: return Key::keypad0;
    case SDL_SCANCODE_KP_PERIOD: return Key::keypad_period;
    case SDL_SCANCODE_KP_DIVIDE: return Key::keypad_divide;
    case SDL_SCANCODE_KP_MULTIPLY: return Key::keypad_multiply;
    case SDL_SCANCODE_KP_MINUS: return Key::keypad_minus;
    case SDL_SCANCODE_KP_PLUS: return Key::keypad_plus;
    case SDL_SCANCODE_KP_ENTER: return Key::keypad_enter;
    case SDL_SCANCODE_KP_EQUALS: return Key::keypad_equals;
    case SDL_SCANCODE_UP: return Key::up_arrow;
    case SDL_SCANCODE_DOWN: return Key::down_arrow;
    case SDL_SCANCODE_RIGHT: return Key::right_arrow;
    case SDL_SCANCODE_LEFT: return Key::left_arrow;
    case SDL_SCANCODE_INSERT: return Key::insert;
    case SDL_SCANCODE_HOME: return Key::home;
    case SDL_SCANCODE_END: return Key::end;
    case SDL_SCANCODE_PAGEUP: return Key::page_up;
    case SDL_SCANCODE_PAGEDOWN: return Key::page_down;
    case SDL_SCANCODE_SPACE: return Key::space;
    case SDL_SCANCODE_RETURN: return Key::return_key;
    case SDL_SCANCODE_ESCAPE: return Key::escape;
    case SDL_SCANCODE_TAB: return Key::tab;
    case SDL_SCANCODE_BACKSPACE: return Key::backspace;
    case SDL_SCANCODE_DELETE: return Key::delete_key;
    case SDL_SCANCODE_LSHIFT: return Key::left_shift;
    case SDL_SCANCODE_RSHIFT: return Key::right_shift;
    case SDL_SCANCODE_LCTRL: return Key::left_control;
    case SDL_SCANCODE_RCTRL: return Key::right_control;
    case SDL_SCANCODE_LALT: return Key::left_alt;
    case SDL_SCANCODE_RALT: return Key::right_alt;
    case SDL_SCANCODE_CAPSLOCK: return Key::caps_lock;
    case SDL_SCANCODE_COMMA: return Key::comma;
    case SDL_SCANCODE_PERIOD: return Key::period;
    case SDL_SCANCODE_SLASH: return Key::slash;
    case SDL_SCANCODE_BACKSLASH: return Key::backslash;
    case SDL_SCANCODE_SEMICOLON: return Key::semicolon;
    case SDL_SCANCODE_APOSTROPHE: return Key::quote;
    case SDL_SCANCODE_LEFTBRACKET: return Key::left_bracket;
    case SDL_SCANCODE_RIGHTBRACKET: return Key::right_bracket;
    case SDL_SCANCODE_MINUS: return Key::minus;
    case SDL_SCANCODE_EQUALS: return Key::equals;
    case SDL_SCANCODE_GRAVE: return Key::back_quote;
    default: return Key::none;
  }
}

// The engine counts left, right, middle as 0, 1, 2, whereas SDL numbers the middle button before
// the right one. Unknown buttons give -1, which handle() still passes on.
int mouse_button_of(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

// GamepadAxis::count stands for an axis with no counterpart here; handle() passes it to Input like
// the others.
GamepadAxis axis_of(Uint8 sdl_axis) {
  switch (sdl_axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return GamepadAxis::left_x;
    case SDL_CONTROLLER_AXIS_LEFTY: return GamepadAxis::left_y;
    case SDL_CONTROLLER_AXIS_RIGHTX: return GamepadAxis::right_x;
    case SDL_CONTROLLER_AXIS_RIGHTY: return GamepadAxis::right_y;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return GamepadAxis::left_trigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return GamepadAxis::right_trigger;
    default: return GamepadAxis::count;
  }
}

// Face buttons are named by position, so SDL's A, the bottom one, becomes south. Buttons without a
// counterpart give GamepadButton::count.
GamepadButton button_of(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::south;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::east;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::west;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::north;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::back;
    case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::guide;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::left_stick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::right_stick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::left_shoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::right_shoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::dpad_right;
    default: return GamepadButton::count;
  }
}

struct ControllerCloser {
  void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
};

}  // namespace

struct SdlInputSource::Impl {
  explicit Impl(Input& in) : input(in) {
    // SDL returns 0 on success. A failure costs only the gamepads: it is logged, and the other
    // devices go on working.
    subsystem = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!subsystem) log_warning("input: no game controllers (", SDL_GetError(), ")");
  }
  ~Impl() {
    // Members are destroyed after this body, so without the explicit reset the controller would be
    // closed after its subsystem had shut down.
    controller.reset();
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Height of the window an event belongs to, for turning SDL's top-left origin into ours.
  float window_height(Uint32 window_id) {
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    // The event's window may already be gone. The window under the mouse is tried next, and
    // failing that the last size seen is used, 0 before there was one.
    if (window == nullptr) window = SDL_GetMouseFocus();
    if (window != nullptr) {
      int w = 0, h = 0;
      SDL_GetWindowSize(window, &w, &h);
      last_size[0] = w;
      last_size[1] = h;
    }
    return static_cast<float>(last_size[1]);
  }
  float window_width(Uint32 window_id) {
    // Called for its side effect: it refreshes both entries of last_size.
    window_height(window_id);
    return static_cast<float>(last_size[0]);
  }

  void open_controller(int device_index) {
    // The first controller keeps its place; later ones, and joysticks SDL has no controller
    // mapping for, are ignored.
    if (controller || !SDL_IsGameController(device_index)) return;
    controller.reset(SDL_GameControllerOpen(device_index));
    if (!controller) {
      log_warning("input: cannot open game controller ", device_index, " (", SDL_GetError(), ")");
      return;
    }
    // A device index only serves to open the pad. Later events carry the instance id, so that is
    // what gets stored for comparing.
    controller_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller.get()));
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Auto-repeat while a key is held is dropped, so Input sees one press and one release.
        if (e.key.repeat == 0) input.feed_key(key_of(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        // In a window 600 high, SDL's y of 100 from the top becomes 500 from the bottom.
        input.feed_mouse_position(
            Vec2(static_cast<float>(e.motion.x), window_height(e.motion.windowID) - static_cast<float>(e.motion.y)));
        input.feed_mouse_motion(Vec2(static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        // The position goes in before the button, so that the click lands where the pointer was at
        // that moment.
        input.feed_mouse_position(
            Vec2(static_cast<float>(e.button.x), window_height(e.button.windowID) - static_cast<float>(e.button.y)));
        input.feed_mouse_button(mouse_button_of(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        // With the direction flipped ("natural" scrolling) SDL reports the opposite sign;
        // multiplying by -1 undoes it.
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        input.feed_mouse_wheel(Vec2(e.wheel.preciseX, e.wheel.preciseY) * flip);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        // Finger ids are 64-bit; a slot only needs them distinct among the fingers down at once.
        const int id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
        // window_width() has to run first, because it refreshes the height read from last_size
        // right after it.
        const float w = window_width(e.tfinger.windowID), h = static_cast<float>(last_size[1]);
        // SDL gives touches as fractions of the window from the top left: y = 0.25 in a height of
        // 600 becomes 450.
        input.feed_touch(id, Vec2(e.tfinger.x * w, (1.0f - e.tfinger.y) * h), e.type != SDL_FINGERUP);
        break;
      }
      // In this event `which` is a device index; in the removal event below it is an instance id.
      case SDL_CONTROLLERDEVICEADDED: open_controller(e.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (controller && e.cdevice.which == controller_id) {
          controller.reset();
          input.release_gamepad();
          // Another pad may still be plugged in.
          for (int i = 0; i < SDL_NumJoysticks() && !controller; ++i) open_controller(i);
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (controller && e.caxis.which == controller_id) {
          const GamepadAxis axis = axis_of(e.caxis.axis);
          // The 16-bit range is lopsided: -32768 / 32767 falls just below -1 and is clamped.
          float v = std::max(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f);
          // SDL's stick y grows downwards; ours grows upwards.
          if (axis == GamepadAxis::left_y || axis == GamepadAxis::right_y) v = -v;
          input.feed_gamepad_axis(axis, v);
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (controller && e.cbutton.which == controller_id)
          input.feed_gamepad_button(button_of(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.release_devices();
        // Keeps the fallback size current for events whose window can no longer be found.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          last_size[0] = e.window.data1;
          last_size[1] = e.window.data2;
        }
        break;
      // Never cleared again, so every later pump() returns false too.
      case SDL_QUIT: quit = true; break;
      default: break;
    }
  }

  // Held by reference: the Input must outlive this source.
  Input& input;
  bool subsystem = false;
  bool quit = false;
  std::unique_ptr<SDL_GameController, ControllerCloser> controller;
  // Meaningful only while controller is set; it keeps the old id after an unplug, hence the paired
  // tests in handle().
  SDL_JoystickID controller_id = -1;
  int last_size[2] = {0, 0};
};

SdlInputSource::SdlInputSource(Input& input) : m_impl(std::make_unique<Impl>(input)) {}

// Defined here because unique_ptr can only delete Impl where its full type is known.
SdlInputSource::~SdlInputSource() = default;

// The queue is emptied even after a quit event, so input that follows it still reaches Input.
bool SdlInputSource::pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) m_impl->handle(event);
  return !m_impl->quit;
}

}  // namespace hv
