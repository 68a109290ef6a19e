// hopvale: the game. Windowed by default; --headless runs the control protocol on stdin/stdout.
// Exit status: 0 done, 1 no display (or no GL), 2 bad scenes, 3 screenshot not written, 64 usage,
// 65 a recording that cannot be replayed (its line and why on stderr), 66 a recording that cannot be read.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/bake_nav.hpp"
#include "app/demo.hpp"
#include "app/game_host.hpp"
#include "app/recorder.hpp"
#include "app/replay.hpp"
#include "app/runner.hpp"
#include "app/signals.hpp"
#include "app/windowed.hpp"
#include "engine/core/log.hpp"
#include "engine/core/reflect.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui_system.hpp"

namespace {

// Printed on stdout for --help, and on stderr after an unknown option or a missing value. A value
// that is out of range gets only its own one-line message.
constexpr const char* k_usage =
    "usage: hopvale [--window WxH] [--fullscreen] [--scene N] [--data-dir DIR] [--show-fps] [--screenshot FILE --frames N] [--record FILE]\n"
    "       hopvale --headless [--data-dir DIR] [--scenes DIR] [--scene N] [--dt S] [--seed N]\n"
    "       hopvale --replay FILE [--window WxH] [--scenes DIR] [--dt S]\n"
    "       hopvale --demo [--window WxH] [--headless]\n"
    "  (no option)        play in a window, starting in the main menu\n"
    "  --window WxH       window size in pixels (default 1280x720)\n"
    "  --fullscreen       full screen on the current display (F11 toggles it while playing)\n"
    "  --screenshot FILE  draw fixed 1/60 s frames, write the last one to FILE (PNG) and exit\n"
    "  --frames N         frames before the screenshot (default 60), or before quitting\n"
    "  --control          the control protocol on stdin/stdout, with a window (its \"screenshot\" works)\n"
    "  --show-fps         show frames per second and the frame's CPU and GPU time (F3 toggles it)\n"
    "  --headless         no window: read JSON requests from stdin, one per line, answer on stdout\n"
    "  --data-dir DIR     where the save store lives (default $HOPVALE_DATA_DIR, else $XDG_DATA_HOME/hopvale)\n"
    "  --scenes DIR       load the scene files from DIR (default: the game's scenes)\n"
    "  --scene N          start in scene N (default 0, the main menu)\n"
    "  --dt S             headless frame time in seconds (default 1/60)\n"
    "  --seed N           seed of the game's random source\n"
    "  --log-level L      lowest log level on standard error: debug, info (default), warning, error\n"
    "  --record FILE      write the session (windowed, --control or --headless) to FILE for --replay\n"
    "  --replay FILE      play a recorded session headless, then answer protocol requests on stdin;\n"
    "                     with --window, in a window until the recording ends\n"
    "  --demo             the bot plays the story from level 0 on a store in memory, then back to the menu;\n"
    "                     any key, click or touch hands you the controls. With --headless: one line\n"
    "                     saying how it ended, then protocol requests on stdin\n"
    "  --help             print this and exit\n"
    "  --bake-nav         bake the navigation mesh of every scene into its file beside the scene, then exit\n"
    "  --version          print the version and exit\n"
    "Screenshot and control runs draw without a display through SDL's offscreen driver when there is none.\n";

// Everything the command line asks for. The host and scene are kept apart from the window options
// and copied into them only after parsing, so the order of the options does not matter for them.
struct Options {
  bool headless = false;
  bool bake_nav = false;
  int scene = 0;
  hopvale::HostSettings host;
  hopvale::WindowedOptions window;
  // These two flags record that the option was typed, which the values alone cannot show: --window
  // 1280x720 equals the default size, yet it still turns a replay into a windowed one.
  bool frames_given = false;
  bool window_given = false;
  std::optional<std::filesystem::path> replay;
};

// The whole text has to be a decimal number. from_chars stops at the first character that does not
// fit, so "12x" is refused by the end check, while empty text and values too large for long long
// fail through ec. A leading minus is accepted, so callers check the range themselves.
bool parse_int(std::string_view text, long long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Returns 0 to go on, or an exit status.
int parse(int argc, char** argv, Options& options) {
  // Set before the loop so that --scenes can replace it.
  options.host.scenes_dir = hopvale::GameHost::default_scenes_dir();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it as an option. It is taken whatever it looks like: in "--scene --headless" the value is
    // "--headless", which then fails as a number. On failure i has not moved, so argv[i] in the
    // message is still the option's name.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "hopvale: %s needs a value\n%s", argv[i], k_usage);
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--bake-nav") {
      options.bake_nav = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(k_usage, stdout);
      // Minus one means the work is done and the program should end well; main turns it into
      // status 0, which parse itself uses for going on.
      return -1;
    } else if (arg == "--version") {
      std::puts("hopvale " HOPVALE_VERSION);
      return -1;
    } else if (arg == "--data-dir") {
      if (!value(v)) return 64;
      options.host.data_dir = std::filesystem::path(v);
    } else if (arg == "--scenes") {
      if (!value(v)) return 64;
      options.host.scenes_dir = std::filesystem::path(v);
    } else if (arg == "--scene") {
      long long n = 0;
      if (!value(v)) return 64;
      // The bounds also make the cast to int lossless. Whether the build list really has such a
      // scene is found out when it is loaded.
      if (!parse_int(v, n) || n < 0 || n > 1000) {
        std::fprintf(stderr, "hopvale: --scene takes a build index, got \"%.*s\"\n", static_cast<int>(v.size()), v.data());
        return 64;
      }
      options.scene = static_cast<int>(n);
    } else if (arg == "--dt") {
      if (!value(v)) return 64;
      std::string text(v);
      char* end = nullptr;
      double dt = std::strtod(text.c_str(), &end);
      // The end check refuses trailing text such as "0.02s". Writing the lower bound as !(dt >
      // 0.0) also refuses NaN, which strtod can return and which dt <= 0.0 would let through;
      // empty text gives 0 and fails here too. 0.1 itself is allowed.
      if (end != text.c_str() + text.size() || !(dt > 0.0) || dt > 0.1) {
        std::fprintf(stderr, "hopvale: --dt takes seconds in (0, 0.1], got \"%s\"\n", text.c_str());
        return 64;
      }
      options.host.frame_time = static_cast<float>(dt);
    } else if (arg == "--window") {
      if (!value(v)) return 64;
      const std::size_t x = v.find('x');
      long long w = 0, h = 0;
      // For "1280x720" the x is at index 4, leaving "1280" and "720". A second x, as in
      // "1280x720x2", stays in the height text and makes parse_int fail. The test for a missing x
      // must come first, since the substr calls rely on x being a real position.
      if (x == std::string_view::npos || !parse_int(v.substr(0, x), w) || !parse_int(v.substr(x + 1), h) || w < 16 || h < 16 ||
          w > 16384 || h > 16384) {
        std::fprintf(stderr, "hopvale: --window takes WIDTHxHEIGHT in pixels (16..16384), got \"%.*s\"\n", static_cast<int>(v.size()),
                     v.data());
        return 64;
      }
      options.window_given = true;
      options.window.width = static_cast<int>(w);
      options.window.height = static_cast<int>(h);
    } else if (arg == "--fullscreen") {
      options.window.fullscreen = true;
    } else if (arg == "--screenshot") {
      if (!value(v)) return 64;
      options.window.screenshot = std::filesystem::path(v);
    } else if (arg == "--frames") {
      long long n = 0;
      if (!value(v)) return 64;
      if (!parse_int(v, n) || n < 1 || n > 1'000'000) {
        std::fprintf(stderr, "hopvale: --frames takes a count 1..1000000, got \"%.*s\"\n", static_cast<int>(v.size()), v.data());
        return 64;
      }
      options.window.frames = static_cast<int>(n);
      options.frames_given = true;
    } else if (arg == "--log-level") {
      if (!value(v)) return 64;
      hv::LogLevel level = hv::LogLevel::info;
      if (!hv::parse_log_level(v, level)) {
        std::fprintf(stderr, "hopvale: --log-level takes debug, info, warning or error, got \"%.*s\"\n",
                     static_cast<int>(v.size()), v.data());
        return 64;
      }
      // Applied at once rather than kept in Options, so it already holds while the later arguments
      // are parsed.
      hv::set_log_stderr_level(level);
    } else if (arg == "--record") {
      if (!value(v)) return 64;
      options.window.record = std::filesystem::path(v);
    } else if (arg == "--replay") {
      if (!value(v)) return 64;
      options.replay = std::filesystem::path(v);
    } else if (arg == "--demo") {
      options.window.demo = true;
    } else if (arg == "--control") {
      options.window.control = true;
    } else if (arg == "--show-fps") {
      options.window.show_fps = true;
    } else if (arg == "--seed") {
      long long n = 0;
      if (!value(v)) return 64;
      // Negative numbers are refused before the cast to unsigned, which would wrap them to huge
      // seeds. The largest seed that can be given is therefore the largest long long.
      if (!parse_int(v, n) || n < 0) {
        std::fprintf(stderr, "hopvale: --seed takes a non-negative integer\n");
        return 64;
      }
      options.host.seed = static_cast<std::uint64_t>(n);
    } else {
      std::fprintf(stderr, "hopvale: unknown option \"%s\"\n%s", argv[i], k_usage);
      return 64;
    }
  }
  return 0;
}

