// From the main menu to the end of level 1 with the devices a person holds: once with the keyboard
// and the mouse, once by touch alone. Input arrives only as the windowed game's device source
// delivers it (keys, pointer position and buttons, fingers), so the on-screen controls, their key
// shortcuts and the joystick are what plays, never a protocol operation or a method call.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "app/game_host.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/input/key.hpp"
#include "engine/ui/detail/layout.hpp"
#include "engine/ui/text.hpp"
#include "savekeys/keys.hpp"
#include "support/host_settings.hpp"

namespace {

constexpr std::string_view k_message = "Canvas/Screen5_Message";
constexpr std::string_view k_clear = "Canvas/Screen2_LevelClear";
constexpr std::string_view k_text = "Canvas/Screen5_Message/Textbox";
constexpr std::string_view k_controls = "Canvas/Screen0_PlayView/RabbitControls/";

class DevicePlay : public ::testing::Test {
protected:
  static hopvale::HostSettings settings() { return test_support::in_memory_host(); }

  void SetUp() override {
    hv::set_log_to_stderr(false);
    ASSERT_TRUE(host.ok()) << host.error();
    input = host.world().find_system<hv::Input>();
    ASSERT_NE(input, nullptr);
    // Level 0 is behind this player; the menu takes it into level 1.
    keys::write(host.store(), keys::level, 1);
    std::string error;
    ASSERT_TRUE((error = host.start(0).text()).empty()) << error;
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  hv::World& world() { return host.world(); }
  void step(int frames = 1) { world().step_frames(frames); }

  hv::GameObject* object(std::string_view path) { return world().resolve_path(path); }
  bool shown(std::string_view path) {
    const hv::GameObject* o = object(path);
    return o != nullptr && o->active_in_hierarchy();
  }
  bool step_until_shown(std::string_view path, int limit) {
    for (int i = 0; i < limit && !shown(path); ++i) step();
    return shown(path);
  }
  hv::Vec3 position(std::string_view path) {
    const hv::GameObject* o = object(path);
    return o != nullptr ? o->transform().position() : hv::Vec3(0.0f);
  }
  std::string text_of(std::string_view path) {
    const hv::GameObject* o = object(path);
    const auto* t = o != nullptr ? o->get_component<hv::Text>() : nullptr;
    return t != nullptr ? std::string(t->text()) : std::string();
  }

  /// Where a control sits on the screen (pixels, origin bottom left), as the player sees it.
  hv::Vec2 on_screen(std::string_view path) {
    const hv::GameObject* o = object(path);
    hv::detail::ElementLayout layout;
    if (o == nullptr || !hv::detail::element_layout(*o, layout)) {
      ADD_FAILURE() << "no control " << path << " on the screen";
      return hv::Vec2(-1.0f);
    }
    return layout.to_canvas.apply(layout.rect.center()) * layout.canvas->scale_factor();
  }

  // The mouse: move over the control, press and release the left button.
  void mouse_click(std::string_view path) {
    ASSERT_TRUE(shown(path)) << path << " is not on show";
    input->feed_mouse_position(on_screen(path));
    input->feed_mouse_button(0, true);
    step();
    input->feed_mouse_button(0, false);
    step();
  }
  // A finger: down on the control and up again.
  void tap(std::string_view path) {
    ASSERT_TRUE(shown(path)) << path << " is not on show";
    const hv::Vec2 at = on_screen(path);
    input->feed_touch(k_tap_finger, at, true);
    step();
    input->feed_touch(k_tap_finger, at, false);
    step();
  }
  void key_press(hv::Key key) {
    input->feed_key(key, true);
    step();
    input->feed_key(key, false);
    step();
  }

  enum class Device { keyboard, touch };

  // Walks the rabbit until it is within `radius` of `target` (ground distance), or `until` is shown
  // (a screen that covers the controls ends the walk as it would for a person), or `budget` frames pass. The play camera keeps its heading, so screen up is world +z and screen right world +x:
  // the keyboard holds the arrow keys of the way to go, the finger drags the stick that way.
  bool walk_to(Device device, hv::Vec3 target, float radius, std::string_view until = {}, int budget = 3000) {
    const hv::Vec2 stick = on_screen("Canvas/Screen0_PlayView/MoveStick");
    bool finger_down = false;
    hv::Key held_x = hv::Key::none, held_z = hv::Key::none;
    auto hold = [&](hv::Key& held, hv::Key want) {
      if (held == want) return;
      if (held != hv::Key::none) input->feed_key(held, false);
      if (want != hv::Key::none) input->feed_key(want, true);
      held = want;
    };
    bool arrived = false;
    for (int frame = 0; frame < budget; frame += k_steer_every) {
      const hv::Vec3 d = target - position("Rabbit");
      const hv::Vec2 flat(d.x, d.z);
      if (glm::length(flat) <= radius || (!until.empty() && shown(until))) {
        arrived = true;
        break;
      }
      const hv::Vec2 dir = flat / glm::length(flat);
      if (device == Device::keyboard) {
        hold(held_x, dir.x > 0.38f ? hv::Key::d : dir.x < -0.38f ? hv::Key::a : hv::Key::none);
        hold(held_z, dir.y > 0.38f ? hv::Key::w : dir.y < -0.38f ? hv::Key::s : hv::Key::none);
      } else {
        if (!finger_down) {
          input->feed_touch(k_stick_finger, stick, true);
          step();
          finger_down = true;
        }
        input->feed_touch(k_stick_finger, stick + dir * 90.0f, true);
      }
      step(k_steer_every);
    }
    hold(held_x, hv::Key::none);
    hold(held_z, hv::Key::none);
    if (finger_down) input->feed_touch(k_stick_finger, stick, false);
    step(30);  // come to a stop
    return arrived;
  }

  // Level 1 from the menu's Play button to the next level's start, on one device.
  void play_level_one(Device device) {
    auto press = [&](std::string_view path) { device == Device::keyboard ? mouse_click(path) : tap(path); };

    ASSERT_TRUE(step_until_shown("Canvas/Screen1_Home", 3000)) << "the menu never reached its home screen";
    press("Canvas/Screen1_Home/PlayButton");
    ASSERT_TRUE(step_until_shown("Canvas/Screen2_Shop/StartButton", 120));
    press("Canvas/Screen2_Shop/StartButton");
    ASSERT_TRUE(step_until_shown("Rabbit", 3000)) << "the gameplay scene never came up";

    ASSERT_TRUE(step_until_shown(k_message, 60));
    EXPECT_EQ(text_of(k_text), "Find Clan_Member ");
    press(std::string(k_message) + "/CloseButton");
    ASSERT_FALSE(shown(k_message));

    ASSERT_TRUE(walk_to(device, position("clan_member"), 2.5f, k_message)) << "the rabbit never reached the clan member";
    ASSERT_TRUE(step_until_shown(k_message, 10)) << "meeting the clan member showed no message";
    EXPECT_EQ(text_of(k_text), "Welcome My Friend Let's Go For a Home");
    press(std::string(k_message) + "/CloseButton");

    // Ask it along, then lead it home.
    if (device == Device::keyboard) {
      key_press(hv::Key::f);
    } else {
      tap(std::string(k_controls) + "FollowButton");
    }
    ASSERT_TRUE(walk_to(device, position("Home_Cube"), 1.5f)) << "the rabbit never got home";
    ASSERT_TRUE(step_until_shown(k_clear, 60 * 20)) << "the clan member never came home with the rabbit";
    EXPECT_EQ(keys::read(host.store(), keys::level), 2);

    press(std::string(k_clear) + "/NextButton");
    step(30);  // the objective message, then the reload 0.1 s later
    ASSERT_TRUE(step_until_shown(k_message, 60));
    EXPECT_EQ(text_of(k_text), " Kill  an Ant ");
    EXPECT_EQ(keys::read(host.store(), keys::level), 2);
  }

  static constexpr int k_steer_every = 5;
  static constexpr int k_tap_finger = 1;
  static constexpr int k_stick_finger = 2;

  hopvale::GameHost host{settings()};
  hv::Input* input = nullptr;
};

TEST_F(DevicePlay, KeyboardAndMouseTakeThePlayerFromTheMenuThroughLevelOne) { play_level_one(Device::keyboard); }

TEST_F(DevicePlay, TouchAloneTakesThePlayerFromTheMenuThroughLevelOne) { play_level_one(Device::touch); }

}  // namespace
