#pragma once
// What the bot plays through, and the plain result its actions return.
//
// The bot reads the game and acts on it only through control-protocol requests (find, inspect,
// get, store_get, services, axis, button, click, press, release), answered at once without
// running a frame, and moves time only by step_frame(), one frame per call. A headless run steps
// the world; the windowed demo runs one real frame (devices pumped, world stepped, picture drawn
// and presented).
//
// Handing over: when step_frame() returns false the bot no longer has the controls (the player
// pressed a key, clicked or touched, or the game closed). The bot then lets go of what it holds
// (the stick back to rest, held buttons released) with its last requests, and from then on asks
// nothing: every action returns a failed Result saying so, so the level scripts unwind at once.

#include <sstream>
#include <string>
#include <utility>

#include "engine/core/reflect.hpp"

namespace autoplay {

/// An action's outcome: ok, or not with a message saying where things stood.
struct Result {
  bool ok = true;
  std::string message;

  explicit operator bool() const { return ok; }
  static Result success() { return {}; }
  template <typename... Parts>
  static Result failure(const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    return {false, text.str()};
  }
};

class Game {
public:
  virtual ~Game() = default;
  /// Answers one protocol request that runs no frame.
  virtual hv::Json ask(const hv::Json& request) = 0;
  /// Runs one frame of play; false once the bot no longer has the controls.
  virtual bool step_frame() = 0;
};

}  // namespace autoplay
