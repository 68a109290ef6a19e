#include "app/signals.hpp"

#include <csignal>
#include <initializer_list>

namespace hopvale {
namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void on_quit_signal(int number) { g_signal = number; }

}  // namespace

void install_quit_signals() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read or poll returns, so the loop sees the request at once.
    action.sa_flags = 0;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
    return true;
  }();
  (void)installed;
}

bool quit_signalled() { return g_signal != 0; }

int quit_signal() { return static_cast<int>(g_signal); }

}  // namespace hopvale
