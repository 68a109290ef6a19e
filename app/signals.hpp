#pragma once
// SIGTERM, SIGINT and SIGHUP ask the game to quit: the frame under way finishes, the store makes
// its exit commit, and the process exits 0. Installed before SDL starts, so SDL leaves them be.

namespace hopvale {

/// Installs the handlers (once; later calls do nothing).
void install_quit_signals();
/// True once one of those signals arrived.
bool quit_signalled();
/// The number of the signal that asked to quit; 0 when none did.
int quit_signal();

}  // namespace hopvale
