// SIGTERM, SIGINT and SIGHUP quit the game cleanly: the frame under way finishes, the store makes
// its exit commit (so a change no frame has committed yet is on disk) and the exit status is 0,
// headless and with a window.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/store.hpp"
#include "support/process.hpp"

namespace {

using test_support::TempDir;

// The game with a pipe on its standard input and one on its standard output.
class Game {
public:
  Game(std::vector<std::string> args, const std::vector<std::string>& extra_env) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), HOPVALE_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&m_pid, HOPVALE_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~Game() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_in);
    ::close(m_out);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  /// Sends one request and returns its answer line ("" when none came within 60 s).
  std::string ask(const std::string& line) {
    send(line);
    return answer();
  }
  void send(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(m_in, text.data(), text.size());
  }
  std::string answer() {
    std::string got;
    char c = 0;
    pollfd p{m_out, POLLIN, 0};
    while (::poll(&p, 1, 60000) > 0 && ::read(m_out, &c, 1) == 1 && c != '\n') got += c;
    return got;
  }
  /// Sends `number` and waits for the exit; its status, or -1 when it did not exit by itself.
  int signal_and_wait(int number) {
    ::kill(m_pid, number);
    int status = 0;
    for (int i = 0; i < 3000; ++i) {
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
};

TEST(QuitSignal, EndsTheFrameSavesWhatNoFrameCommittedAndExitsZero) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int signal;
    bool long_step;  // the signal comes while a long step request runs
  };
  const Case cases[] = {
      {"headless, SIGTERM", {"--headless", "--scene", "1"}, SIGTERM, false},
      {"headless, SIGINT", {"--headless", "--scene", "1"}, SIGINT, false},
      {"headless, SIGHUP", {"--headless", "--scene", "1"}, SIGHUP, false},
      {"headless, SIGTERM during a million-frame step", {"--headless", "--scene", "1"}, SIGTERM, true},
      {"windowed, SIGTERM", {"--control", "--window", "320x180", "--scene", "1"}, SIGTERM, false},
      {"windowed, SIGHUP during a long step", {"--control", "--window", "320x180", "--scene", "1"}, SIGHUP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir data;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", data.path().string()});
    Game game(args, {"SDL_VIDEODRIVER=offscreen"});
    ASSERT_NE(game.ask(R"({"op":"step","frames":2})").find("\"ok\":true"), std::string::npos);
    // Set between frames: only the exit commit can save it.
    ASSERT_EQ(game.ask(R"({"op":"store_set","key":"coins","value":4321})"), R"({"ok":true})");
    if (c.long_step) {
      game.send(R"({"op":"step","frames":1000000})");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(game.signal_and_wait(c.signal), 0);
    hv::StoreSettings settings;
    settings.directory = data.path();
    hv::Store store(settings);
    EXPECT_EQ(store.get_int("coins"), 4321) << "the exit commit saved the change";
  }
}

}  // namespace