// Requests are read with poll and read rather than a blocking stream, so a quit signal ends the
// wait at once; a step under way stops after its current frame.
int run_headless(Options& options) {
  std::unique_ptr<hopvale::Recorder> recorder;  // outlives the host, which reports to it
  hopvale::GameHost host(options.host);
  std::string error;
  if (options.window.record) {
    auto opened_recorder = hopvale::Recorder::open(*options.window.record);
    // The text is copied before the value is moved out of the result, so the message is still
    // there for the failure branch.
    error = opened_recorder.text();
    recorder = opened_recorder ? std::move(opened_recorder).value() : nullptr;
    if (!recorder) {
      std::fprintf(stderr, "hopvale: %s\n", error.c_str());
      return 64;
    }
    // The recorder is started and attached before the scene loads, so nothing the scene's first
    // moments bring is missed. Both systems exist as soon as the host is constructed. With no
    // window to give a size, the UI's default screen is recorded.
    recorder->start(host, options.scene, hv::UiSystem::k_default_screen);
    host.world().find_system<hv::Input>()->set_observer(recorder.get());
    host.world().find_system<hv::UiSystem>()->set_observer(recorder.get());
  }
  // This also catches a build list that could not be read, because start returns the host's stored
  // error; no separate ok() test is needed.
  if (!(error = host.start(options.scene).text()).empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  hopvale::Runner runner(host);
  // Null when --record was not given, which leaves the runner without a recorder.
  runner.set_recorder(recorder.get());
  hopvale::serve_stdin(runner);
  // Logged while the host is still alive; it is destroyed on return, and the recorder after it.
  if (hopvale::quit_signalled()) hv::log_info("app: quitting on signal ", hopvale::quit_signal(), "; saving first");
  return 0;
}

// --replay: headless unless a window is asked for; the recording carries its own scene, seed and store.
int run_replay(Options& options) {
  // --headless is refused as well, although a replay without --window already runs without one.
  if (options.headless || options.window.control || options.window.screenshot || options.window.record || options.window.demo) {
    std::fputs("hopvale: --replay goes alone, or with --window, --scenes and --dt\n", stderr);
    return 64;
  }
  if (!options.window_given) return hopvale::run_replay_headless(*options.replay, options.host);
  // Copied here because main hands over to this function before it reaches its own copy.
  options.window.host = options.host;
  return hopvale::run_replay_windowed(*options.replay, options.window);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first so that a quit signal is caught from start-up on, including while scenes load.
  hopvale::install_quit_signals();
  // Every class is described before the first world; the table is read-only from here on.
  hopvale::register_all_types();
  hv::ClassRegistry::instance().seal();
  Options options;
  int status = parse(argc, argv, options);
  if (status == -1) return 0;
  if (status != 0) return status;
  // The order of these tests decides which mode wins: --bake-nav goes before everything else, and
  // --replay is handled before the demo checks because it refuses --demo itself.
  if (options.bake_nav) return hopvale::bake_navigation(options.host);
  if (options.replay) return run_replay(options);
  if (options.window.demo) {
    // The scene is compared with its default, so an explicit --scene 0 looks like none and passes.
    // --seed and --dt are not refused; they stay in the host settings.
    if (options.window.control || options.window.record || options.scene != 0 || options.host.data_dir) {
      std::fputs("hopvale: --demo plays scene 1 on a store in memory; it takes no --control, --record, --scene or --data-dir\n", stderr);
      return 64;
    }
  }
  if (options.headless) {
    // Only these two are refused. Other window options, such as --fullscreen or --frames, are
    // accepted without a window and have no effect, while --record is used by run_headless.
    if (options.window.screenshot || options.window.control) {
      std::fputs("hopvale: --screenshot and --control need a window; leave out --headless\n", stderr);
      return 64;
    }
    return options.window.demo ? hopvale::run_demo_headless(options.host) : run_headless(options);
  }
  if (options.window.screenshot && options.window.control) {
    std::fputs("hopvale: --screenshot and --control do not go together; the protocol has its own screenshot\n", stderr);
    return 64;
  }
  // The default of 60 is for screenshots alone; a windowed run without --frames keeps the value
  // WindowedOptions starts with, so ordinary play is not given this limit.
  if (options.window.screenshot && !options.frames_given) options.window.frames = 60;
  options.window.host = options.host;
  options.window.scene = options.scene;
  return hopvale::run_windowed(options.window);
}
