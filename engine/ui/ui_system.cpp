#include "engine/ui/ui_system.hpp"

#include <utility>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/detail/layout.hpp"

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
  if (!(width > 0.0f && height > 0.0f)) {
    log_warning("ui: screen size ", width, " x ", height, " ignored; both must be greater than 0");
    return;
  }
  m_screen = Vec2(width, height);
}

Vec2 UiSystem::screen_to_canvas(const Canvas& canvas, Vec2 screen_point) const {
  return screen_point / canvas.scale_factor(m_screen);
}

Vec2 UiSystem::canvas_to_screen(const Canvas& canvas, Vec2 canvas_point) const {
  return canvas_point * canvas.scale_factor(m_screen);
}

// ---- Hit testing ----

Graphic* UiSystem::topmost(Vec2 point, bool screen_point) {
  const std::vector<Graphic*>& graphics = m_graphic_list.ordered(m_world);  // active and enabled, in scene order
  m_graphics.assign(graphics.begin(), graphics.end());
  Graphic* best = nullptr;
  int best_order = 0;
  for (Graphic* g : m_graphics) {
    if (!g->raycast_target) continue;
    detail::ElementLayout layout;
    detail::Affine2 inverse;
    if (!detail::element_layout(g->game_object(), layout) || !layout.canvas->is_active_and_enabled()) continue;
    // A world canvas has no screen rectangle of its own to hit; see canvas.hpp.
    if (layout.canvas->world_space()) continue;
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
    captured = nullptr;
    if (target != nullptr) {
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
    next = dynamic_cast<Button*>(handler_at(mouse));
  }
  if (next != nullptr && !next->is_interactive()) next = nullptr;
  if (next == current) return;
  if (current != nullptr) current->m_hovered = false;
  if (next != nullptr) next->m_hovered = true;
  m_hovered = next;
}

void UiSystem::run_shortcuts(const Input& input) {
  // Buttons shown by a click join at the end and wait for the next frame, so one key press
  // never clicks through a chain of screens.
  const std::size_t count = m_buttons.size();
  for (std::size_t i = 0; i < count; ++i) {
    Button* b = m_buttons[i].get();
    if (b == nullptr || b->shortcut == Key::none) continue;
    if (input.get_key_down(b->shortcut))
      b->shortcut_down();
    else if (input.get_key_up(b->shortcut))
      b->shortcut_up();
  }
}

void UiSystem::run_queue() {
  std::swap(m_queue, m_running);
  for (const Queued& q : m_running) {
    Button* b = q.button.get();
    if (b == nullptr) {
      log_warning("ui: a queued button event was dropped: the button was destroyed");
      continue;
    }
    std::string why;
    if (!check(*b, why)) {
      log(LogLevel::warning, "ui: queued event skipped: " + why + " now", object_path(b->game_object()));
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
    input->sample();
    if (!m_pointers_blocked) {
      pointer(0, input->get_mouse_button_down(0), input->get_mouse_button(0), input->get_mouse_button_up(0),
              input->mouse_position());
      const auto touches = input->touches();
      for (std::size_t i = 0; i < touches.size(); ++i) {
        const Touch& t = touches[i];
        pointer(1 + static_cast<int>(i), t.down, t.held, t.up, t.position);
      }
    }
    if (m_shortcuts) run_shortcuts(*input);
    run_queue();
    if (!m_pointers_blocked) hover(input->mouse_position());
  } else {
    run_queue();
  }
  std::erase_if(m_buttons, [](const Ref<Button>& b) { return b.is_null(); });
}

void UiSystem::on_scene_unloaded() {
  for (auto& c : m_captured) c = nullptr;
  m_hovered = nullptr;
  m_last_mouse = Vec2(-1.0f);
  m_queue.clear();
  std::erase_if(m_buttons, [](const Ref<Button>& b) { return b.is_null(); });
}

// ---- Buttons ----

void UiSystem::add_button(Button& button) {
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

bool UiSystem::check(Button& button, std::string& error) const {
  if (!button.is_active_and_enabled()) {
    error = "button " + object_path(button.game_object()) + " is inactive";
    return false;
  }
  if (!button.interactable) {
    error = "button " + object_path(button.game_object()) + " is not interactable";
    return false;
  }
  return true;
}

bool UiSystem::enqueue(Button& button, ButtonEvent event, std::string& error) {
  if (!check(button, error)) return false;
  m_queue.push_back({Ref<Button>(&button), event});
  return true;
}

bool UiSystem::click(Button& button, std::string& error) { return enqueue(button, ButtonEvent::click, error); }
bool UiSystem::press(Button& button, std::string& error) { return enqueue(button, ButtonEvent::press, error); }
bool UiSystem::release(Button& button, std::string& error) { return enqueue(button, ButtonEvent::release, error); }

}  // namespace hv
