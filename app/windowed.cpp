#include "app/windowed.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/ad_overlay.hpp"
#include "app/demo.hpp"
#include "app/recorder.hpp"
#include "app/replay.hpp"
#include "app/runner.hpp"
#include "app/save_notice.hpp"
#include "app/signals.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/input/sdl_input_source.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "engine/ui/ui_system.hpp"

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

// The F3 readout: frames per second over the last half second, the game thread's time per frame
// (stepping and handing the frame to the driver) and the GPU's, from the renderer's timer query.
class FpsReadout {
public:
  explicit FpsReadout(bool shown) : m_shown(shown) {}
  void toggle() { m_shown = !m_shown; }
  void frame(float wall_s, float cpu_s, float gpu_ms) {
    m_frames += 1;
    m_wall += wall_s;
    m_cpu += cpu_s;
    if (m_wall >= 0.5f) {
      std::snprintf(m_text, sizeof m_text, "%.0f fps  %.1f ms  cpu %.1f ms  gpu %.1f ms", m_frames / m_wall,
                    1000.0f * m_wall / m_frames, 1000.0f * m_cpu / m_frames, gpu_ms);
      m_frames = 0;
      m_wall = m_cpu = 0.0f;
    }
  }
  void draw(hv::Renderer& renderer) const {
    if (!m_shown || m_text[0] == '\0') return;
    const float h = static_cast<float>(renderer.height());
    renderer.overlay_rect({8.0f, h - 36.0f}, {440.0f, h - 8.0f}, {0.0f, 0.0f, 0.0f, 0.55f});
    renderer.overlay_text({16.0f, h - 36.0f}, {436.0f, h - 8.0f}, m_text, 18.0f, {1.0f, 1.0f, 1.0f, 1.0f}, hv::TextAnchor::middle_left);
  }

private:
  bool m_shown;
  int m_frames = 0;
  float m_wall = 0.0f, m_cpu = 0.0f;
  char m_text[96] = {};
};

struct Session {
  std::unique_ptr<hv::Window> window;
  std::unique_ptr<GameHost> host;
  std::unique_ptr<SaveNotice> save_notice;  // attached before the renderer, so it draws into each frame
  std::unique_ptr<hv::Renderer> renderer;
  std::unique_ptr<hv::SdlInputSource> devices;
  std::unique_ptr<Recorder> recorder;
  hv::Input* input = nullptr;
  bool ad_overlay = false;  // the overlay places the ad network's banners on the window

  ~Session() {
    // The world's objects go before the systems and the renderer, and GL objects before the context.
    if (input != nullptr) input->set_observer(nullptr);
    if (host)
      if (auto* ui = host->world().find_system<hv::UiSystem>()) ui->set_observer(nullptr);
    devices.reset();
    if (host) host->world().unload_all();
    if (save_notice) save_notice->set_renderer(nullptr);
    renderer.reset();
    save_notice.reset();
    host.reset();
    window.reset();
  }

  void follow_resize() {
    if (!window->poll_resize()) return;
    renderer->resize(window->width(), window->height());
    if (recorder) record_screen();
  }
  void record_screen() {
    recorder->screen(hv::Vec2(static_cast<float>(renderer->width()), static_cast<float>(renderer->height())), ad_overlay);
  }
};

// Everything one frame of windowed play does; the loop around it only keeps time.
class PlayFrame {
public:
  PlayFrame(Session& s, bool fixed_frames, bool show_fps)
      : m_s(s),
        m_ads(s.host->ads().network(), *s.renderer, s.host->world().find_system<hv::UiSystem>()),
        m_fixed(fixed_frames),
        m_fps(show_fps) {
    s.ad_overlay = true;
    if (s.recorder) {
      m_ads.set_recorder(s.recorder.get());
      s.record_screen();
    }
  }

  bool run(float real_dt) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    hv::World& world = m_s.host->world();
    if (!m_s.devices->pump()) return false;
    m_s.follow_resize();
    m_ads.update(*m_s.input, hv::Vec2(static_cast<float>(m_s.renderer->width()), static_cast<float>(m_s.renderer->height())), real_dt);
    m_fps.draw(*m_s.renderer);  // over the frame drawn in this step
    const float dt = m_fixed ? world.settings().fixed_frame_time : real_dt;
    if (m_s.recorder) m_s.recorder->frame(dt);
    world.step(dt);  // World caps it at 0.1 s
    m_fps.frame(real_dt, std::chrono::duration<float>(Clock::now() - start).count(), m_s.renderer->gpu_milliseconds());
    m_s.window->swap();

    if (m_s.input->get_key_down(hv::Key::f11)) m_s.window->set_fullscreen(!m_s.window->fullscreen());
    if (m_s.input->get_key_down(hv::Key::f3)) m_fps.toggle();
    const hv::RecordingServices& services = m_s.host->services();
    for (; m_links_seen < static_cast<int>(services.urls().size()); ++m_links_seen)
      open_link(services.urls()[static_cast<std::size_t>(m_links_seen)]);
    reap_children();
    return services.quits() == 0 && !quit_signalled();
  }

  /// Fixed 1/60 s frames (screenshots, the demo's bot) or real time.
  void set_fixed(bool fixed) { m_fixed = fixed; }

