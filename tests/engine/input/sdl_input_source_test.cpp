/*
 * Posts hand-made events to SDL's own queue and checks what the engine reports once they have
 * passed through the input source. The key and mouse tests push events, let pump() take them, then
 * step the world before asking the input for its state. The fixture starts and quits SDL around
 * each test, so no test depends on events left by another.
 */
#include "engine/input/sdl_input_source.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"

namespace {

void push_key(Uint32 type, SDL_Scancode code, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat;
  SDL_PushEvent(&e);
}

void push_mouse_button(Uint32 type, Uint8 button, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.which = which;
  SDL_PushEvent(&e);
}

struct SdlInputSourceTest : ::testing::Test {
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }
};

TEST_F(SdlInputSourceTest, KeysAreReadByScanCodeAndRepeatsMakeNoPresses) {
  hv::World world;
  hv::Input input(world);
  hv::SdlInputSource source(input);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_W);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_KP_0);
  ASSERT_TRUE(source.pump());
  world.step();
  EXPECT_TRUE(input.get_key_down(hv::Key::w));
  EXPECT_TRUE(input.get_key_down(hv::Key::keypad0));
  EXPECT_EQ(input.get_axis_raw("Vertical"), 1.0f);

  // Release and repeat go through one pump, in this order: if the repeat counted as a press, w
  // would read as held again.
  push_key(SDL_KEYUP, SDL_SCANCODE_W);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_W, 1);  // a late auto-repeat after the release
  source.pump();
  world.step();
  EXPECT_TRUE(input.get_key_up(hv::Key::w));
  EXPECT_FALSE(input.get_key(hv::Key::w));
}

TEST_F(SdlInputSourceTest, MouseButtonsMapToEngineIndicesAndTouchSynthesisedClicksAreSkipped) {
  hv::World world;
  hv::Input input(world);
  hv::SdlInputSource source(input);
  // SDL numbers left 1 and right 3, the engine 0 and 1, so a number passed on unchanged would fail
  // here.
  push_mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
  push_mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
  source.pump();
  world.step();
  EXPECT_TRUE(input.get_mouse_button_down(1));
  EXPECT_FALSE(input.get_mouse_button(0));
}

TEST_F(SdlInputSourceTest, PumpAnswersFalseOnceTheUserAsksToQuit) {
  hv::World world;
  hv::Input input(world);
  hv::SdlInputSource source(input);
  EXPECT_TRUE(source.pump());
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_FALSE(source.pump());
}

}  // namespace
