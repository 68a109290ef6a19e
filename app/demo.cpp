/*
 * Lets the autoplay bot play on a GameHost. The bot's requests pass through DemoGame as JSON text
 * to the protocol runner, and its frames go to a callback the caller supplies. A watch attached to
 * the host's input latches the first press on a device, and from then on no further frame is run
 * for the bot. How the story stopped is then turned into a DemoEnd.
 */
#include "app/demo.hpp"

#include <cstdio>
#include <utility>

#include "app/signals.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"

namespace hopvale {

HostSettings demo_host_settings(HostSettings base) {
  base.in_memory_store = true;
  base.data_dir.reset();
  base.ads.network.user_action = hv::UserAction::finish;
  return base;
}

void prepare_demo_store(GameHost& host) { host.store().set_int("level", 0); }

void HandOverWatch::on_device_event(const hv::DeviceEvent& event) {
  switch (event.kind) {
    case hv::DeviceEventKind::key:
    case hv::DeviceEventKind::mouse_button:
    case hv::DeviceEventKind::touch:
    case hv::DeviceEventKind::gamepad_button:
      // Releases are ignored and nothing clears the flag, so one press is enough for good.
      if (event.down) m_taken = true;
      break;
    default:
      break;
  }
}

DemoGame::DemoGame(GameHost& host, std::function<bool()> frame) : m_host(host), m_runner(host), m_frame(std::move(frame)) {
  if (auto* input = host.world().find_system<hv::Input>()) input->set_observer(&m_watch);
}

DemoGame::~DemoGame() {
  // The watch is a member of this object, so the input system must let go of it here; the host has
  // to outlive the game.
  if (auto* input = m_host.world().find_system<hv::Input>()) input->set_observer(nullptr);
}

hv::Json DemoGame::ask(const hv::Json& request) {
  if (m_on_request) m_on_request(request);
  return hv::Json::parse(m_runner.handle(request.dump()));
}

bool DemoGame::step_frame() {
  if (m_watch.taken()) return false;
  // Checked again because a press can arrive while the frame runs: that frame is completed, then
  // the bot is told to stop.
  return m_frame() && !m_watch.taken();
}

const char* to_string(DemoEnd end) {
  switch (end) {
    case DemoEnd::menu: return "menu";
    case DemoEnd::level: return "level";
    case DemoEnd::handed_over: return "handed_over";
    case DemoEnd::closed: return "closed";
    case DemoEnd::stuck: return "stuck";
  }
  return "stuck";
}

DemoOutcome play_demo(DemoGame& game, int until) {
  autoplay::PlayerBot bot(game);
  autoplay::Story story(bot);
  DemoOutcome outcome;
  bot.step(2);  // reads and closes the opening objective message
  const autoplay::Result played = story.play_through(until);
  outcome.cleared = story.cleared();
  outcome.message = played.message;
  // The bot's own flag does not say why it lost its turn; the game's watch tells a player's press
  // from a closed game.
  if (played) outcome.end = until >= k_demo_to_menu ? DemoEnd::menu : DemoEnd::level;
  else if (bot.handed_over()) outcome.end = game.handed_over() ? DemoEnd::handed_over : DemoEnd::closed;
  else outcome.end = DemoEnd::stuck;
  if (outcome.end == DemoEnd::stuck) hv::log_warning("demo: the bot stopped: ", outcome.message);
  return outcome;
}

int run_demo_headless(const HostSettings& base) {
  GameHost host(demo_host_settings(base));
  if (!host.ok()) {
    std::fprintf(stderr, "hopvale: %s\n", host.error().c_str());
    return 2;
  }
  prepare_demo_store(host);
  if (hv::Status started = host.start(k_demo_scene); !started) {
    std::fprintf(stderr, "%s\n", started.text().c_str());
    return 2;
  }
  // A quit signal makes the callback return false after the current step, just as a closed game
  // does.
  DemoGame game(host, [&host] {
    host.world().step();
    return !quit_signalled();
  });
  const DemoOutcome outcome = play_demo(game);
  hv::Json line{{"ok", outcome.end == DemoEnd::menu}, {"demo", to_string(outcome.end)}, {"cleared", outcome.cleared}};
  if (!outcome.message.empty()) line["error"] = outcome.message;
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
  serve_stdin(game.runner());
  return 0;
}

}  // namespace hopvale
