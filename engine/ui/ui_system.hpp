#pragma once
// The UI's frame work, in step 4 after the input is sampled (the UI system samples Input itself
// when it runs first, so the two may be added in any order):
//   1. pointers: the mouse's left button and every touch; a press goes to the handler of the
//      topmost graphic under it, drags and the release to the element it pressed;
//   2. button shortcuts (key down presses and clicks, key up releases; the same for a button's
//      second key and gamepad button), each press a button takes consumed for the frame; then the
//      gamepad focus: a d-pad press or a flick of the left stick (past half way) moves it to the
//      nearest navigable button on show in that direction (the first one in scene order when none
//      has it), A clicks the focused button; the focus drops when its button hides;
//   3. the protocol's clicks, presses and releases queued since the last frame, in order;
//   4. the mouse's hover: looked up again only when the mouse moved (or the hovered button
//      stopped being interactive), so a still mouse costs no raycast.
// Every event is checked for active and interactable when it is dispatched.
//
// Screen space is pixels with the origin at the bottom left and y up; each canvas maps it to its
// own canvas units (canvas.hpp). Pointers and raycasts see screen canvases only: world-space
// canvases (health bars over creatures) take no pointer events, though their buttons still
// answer shortcut keys and the protocol's clicks by path.

#include <array>
#include <string>
#include <vector>

#include "engine/core/component_list.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"

namespace hv {

/// What a pointer did to the UI element it pressed: pressed it, or let go over it (click) or off it (release).
enum class PointerAction : std::uint8_t { press, click, release };

/// Sees every pointer press and let-go the UI dispatches, just before the element gets it (a
/// session recorder writes them by object path). Called on the game thread in step 4.
class UiObserver {
public:
  virtual ~UiObserver() = default;
  /// `pointer` is 0 for the mouse, 1 + the touch slot for a finger.
  virtual void on_pointer(PointerAction action, int pointer, const Selectable& target) = 0;
};

class UiSystem final : public System {
public:
  static constexpr Vec2 k_default_screen{1280.0f, 720.0f};

  explicit UiSystem(World& world);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  /// Screen size in pixels (the window's size in windowed play). [Limits: both > 0; others are ignored]
  void set_screen_size(float width, float height);
  Vec2 screen_size() const { return m_screen; }
  Vec2 screen_to_canvas(const Canvas& canvas, Vec2 screen_point) const;
  Vec2 canvas_to_screen(const Canvas& canvas, Vec2 canvas_point) const;

  /// The topmost graphic at a point given in canvas units (tested in every canvas's own space):
  /// an active, enabled raycast target of a screen canvas whose rectangle holds the point; higher
  /// sort_order canvases first, then later in scene order. Null when there is none.
  Graphic* raycast(Vec2 canvas_point);
  /// The same for a screen point, converted per canvas.
  Graphic* raycast_screen(Vec2 screen_point);

  // ---- Control protocol ----
  /// Queues a click (press, release, then click, as a tap would) for step 4 of the next frame.
  /// Refused at once with "button PATH is inactive" / "button PATH is not interactable".
  Status click(Button& button);
  /// Queues a press (on_press; the button shows pressed until a release).
  Status press(Button& button);
  /// Queues a release (on_release).
  Status release(Button& button);

  /// Reports pointer presses and let-gos to `observer` (not owned; null stops).
  void set_observer(UiObserver* observer) { m_observer = observer; }

  /// Whether button shortcut keys act (desktop play); on by default.
  void set_shortcuts_enabled(bool on) { m_shortcuts = on; }
  /// While blocked, pointers (mouse and touches) reach no element and hover nothing: something
  /// drawn over the UI, such as a full-screen ad, takes them. Blocking lets go of every pressed
  /// element without a click. Shortcut keys and the protocol still act.
  void set_pointers_blocked(bool blocked);
  bool pointers_blocked() const { return m_pointers_blocked; }

  void on_input(float dt) override;
  void on_scene_unloaded() override;

  /// Buttons join while active and enabled (for their shortcuts).
  void add_button(Button& button);
  void remove_button(Button& button);
  /// Canvases and graphics join while active and enabled; a system made later adopts the enabled ones.
  void add(Canvas& canvas) { m_canvases.add(canvas); }
  void remove(Canvas& canvas) { m_canvases.remove(canvas); }
  void add(Graphic& graphic) { m_graphic_list.add(graphic); }
  void remove(Graphic& graphic) { m_graphic_list.remove(graphic); }
  /// Active and enabled canvases, in scene order (the renderer draws from it).
  const std::vector<Canvas*>& canvases() { return m_canvases.ordered(m_world); }

private:
  struct Queued {
    Ref<Button> button;
    ButtonEvent event;
  };
  static constexpr int k_pointers = 1 + Input::k_max_touches;

  Status check(const Button& button) const;
  Status enqueue(Button& button, ButtonEvent event);
  Graphic* topmost(Vec2 point, bool screen_point);
  Selectable* handler_at(Vec2 screen_point);
  void pointer(int index, bool down, bool held, bool up, Vec2 position);
  void run_shortcuts(Input& input);
  void navigate(Input& input);
  Vec2 screen_center(const Button& button) const;
  void hover(Vec2 mouse);
  void run_queue();

  World& m_world;
  Vec2 m_screen = k_default_screen;
  bool m_shortcuts = true;
  bool m_pointers_blocked = false;
  std::array<Ref<Selectable>, k_pointers> m_captured{};
  std::vector<Ref<Button>> m_buttons;
  Ref<Button> m_hovered;
  Vec2 m_last_mouse{-1.0f};
  std::vector<Queued> m_queue;
  std::vector<Queued> m_running;
  std::vector<Graphic*> m_graphics;
  ComponentList<Canvas> m_canvases;
  ComponentList<Graphic> m_graphic_list;
  UiObserver* m_observer = nullptr;
  Ref<Button> m_focus;
  Vec2 m_stick_was{0.0f};
};

}  // namespace hv