private:
  Session& m_s;
  AdOverlay m_ads;
  bool m_fixed;
  FpsReadout m_fps;
  int m_links_seen = 0;
};

// The demo's part of a windowed run: each bot frame is one frame of play on the fixed frame time,
// paced to 60 a second (screenshot runs do not wait); `before_frame` (tests) sees each frame's
// number first. `open` is false once the window closed, the game quit or the frame count ran out.
// Afterwards play runs on real time, and a player closes full-screen ads.
WindowedDemo play_demo_frames(Session& s, PlayFrame& frame, const WindowedOptions& options,
                              const std::function<void(int)>& before_frame = {}) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(16667);
  auto due = Clock::now();
  WindowedDemo run;
  frame.set_fixed(true);
  DemoGame game(*s.host, [&] {
    if (options.frames > 0 && run.frames >= options.frames) return run.open = false;
    if (before_frame) before_frame(run.frames);
    ++run.frames;
    if (!options.screenshot) {
      std::this_thread::sleep_until(due);
      due = std::max(due + period, Clock::now() - period);
    }
    return run.open = frame.run(0.0f);
  });
  run.outcome = play_demo(game);
  if (run.outcome.end == DemoEnd::handed_over) hv::log_info("demo: the player took over after ", run.frames, " frames");
  else if (run.outcome.end == DemoEnd::menu) hv::log_info("demo: played through in ", run.frames, " frames; back at the menu");
  frame.set_fixed(options.screenshot.has_value());
  hv::LocalAdNetworkSettings ads = s.host->ads().network().settings();
  if (!options.screenshot) ads.user_action = hv::UserAction::none;
  s.host->ads().network().set_settings(ads);
  return run;
}

int play(Session& s, const WindowedOptions& options) {
  PlayFrame frame(s, options.screenshot.has_value() || options.demo, options.show_fps);
  int n = 0;
  if (options.demo) {
    const WindowedDemo demo = play_demo_frames(s, frame, options);
    n = demo.open ? demo.frames : options.frames > 0 ? options.frames : -1;
  }
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  for (;;) {
    if (n < 0) break;
    if (options.frames > 0 && n++ >= options.frames) break;
    const auto now = Clock::now();
    const float real_dt = std::chrono::duration<float>(now - last).count();
    last = now;
    if (!frame.run(real_dt)) break;
    // Where the driver does not wait for the display, do not spin faster than any screen shows.
    if (!options.screenshot) std::this_thread::sleep_until(now + std::chrono::microseconds(4000));
  }
  if (options.screenshot) {
    std::string error;
    if (!(error = s.renderer->save_screenshot(*options.screenshot).text()).empty()) {
      std::fprintf(stderr, "hopvale: %s\n", error.c_str());
      return 3;
    }
  }
  return 0;
}

// In a protocol run the ads are drawn inside each stepped frame, before it renders, on the frame's
// own time, so its screenshots show them as a player would.
class SteppedAdOverlay final : public hv::System {
public:
  SteppedAdOverlay(Session& s) : m_session(s), m_overlay(s.host->ads().network(), *s.renderer, s.host->world().find_system<hv::UiSystem>()) { s.host->world().add_system(*this); }
  ~SteppedAdOverlay() override { m_session.host->world().remove_system(*this); }
  SteppedAdOverlay(const SteppedAdOverlay&) = delete;
  SteppedAdOverlay& operator=(const SteppedAdOverlay&) = delete;

  void on_animate(float) override {
    const hv::Vec2 screen(static_cast<float>(m_session.renderer->width()), static_cast<float>(m_session.renderer->height()));
    m_overlay.update(*m_session.input, screen, m_session.host->world().time().unscaled_delta_time());
  }

private:
  Session& m_session;
  AdOverlay m_overlay;
};

