#pragma once
// A world with input and UI systems, a 1280×720 canvas, helpers that build UI elements in a
// line or two, a mouse and touches to drive them frame by frame, and a behaviour whose
// described methods record every bound call.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/binding.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/register.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/touch_controls.hpp"
#include "engine/ui/ui_system.hpp"

namespace ui_test {

/// Records its bound calls as text ("record 3", "note up", "level 0.5", "ping").
class Recorder : public hv::Behaviour {
public:
  std::vector<std::string> calls;
  hv::Ref<hv::GameObject> to_show;  ///< Shown by show().
  hv::Ref<hv::Slider> slider;       ///< Set to `echo` by echo_value(), from inside its own event.
  float echo = 0.0f;
  int tallies = 0;  ///< Counted by tally(), which allocates nothing.

  void ping() { calls.push_back("ping"); }
  void record(int n) { calls.push_back("record " + std::to_string(n)); }
  void note(std::string text) { calls.push_back("note " + text); }
  void flag(bool on) { calls.push_back(on ? "flag on" : "flag off"); }
  void level(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "level %g", static_cast<double>(v));
    calls.push_back(buffer);
  }
  void show() {
    calls.push_back("show");
    if (hv::GameObject* g = to_show.get()) g->set_active(true);
  }
  void tally(float) { ++tallies; }
  void echo_value() {
    calls.push_back("echo");
    if (hv::Slider* s = slider.get()) s->set_value(echo);
  }

  static void describe(hv::Describer<Recorder>& d) {
    d.method("ping", &Recorder::ping);
    d.method("record", &Recorder::record);
    d.method("note", &Recorder::note);
    d.method("flag", &Recorder::flag);
    d.method("level", &Recorder::level);
    d.method("show", &Recorder::show);
    d.method("echo_value", &Recorder::echo_value);
    d.method("tally", &Recorder::tally);
  }
};

inline void register_types() {
  hv::register_ui_types();
  hv::ClassRegistry::instance().add<Recorder>("Recorder");
}

class UiTest : public ::testing::Test {
protected:
  UiTest() {
    register_types();
    canvas_object = &world.create_object("Canvas");
    canvas = &canvas_object->add_component<hv::Canvas>();
    recorder_object = &world.create_object("Recorder");
    recorder = &recorder_object->add_component<Recorder>();
  }

  /// A UI element with a RectTransform (anchors and pivot centred unless changed) and an Image.
  hv::GameObject& element(std::string_view name, hv::Vec2 position, hv::Vec2 size, hv::GameObject* parent = nullptr) {
    hv::GameObject& go = world.create_object(name, &(parent ? parent : canvas_object)->transform());
    auto& rect = go.add_component<hv::RectTransform>();
    rect.size_delta = size;
    rect.set_anchored_position(position);
    go.add_component<hv::Image>();
    return go;
  }
  /// A 200×100 button whose centre is `position` from the canvas centre.
  hv::Button& button(std::string_view name, hv::Vec2 position = {0, 0}, hv::GameObject* parent = nullptr) {
    return element(name, position, {200, 100}, parent).add_component<hv::Button>();
  }
  hv::Binding bind(std::string method, hv::Json arg = nullptr) {
    return hv::Binding{recorder_object, "Recorder", std::move(method), std::move(arg)};
  }

  // Screen points: the default screen is 1280×720, so the canvas centre is (640, 360).
  void mouse_down(hv::Vec2 at) {
    input.feed_mouse_position(at);
    input.feed_mouse_button(0, true);
    world.step();
  }
  void mouse_move(hv::Vec2 to) {
    input.feed_mouse_position(to);
    world.step();
  }
  void mouse_up(hv::Vec2 at) {
    input.feed_mouse_position(at);
    input.feed_mouse_button(0, false);
    world.step();
  }
  void mouse_click(hv::Vec2 at) {
    mouse_down(at);
    mouse_up(at);
  }

  std::vector<std::string>& calls() { return recorder->calls; }

  hv::World world;
  hv::Input input{world};
  hv::UiSystem ui{world};
  hv::GameObject* canvas_object = nullptr;
  hv::Canvas* canvas = nullptr;
  hv::GameObject* recorder_object = nullptr;
  Recorder* recorder = nullptr;
  static constexpr hv::Vec2 k_centre{640.0f, 360.0f};
};

}  // namespace ui_test
