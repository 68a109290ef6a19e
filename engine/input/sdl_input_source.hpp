#pragma once
// The windowed game's device source: reads SDL's event queue and feeds the keyboard, mouse,
// gamepad and touches into Input. Keys are read by scan code (physical position). Mouse
// positions are turned into the engine's screen space (pixels, origin at the bottom left, y up)
// using the height of the window the event belongs to. The first game controller plugged in is
// used; unplugging it lets go of everything it held. Losing the window's focus lets go of every
// device key and button, so nothing stays stuck down. Touches are read as touches; the mouse
// events SDL synthesises from them are skipped.
// SDL must be initialised (video) by the caller; this opens the game-controller subsystem itself.

#include <memory>

namespace hv {

class Input;

class SdlInputSource {
public:
  explicit SdlInputSource(Input& input);
  ~SdlInputSource();
  SdlInputSource(const SdlInputSource&) = delete;
  SdlInputSource& operator=(const SdlInputSource&) = delete;

  /// Polls every pending SDL event once per frame, before the world steps; false when the user
  /// asked to quit (window closed).
  bool pump();

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace hv
