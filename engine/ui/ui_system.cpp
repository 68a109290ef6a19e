/*
 * Runs the UI's share of a frame from on_input: it samples Input, then handles pointers,
 * shortcuts, gamepad focus, queued button events and hover, in that order. A press is hit-tested
 * through topmost and handler_at, and the element found stays in m_captured so that later drags
 * and the release reach it. The public click, press and release only fill m_queue, which run_queue
 * empties on the next on_input. Elements kept between frames are held as Ref and tested for null
 * before use.
 */
#include "engine/ui/ui_system.hpp"

#include <cmath>
#include <utility>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/detail/layout.hpp"
#include "engine/ui/rect_transform.hpp"

namespace hv {

UiSystem::UiSystem(World& world) : m_world(world) {
  m_buttons.reserve(64);
  m_queue.reserve(8);
  m_running.reserve(8);
  m_graphics.reserve(128);
  world.add_system(*this);
  // Buttons enabled before the system existed join now.
  std::vector<Button*> existing;
  world.find_objects_of_type<Button>(existing);
  for (Button* b : existing) add_button(*b);
  std::vector<Canvas*> canvases;
  world.find_objects_of_type<Canvas>(canvases);
  for (Canvas* c : canvases) m_canvases.add(*c);
  std::vector<Graphic*> graphics;
  world.find_objects_of_type<Graphic>(graphics);
  for (Graphic* g : graphics) m_graphic_list.add(*g);
}

UiSystem::~UiSystem() { m_world.remove_system(*this); }

void UiSystem::set_screen_size(float width, float height) {
  // The negated test also refuses NaN, for which every comparison is false. A refused size leaves
  // the previous one in force.
  if (!(width > 0.0f && height > 0.0f)) {
    log_warning("ui: screen size ", width, " x ", height, " ignored; both must be greater than 0");
    return;
  }
  m_screen = Vec2(width, height);
}

Vec2 UiSystem::screen_to_canvas(const Canvas& canvas, Vec2 screen_point) const {
  // The scale factor is pixels per canvas unit: at a factor of 2, pixel (200, 100) is canvas point
  // (100, 50). canvas_to_screen multiplies to go back.
  return screen_point / canvas.scale_factor(m_screen);
}

Vec2 UiSystem::canvas_to_screen(const Canvas& canvas, Vec2 canvas_point) const {
  return canvas_point * canvas.scale_factor(m_screen);
}

// ---- Hit testing ----

Graphic* UiSystem::topmost(Vec2 point, bool screen_point) {
  const std::vector<Graphic*>& graphics = m_graphic_list.ordered(m_world);  // active and enabled, in scene order
  // The walk uses a copy of the list, kept in a member so that its capacity is reused from one
  // call to the next.
  m_graphics.assign(graphics.begin(), graphics.end());
  Graphic* best = nullptr;
  int best_order = 0;
  for (Graphic* g : m_graphics) {
    if (!g->raycast_target) continue;
    detail::ElementLayout layout;
    detail::Affine2 inverse;
    // layout.canvas is read only after element_layout has succeeded, so these two tests must keep
    // their order.
    if (!detail::element_layout(g->game_object(), layout) || !layout.canvas->is_active_and_enabled()) continue;
    // A world canvas has no screen rectangle of its own to hit; see canvas.hpp.
    if (layout.canvas->world_space()) continue;
    // The point is carried back into the element's own space, where the rectangle is axis-aligned
    // even if the element is rotated. Without an inverse that is impossible, so the graphic can't
    // be hit.
    if (!layout.to_canvas.inverse(inverse)) continue;
    const Vec2 p = screen_point ? screen_to_canvas(*layout.canvas, point) : point;
    if (!layout.rect.contains(inverse.apply(p))) continue;
    // Later in scene order draws on top, so an equal sort order replaces the best so far.
    if (best == nullptr || layout.canvas->sort_order >= best_order) {
      best = g;
      best_order = layout.canvas->sort_order;
    }
  }
  m_graphics.clear();
  return best;
}

Graphic* UiSystem::raycast(Vec2 canvas_point) { return topmost(canvas_point, false); }
Graphic* UiSystem::raycast_screen(Vec2 screen_point) { return topmost(screen_point, true); }

// Searches only the topmost graphic's own chain of parents, so a graphic with no Selectable above
// it blocks whatever lies beneath. An element that is not interactive is still returned, and
// likewise blocks; callers or the element itself test for that.
Selectable* UiSystem::handler_at(Vec2 screen_point) {
  Graphic* hit = raycast_screen(screen_point);
  if (hit == nullptr) return nullptr;
  for (const Transform* t = &hit->transform(); t != nullptr; t = t->parent()) {
    const GameObject& object = t->game_object();
    for (std::size_t i = 0; i < object.component_count(); ++i)
      if (auto* s = dynamic_cast<Selectable*>(&object.component(i)); s != nullptr && s->alive()) return s;
  }
  return nullptr;
}

// ---- Frame ----

void UiSystem::pointer(int index, bool down, bool held, bool up, Vec2 position) {
  const PointerEvent event{index, position};
  Ref<Selectable>& captured = m_captured[static_cast<std::size_t>(index)];
  if (down) {
    // A new press while an element is still captured lets go of the old one first, without a
    // click, so that it isn't left pressed.
    if (Selectable* previous = captured.get()) {
      if (m_observer != nullptr) m_observer->on_pointer(PointerAction::release, index, *previous);
      previous->pointer_up(event, false);
    }
    Selectable* target = handler_at(position);
    captured = target;
    if (target != nullptr) {
      if (m_observer != nullptr) m_observer->on_pointer(PointerAction::press, index, *target);
      target->pointer_down(event);
    }
  } else if (held) {
    if (Selectable* target = captured.get()) target->pointer_drag(event);
  } else if (up) {
    Selectable* target = captured.get();
    // The slot is emptied before the callbacks run, so code they trigger already finds this
    // pointer free.
    captured = nullptr;
    if (target != nullptr) {
      // Handlers are compared, not graphics: pressing one image of a button and letting go over
      // another image of the same button is still a click.
      const bool inside = handler_at(position) == target;
      if (m_observer != nullptr) m_observer->on_pointer(inside ? PointerAction::click : PointerAction::release, index, *target);
      target->pointer_up(event, inside);
    }
  }
}

void UiSystem::set_pointers_blocked(bool blocked) {
  if (blocked == m_pointers_blocked) return;
  m_pointers_blocked = blocked;
  if (!blocked) {
    m_last_mouse = Vec2(-1.0f);  // look again where the mouse is now
    return;
  }
  for (std::size_t i = 0; i < m_captured.size(); ++i) {
    Selectable* target = m_captured[i].get();
    // Emptied before pointer_up for the same reason as in pointer: the callback must not find the
    // element still captured.
    m_captured[i] = nullptr;
    if (target != nullptr) target->pointer_up(PointerEvent{static_cast<int>(i), m_last_mouse}, false);
  }
  if (Button* hovered = m_hovered.get()) hovered->m_hovered = false;
  m_hovered = nullptr;
}

void UiSystem::hover(Vec2 mouse) {
  Button* current = m_hovered.get();
  Button* next = current;
  if (mouse != m_last_mouse) {
    m_last_mouse = mouse;
    // A handler that is no Button, such as a slider, casts to null, which ends the hover of the
    // previous button.
    next = dynamic_cast<Button*>(handler_at(mouse));
  }
  if (next != nullptr && !next->is_interactive()) next = nullptr;
  if (next == current) return;
  if (current != nullptr) current->m_hovered = false;
  if (next != nullptr) next->m_hovered = true;
  m_hovered = next;
}

void UiSystem::run_shortcuts(Input& input) {
  // Buttons shown by a click join at the end and wait for the next frame, so one key press
  // never clicks through a chain of screens. Every button on show sharing a key still takes its
  // press; the presses taken are consumed for the rest of the frame once all have run.
  std::array<Key, 8> taken_keys{};
  std::array<GamepadButton, 8> taken_pads{};
  std::size_t keys_taken = 0, pads_taken = 0;
  const std::size_t count = m_buttons.size();
  for (std::size_t i = 0; i < count; ++i) {
    Button* b = m_buttons[i].get();
    // remove_button leaves a null in place, so the indices and count stay valid while listeners
    // disable buttons during this loop.
    if (b == nullptr) continue;
    for (Key key : {b->shortcut, b->alt_shortcut}) {
      if (key == Key::none) continue;
      if (input.get_key_down(key)) {
        // The click depends on the press being accepted. A button that refuses it gets no click
        // and does not cause the key to be consumed.
        if (b->dispatch(ButtonEvent::press)) {
          b->dispatch(ButtonEvent::click);
          if (keys_taken < taken_keys.size()) taken_keys[keys_taken++] = key;
        }
      } else if (input.get_key_up(key)) {
        b->shortcut_up();
      }
    }
    for (GamepadButton pad : {b->pad_shortcut, b->alt_pad_shortcut}) {
      // GamepadButton::count marks an unset pad shortcut, as Key::none does for keys.
      if (pad == GamepadButton::count) continue;
      if (input.get_gamepad_button_down(pad)) {
        if (b->dispatch(ButtonEvent::press)) {
          b->dispatch(ButtonEvent::click);
          if (pads_taken < taken_pads.size()) taken_pads[pads_taken++] = pad;
        }
      } else if (input.get_gamepad_button_up(pad)) {
        b->shortcut_up();
      }
    }
  }
  for (std::size_t i = 0; i < keys_taken; ++i) input.consume(taken_keys[i]);
  for (std::size_t i = 0; i < pads_taken; ++i) input.consume(taken_pads[i]);
}

Vec2 UiSystem::screen_center(const Button& button) const {
  const auto* rect = button.game_object().get_component<RectTransform>();
  const Canvas* canvas = button.game_object().get_component_in_parent<Canvas>();
  // A button without a RectTransform or a parent canvas is treated as sitting at the screen's
  // bottom left corner.
  if (rect == nullptr || canvas == nullptr) return Vec2(0.0f);
  const auto corners = rect->world_corners();
  return canvas_to_screen(*canvas, (corners[0] + corners[2]) * 0.5f);
}

void UiSystem::navigate(Input& input) {
  Button* focus = m_focus.get();
  // Done before the direction is read, so a move in the same frame starts without focus and takes
  // the first usable button.
  if (focus != nullptr && !(focus->is_active_and_enabled() && focus->interactable && focus->navigable)) {
    focus->m_focused = false;
    m_focus = nullptr;
    focus = nullptr;
  }
  Vec2 dir{0.0f};
  // Later assignments win when several inputs arrive together: right over left, the stick over the
  // d-pad, and a vertical flick over a horizontal one.
  if (input.get_gamepad_button_down(GamepadButton::dpad_up)) dir = {0.0f, 1.0f};
  if (input.get_gamepad_button_down(GamepadButton::dpad_down)) dir = {0.0f, -1.0f};
  if (input.get_gamepad_button_down(GamepadButton::dpad_left)) dir = {-1.0f, 0.0f};
  if (input.get_gamepad_button_down(GamepadButton::dpad_right)) dir = {1.0f, 0.0f};
  const Vec2 stick{input.get_gamepad_axis(GamepadAxis::left_x), input.get_gamepad_axis(GamepadAxis::left_y)};
  // True only on the frame that crosses the threshold: going from 0.3 to 0.7 counts, staying at
  // 0.7 does not, so a held stick moves the focus once.
  const auto flick = [](float now, float was) { return std::fabs(now) > 0.5f && std::fabs(was) <= 0.5f; };
  if (flick(stick.x, m_stick_was.x)) dir = {stick.x > 0.0f ? 1.0f : -1.0f, 0.0f};
  if (flick(stick.y, m_stick_was.y)) dir = {0.0f, stick.y > 0.0f ? 1.0f : -1.0f};
  m_stick_was = stick;

  if (dir != Vec2(0.0f)) {
    Button* best = nullptr;
    float best_score = 0.0f;
    const Vec2 from = focus != nullptr ? screen_center(*focus) : Vec2(0.0f);
    for (const Ref<Button>& r : m_buttons) {
      Button* b = r.get();
      if (b == nullptr || b == focus || !b->navigable || !b->interactable || !b->is_active_and_enabled()) continue;
      if (focus == nullptr) {  // the first on show
        best = b;
        break;
      }
      const Vec2 d = screen_center(*b) - from;
      const float along = glm::dot(d, dir);
      // Skips buttons behind or level with the focus, so moving up from a row never picks a
      // neighbour in that row.
      if (along <= 1.0f) continue;
      const float across = std::fabs(d.x * dir.y - d.y * dir.x);
      // Moving right, a button at offset (100, 10) scores 100 + 2 * 10 = 120 and one at (60, 50)
      // scores 60 + 2 * 50 = 160. The lower score wins, so the farther but straighter button gets
      // the focus.
      const float score = along + 2.0f * across;  // prefer what lies straight ahead
      if (best == nullptr || score < best_score) {
        best = b;
        best_score = score;
      }
    }
    if (best != nullptr) {
      if (focus != nullptr) focus->m_focused = false;
      best->m_focused = true;
      m_focus = best;
      focus = best;
    }
  }
  // focus already names the newly chosen button, so a direction and this button pressed in one
  // frame click the new target.
  if (focus != nullptr && input.get_gamepad_button_down(GamepadButton::south)) {
    if (focus->dispatch(ButtonEvent::press)) focus->dispatch(ButtonEvent::click);
    focus->shortcut_up();
    // Consumed whether or not the press was accepted, unlike in run_shortcuts.
    input.consume(GamepadButton::south);
  }
}

void UiSystem::run_queue() {
  // Swapping lets listeners queue more events while this batch is walked: those land in m_queue
  // and wait for the next frame, and the vector being iterated never reallocates.
  std::swap(m_queue, m_running);
  for (const Queued& q : m_running) {
    Button* b = q.button.get();
    if (b == nullptr) {
      log_warning("ui: a queued button event was dropped: the button was destroyed");
      continue;
    }
    // The button passed this check when it was queued, but may have been hidden or disabled since,
    // even by an earlier event of this batch.
    if (Status usable = check(*b); !usable) {
      log(LogLevel::warning, "ui: queued event skipped: " + usable.text() + " now", object_path(b->game_object()));
      continue;
    }
    if (q.event == ButtonEvent::click) {
      b->dispatch(ButtonEvent::press);
      b->dispatch(ButtonEvent::release);
      b->dispatch(ButtonEvent::click);
    } else {
      b->dispatch(q.event);
    }
  }
  m_running.clear();
}

void UiSystem::on_input(float) {
  if (Input* input = m_world.find_system<Input>()) {
    // Must come first, as the steps below read this frame's presses and positions from the sample.
    input->sample();
    if (!m_pointers_blocked) {
      pointer(0, input->get_mouse_button_down(0), input->get_mouse_button(0), input->get_mouse_button_up(0),
              input->mouse_position());
      const auto touches = input->touches();
      for (std::size_t i = 0; i < touches.size(); ++i) {
        const Touch& t = touches[i];
        // Touch i uses slot 1 + i because slot 0 belongs to the mouse; m_captured is sized 1 +
        // Input::k_max_touches to match.
        pointer(1 + static_cast<int>(i), t.down, t.held, t.up, t.position);
      }
    }
    if (m_shortcuts) run_shortcuts(*input);
    navigate(*input);
    run_queue();
    // Hover runs after the clicks, so a hovered button they disabled loses its highlight in the
    // same frame.
    if (!m_pointers_blocked) hover(input->mouse_position());
  } else {
    run_queue();
  }
  // Erasing waits until here, when the loops over m_buttons have finished.
  std::erase_if(m_buttons, [](const Ref<Button>& b) { return b.is_null(); });
}

void UiSystem::on_scene_unloaded() {
  // Captured elements are dropped without a pointer_up, and queued events are discarded so that
  // none carries over into the next scene.
  for (auto& c : m_captured) c = nullptr;
  m_hovered = nullptr;
  m_focus = nullptr;
  // No on-screen mouse position equals (-1, -1), so the next hover does a fresh lookup even if the
  // mouse has not moved.
  m_last_mouse = Vec2(-1.0f);
  m_queue.clear();
  std::erase_if(m_buttons, [](const Ref<Button>& b) { return b.is_null(); });
}

// ---- Buttons ----

void UiSystem::add_button(Button& button) {
  // Keeps each button listed once, so a shortcut can't fire twice for it. A removed button's entry
  // is null and does not match, so one that is enabled again joins at the end.
  for (const Ref<Button>& b : m_buttons)
    if (b == &button) return;
  m_buttons.emplace_back(&button);
}

void UiSystem::remove_button(Button& button) {
  // Nulled rather than erased: the shortcut loop may be walking the list.
  for (Ref<Button>& b : m_buttons)
    if (b == &button) b = nullptr;
}

// ---- Control protocol ----

Status UiSystem::check(const Button& button) const {
  // Activity is tested first, so a button that fails both tests is reported as inactive.
  if (!button.is_active_and_enabled()) return Status::failure("button " + object_path(button.game_object()) + " is inactive");
  if (!button.interactable) return Status::failure("button " + object_path(button.game_object()) + " is not interactable");
  return {};
}

Status UiSystem::enqueue(Button& button, ButtonEvent event) {
  // An unusable button is refused here so that the caller learns of it at once; nothing is queued
  // in that case.
  if (Status usable = check(button); !usable) return usable;
  m_queue.push_back({Ref<Button>(&button), event});
  return {};
}

Status UiSystem::click(Button& button) { return enqueue(button, ButtonEvent::click); }
Status UiSystem::press(Button& button) { return enqueue(button, ButtonEvent::press); }
Status UiSystem::release(Button& button) { return enqueue(button, ButtonEvent::release); }

}  // namespace hv
