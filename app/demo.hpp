#pragma once
// The demo (`hopvale --demo`): the playthrough bot (autoplay/) plays the story from level 0 in a
// fresh store held in memory (no save on disk is read or written), through level 9, where it
// fights the snakes until they are down or the level is lost, and taps Menu back to the main menu.
// Every frame the bot steps is one frame of the run: headless a world step, in a window one real
// frame (devices, world, picture).
//
// Handing over: a key, a mouse button, a finger or a gamepad button going down (a device feed,
// not the bot's own requests) hands control to the player at the end of that frame. The bot lets
// go of the stick and its buttons and asks nothing more, and the session goes on as normal play
// with the same store in memory. Mouse motion alone does not hand over.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "autoplay/game.hpp"
#include "autoplay/story.hpp"
#include "engine/input/device_event.hpp"

namespace hopvale {

/// The scene the demo plays in: the story's.
inline constexpr int k_demo_scene = 1;
/// A stored level past the last: play_demo goes through level 9 and back to the main menu.
inline constexpr int k_demo_to_menu = autoplay::k_last_level + 1;

/// `base` with what the demo needs: a fresh store in memory, and full-screen ads that end on their
/// own (the bot has no thumb for an ad's close control).
HostSettings demo_host_settings(HostSettings base);
/// Writes the demo's start into the host's fresh store (level 0); before the scene starts.
void prepare_demo_store(GameHost& host);

/// Sees the player's hand on a device: a key, mouse button, finger or gamepad button going down.
class HandOverWatch final : public hv::InputObserver {
public:
  void on_device_event(const hv::DeviceEvent& event) override;
  bool taken() const { return m_taken; }

private:
  bool m_taken = false;
};

/// The game the demo's bot plays: requests answered by the host's protocol runner, each frame run by
/// `frame` (false: the game closed). A frame in which the devices fed a press ends the bot's turn.
class DemoGame final : public autoplay::Game {
public:
  DemoGame(GameHost& host, std::function<bool()> frame);
  ~DemoGame() override;
  DemoGame(const DemoGame&) = delete;
  DemoGame& operator=(const DemoGame&) = delete;

  hv::Json ask(const hv::Json& request) override;
  bool step_frame() override;
  /// Whether the player's press ended the bot's turn (else the game closed, or the bot still plays).
  bool handed_over() const { return m_watch.taken(); }
  Runner& runner() { return m_runner; }
  /// Sees every request the bot makes, before it is answered (tests).
  void set_request_observer(std::function<void(const hv::Json&)> observer) { m_on_request = std::move(observer); }

private:
  GameHost& m_host;
  Runner m_runner;
  std::function<bool()> m_frame;
  HandOverWatch m_watch;
  std::function<void(const hv::Json&)> m_on_request;
};

/// How a demo ended.
enum class DemoEnd {
  menu,          ///< through level 9 and back at the main menu
  level,         ///< the stored level reached the one asked for
  handed_over,   ///< the player took the controls
  closed,        ///< the game closed (window, quit signal, frame count) before the end
  stuck,         ///< the bot could not go on; the message says where
};
struct DemoOutcome {
  DemoEnd end = DemoEnd::stuck;
  std::vector<int> cleared;  ///< levels cleared, in order
  std::string message;
};
const char* to_string(DemoEnd end);

/// Plays the demo on a host whose demo scene has just started (prepare_demo_store first) until the
/// stored level is `until` (k_demo_to_menu: to the main menu).
DemoOutcome play_demo(DemoGame& game, int until = k_demo_to_menu);

/// `hopvale --demo --headless`: the demo played headless on fixed frames, one JSON line saying how
/// it ended, then the control protocol on stdin.
int run_demo_headless(const HostSettings& base);

}  // namespace hopvale