// The protocol with a window: requests are read from stdin without blocking the window, and the
// world moves only when a request steps it, exactly as headless.
int control(Session& s) {
  SteppedAdOverlay ads(s);
  Runner runner(*s.host);
  runner.set_recorder(s.recorder.get());
  runner.set_screenshot([&s](const std::filesystem::path& file) { return s.renderer->save_screenshot(file); });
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
      answered = runner.answer_pending(pending);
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

// Opens everything a windowed run needs and starts the scene; 0, or the exit status with the lines to print in `error`.
int open_session(Session& s, const WindowedOptions& options, std::string& error) {
  hv::WindowSettings window_settings;
  window_settings.width = options.width;
  window_settings.height = options.height;
  window_settings.fullscreen = options.fullscreen;
  // Nobody needs to see a screenshot run or a protocol run, so those may draw without a display.
  window_settings.allow_offscreen = options.screenshot.has_value() || options.control;
  // A protocol run answers each request at once rather than after the display's next refresh.
  window_settings.vsync = !options.screenshot.has_value() && !options.control;
  auto opened = hv::Window::open(window_settings);
  if (opened) s.window = std::move(opened).value();
  if (!s.window) {
    error = "hopvale: " + opened.text() + "; run `hopvale --headless` to play through the control protocol without a window";
    return 1;
  }

  hv::log_info("window: ", s.window->width(), " x ", s.window->height(), " on ", s.window->driver(), ", OpenGL ", s.window->gl_renderer());

  HostSettings host = options.demo ? demo_host_settings(options.host) : options.host;
  const bool unattended = options.screenshot.has_value() || options.control;
  host.sound = !unattended;
  // A player closes full-screen ads; unattended runs (and the demo's bot) let the network act as
  // headless ones do.
  if (!unattended && !options.demo) host.ads.network.user_action = hv::UserAction::none;
  s.host = std::make_unique<GameHost>(host);
  if (!s.host->ok()) {
    error = "hopvale: " + s.host->error();
    return 2;
  }
  s.save_notice = std::make_unique<SaveNotice>(s.host->world(), s.host->store());
  auto made = hv::Renderer::create(s.host->world(), s.window->width(), s.window->height());
  if (made) s.renderer = std::move(made).value();
  if (!s.renderer) {
    error = "hopvale: cannot draw: " + made.text();
    return 1;
  }
  s.save_notice->set_renderer(s.renderer.get());
  s.input = s.host->world().find_system<hv::Input>();
  if (options.record) {
    auto opened_recorder = Recorder::open(*options.record);
    error = opened_recorder.text();
    s.recorder = opened_recorder ? std::move(opened_recorder).value() : nullptr;
    if (!s.recorder) {
      error = "hopvale: " + error;
      return 64;
    }
    s.recorder->start(*s.host, options.scene, hv::Vec2(static_cast<float>(s.window->width()), static_cast<float>(s.window->height())));
    s.input->set_observer(s.recorder.get());
    if (auto* ui = s.host->world().find_system<hv::UiSystem>()) ui->set_observer(s.recorder.get());
  }
  s.devices = std::make_unique<hv::SdlInputSource>(*s.input);
  if (options.demo) prepare_demo_store(*s.host);
  if (!(error = s.host->start(options.demo ? k_demo_scene : options.scene).text()).empty()) return 2;
  return 0;
}

}  // namespace

struct WindowedPlay::Impl {
  Session session;
  std::optional<PlayFrame> frame;
  WindowedOptions options;
};

WindowedPlay::WindowedPlay(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
WindowedPlay::~WindowedPlay() {
  if (m_impl) m_impl->frame.reset();
}

hv::Result<std::unique_ptr<WindowedPlay>> WindowedPlay::open(const WindowedOptions& options, int* exit_status) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  std::string error;
  const int status = open_session(impl->session, options, error);
  if (exit_status != nullptr) *exit_status = status;
  if (status != 0) return hv::Error(std::move(error));
  impl->frame.emplace(impl->session, false, options.show_fps);
  return std::unique_ptr<WindowedPlay>(new WindowedPlay(std::move(impl)));
}

bool WindowedPlay::frame(float real_dt) { return m_impl->frame->run(real_dt); }
WindowedDemo WindowedPlay::demo(const std::function<void(int)>& before_frame) {
  return play_demo_frames(m_impl->session, *m_impl->frame, m_impl->options, before_frame);
}
GameHost& WindowedPlay::host() { return *m_impl->session.host; }

int run_replay_windowed(const std::filesystem::path& file, const WindowedOptions& options) {
  hv::WindowSettings window_settings;
  window_settings.width = options.width;
  window_settings.height = options.height;
  window_settings.allow_offscreen = true;
  window_settings.vsync = false;
  auto opened = hv::Window::open(window_settings);
  std::unique_ptr<hv::Window> window = opened ? std::move(opened).value() : nullptr;
  if (!window) {
    std::fprintf(stderr, "hopvale: %s; leave out --window to replay headless\n", opened.text().c_str());
    return 1;
  }
  hv::Result<std::unique_ptr<Replay>> replay_opened = Replay::open(file, options.host);
  if (!replay_opened) {
    std::fprintf(stderr, "hopvale: %s\n", replay_opened.text().c_str());
    return replay_open_status(replay_opened.error());
  }
  std::unique_ptr<Replay> replay = std::move(replay_opened).value();
  auto made = hv::Renderer::create(replay->host().world(), window->width(), window->height());
  std::unique_ptr<hv::Renderer> renderer = made ? std::move(made).value() : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "hopvale: cannot draw: %s\n", made.text().c_str());
    return 1;
  }
  // Pointers were hit-tested on the recorded screen, whatever size this window has.
  if (auto* ui = replay->host().world().find_system<hv::UiSystem>()) ui->set_screen_size(replay->screen().x, replay->screen().y);
  const hv::Status done = replay->run([&window] { window->swap(); });
  if (!done) std::fprintf(stderr, "hopvale: %s\n", done.text().c_str());
  // The world's objects go before the renderer, and GL objects before the context.
  replay->host().world().unload_all();
  renderer.reset();
  replay.reset();
  return done ? 0 : 65;
}

int run_windowed(const WindowedOptions& options) {
  Session s;
  std::string error;
  if (const int status = open_session(s, options, error); status != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return status;
  }
  return options.control ? control(s) : play(s, options);
}

}  // namespace hopvale
