#include "app/windowed.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/ad_overlay.hpp"
#include "app/runner.hpp"
#include "app/save_notice.hpp"
#include "app/signals.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/input/sdl_input_source.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"

extern char** environ;

namespace hopvale {
namespace {

// Opens a web link the game asked for with the desktop's handler, without waiting for it.
void open_link(std::string url) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), url.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) hv::log_warning("app: cannot open ", url, " (no xdg-open)");
}

// Reaps finished link openers so they leave no zombies behind.
void reap_children() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

struct Session {
  std::unique_ptr<hv::Window> window;
  std::unique_ptr<GameHost> host;
  std::unique_ptr<SaveNotice> save_notice;  // attached before the renderer, so it draws into each frame
  std::unique_ptr<hv::Renderer> renderer;
  std::unique_ptr<hv::SdlInputSource> devices;
  hv::Input* input = nullptr;

  ~Session() {
    // The world's objects go before the systems and the renderer, and GL objects before the context.
    devices.reset();
    if (host) host->world().unload_all();
    if (save_notice) save_notice->set_renderer(nullptr);
    renderer.reset();
    save_notice.reset();
    host.reset();
    window.reset();
  }

  void follow_resize() {
    if (window->poll_resize()) renderer->resize(window->width(), window->height());
  }
};

int play(Session& s, const WindowedOptions& options) {
  hv::World& world = s.host->world();
  AdOverlay ads(s.host->ads().network(), *s.renderer);
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  int links_seen = 0;
  for (int frame = 0;;) {
    if (options.frames > 0 && frame++ >= options.frames) break;
    if (!s.devices->pump()) break;
    s.follow_resize();
    const auto now = Clock::now();
    const float real_dt = std::chrono::duration<float>(now - last).count();
    last = now;
    ads.update(*s.input, hv::Vec2(static_cast<float>(s.renderer->width()), static_cast<float>(s.renderer->height())), real_dt);
    if (options.screenshot) world.step();
    else world.step(real_dt);  // World caps it at 0.1 s
    s.window->swap();
    // Where the driver does not wait for the display, do not spin faster than any screen shows.
    if (!options.screenshot) std::this_thread::sleep_until(now + std::chrono::microseconds(4000));

    if (s.input->get_key_down(hv::Key::f11)) s.window->set_fullscreen(!s.window->fullscreen());
    const hv::RecordingServices& services = s.host->services();
    for (; links_seen < static_cast<int>(services.urls().size()); ++links_seen) open_link(services.urls()[static_cast<std::size_t>(links_seen)]);
    reap_children();
    if (services.quits() > 0 || quit_signalled()) break;
  }
  if (options.screenshot) {
    std::string error;
    if (!s.renderer->save_screenshot(*options.screenshot, error)) {
      std::fprintf(stderr, "hopvale: %s\n", error.c_str());
      return 3;
    }
  }
  return 0;
}

// The protocol with a window: requests are read from stdin without blocking the window, and the
// world moves only when a request steps it, exactly as headless.
int control(Session& s) {
  Runner runner(*s.host);
  runner.set_screenshot([&s](const std::filesystem::path& file, std::string& error) { return s.renderer->save_screenshot(file, error); });
  s.renderer->render();
  std::string pending;
  char buffer[4096];
  bool open = true;
  while (open && !runner.quit_requested() && !quit_signalled()) {
    if (!s.devices->pump()) break;
    s.follow_resize();
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, 16);
    bool answered = false;
    if (ready > 0) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) open = false;
      else pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; !runner.quit_requested() && (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::string answer = runner.handle(line);
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        answered = true;
      }
    }
    // Steps drew their frames; between requests keep the window showing the world as it is.
    if (!answered) {
      s.save_notice->on_render();
      s.renderer->render();
    }
    s.window->swap();
  }
  return 0;
}

}  // namespace

int run_windowed(const WindowedOptions& options) {
  Session s;
  hv::WindowSettings window_settings;
  window_settings.width = options.width;
  window_settings.height = options.height;
  window_settings.fullscreen = options.fullscreen;
  // Nobody needs to see a screenshot run or a protocol run, so those may draw without a display.
  window_settings.allow_offscreen = options.screenshot.has_value() || options.control;
  // A protocol run answers each request at once rather than after the display's next refresh.
  window_settings.vsync = !options.screenshot.has_value() && !options.control;
  std::string error;
  s.window = hv::Window::open(window_settings, error);
  if (!s.window) {
    std::fprintf(stderr, "hopvale: %s; run `hopvale --headless` to play through the control protocol without a window\n",
                 error.c_str());
    return 1;
  }

  hv::log_info("window: ", s.window->width(), " x ", s.window->height(), " on ", s.window->driver(), ", OpenGL ", s.window->gl_renderer());

  HostSettings host = options.host;
  const bool unattended = options.screenshot.has_value() || options.control;
  host.sound = !unattended;
  // A player closes full-screen ads; unattended runs let the network act as headless ones do.
  if (!unattended) host.ads.network.user_action = hv::UserAction::none;
  s.host = std::make_unique<GameHost>(host);
  if (!s.host->ok()) {
    std::fprintf(stderr, "hopvale: %s\n", s.host->error().c_str());
    return 2;
  }
  s.save_notice = std::make_unique<SaveNotice>(s.host->world(), s.host->store());
  s.renderer = hv::Renderer::create(s.host->world(), s.window->width(), s.window->height(), error);
  if (!s.renderer) {
    std::fprintf(stderr, "hopvale: cannot draw: %s\n", error.c_str());
    return 1;
  }
  s.save_notice->set_renderer(s.renderer.get());
  s.input = s.host->world().find_system<hv::Input>();
  s.devices = std::make_unique<hv::SdlInputSource>(*s.input);
  if (!s.host->start(options.scene, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  return options.control ? control(s) : play(s, options);
}

}  // namespace hopvale
