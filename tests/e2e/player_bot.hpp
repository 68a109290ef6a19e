#pragma once
// The playthrough bot (autoplay/player_bot.hpp) for tests: played headless and in-process, its
// results turned into gtest assertions with their messages, and what it finds wrong on the way
// reported as failures.

#include <gtest/gtest.h>

#include <string>

#include "app/demo.hpp"
#include "app/game_host.hpp"
#include "autoplay/player_bot.hpp"
#include "autoplay/story.hpp"

namespace e2e {

using namespace autoplay;

/// A bot action's result as a gtest assertion: ASSERT_TRUE(e2e::passed(bot.jump())).
inline ::testing::AssertionResult passed(const Result& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.message;
}

/// The host's world stepped one fixed frame per bot frame, its requests answered by a runner.
struct HeadlessBot {
  explicit HeadlessBot(hopvale::GameHost& host)
      : game(host, [&host] {
          host.world().step();
          return true;
        }) {
    bot.set_problem_handler([](const std::string& problem) { ADD_FAILURE() << problem; });
  }
  hopvale::DemoGame game;
  PlayerBot bot{game};
  Story story{bot};
};

}  // namespace e2e
