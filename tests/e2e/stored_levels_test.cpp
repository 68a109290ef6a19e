// Scene 1 started with every value the stored "level" can hold: the ten story levels and the
// values just outside them, which Minus and Plus can store. Each must load and run its first two
// seconds without a single error line, whatever its set-up shows, hides or moves.

#include <gtest/gtest.h>

#include <string>

#include "app/game_host.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "support/host_settings.hpp"

namespace {

hopvale::HostSettings settings() { return test_support::in_memory_host(); }

std::string errors_of(const hv::LogCapture& log) {
  std::string text;
  for (const auto& line : log.lines())
    if (line.level == hv::LogLevel::error) text += line.message + (line.context.empty() ? "" : " (" + line.context + ")") + "\n";
  return text;
}

TEST(StoredLevels, EveryStoredLevelLoadsAndPlaysTwoSecondsWithoutAnError) {
  hv::set_log_to_stderr(false);
  for (int level = -1; level <= 10; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    hv::LogCapture log;
    hopvale::GameHost host(settings());
    host.store().set_int("level", level);
    std::string error;
    ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
    host.world().step_frames(120);
    EXPECT_EQ(log.count(hv::LogLevel::error), 0u) << errors_of(log);

    // Only the stored level's own group is live; outside the story none is.
    for (int group = 0; group <= 9; ++group) {
      const hv::GameObject* g = host.world().resolve_path("Levels/Level" + std::to_string(group));
      ASSERT_NE(g, nullptr) << group;
      EXPECT_EQ(g->active_self(), group == level) << group;
    }
  }
  hv::set_log_to_stderr(true);
}

}  // namespace
