// Levels 4 and 7 of scene 1 replayed a hundred times each, headless, with the rabbit wandering
// about and biting at random while its companions and the enemies fight on their own: every
// replay ends in exactly one outcome -- the fail screen or the level clear, never both -- and
// every clear pays exactly 100 coins. Replays go through the fail screen's Retry and the
// level-clear screen's Replay, as a player's would. Labelled "soak" (ctest -LE soak skips it).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"
#include "levelflow/play_code.hpp"
#include "savekeys/keys.hpp"
#include "support/host_settings.hpp"

namespace {

using hv::Json;

constexpr int k_fps = 60;
constexpr int k_replays = 100;
// Play after the first outcome, to catch a second one (a clear used to follow a loss ~4 s later).
constexpr int k_watch_frames = 6 * k_fps;
// A replay that has not ended by then is reported, not waited for.
constexpr int k_outcome_budget = 240 * k_fps;

const std::string k_controls = "Canvas/Screen0_PlayView/RabbitControls/";
const std::string k_health_bar = "Canvas/Screen0_PlayView/HealthBarBack/HealthBar";
const std::string k_close = "Canvas/Screen5_Message/CloseButton";
const std::string k_retry = "Canvas/Screen3_Fail/RetryButton";
const std::string k_replay = "Canvas/Screen2_LevelClear/ReplayButton";

constexpr int k_fail = 3;
constexpr int k_clear = 2;
constexpr int k_empty = 4;
constexpr int k_message = 5;

class OutcomeSoak : public ::testing::TestWithParam<int> {
protected:
  // Warnings and errors stay on standard error, so a replay that goes wrong says why in the log.
  OutcomeSoak() { hv::set_log_stderr_level(hv::LogLevel::warning); }
  ~OutcomeSoak() override { hv::set_log_stderr_level(hv::LogLevel::info); }

  bool act(const Json& request) { return Json::parse(runner.handle(request.dump())).value("ok", false); }
  int screen() {
    const Play_code* play = host.world().find_object_of_type<Play_code>();
    return play != nullptr ? play->number : -1;
  }
  int stored(keys::IntKey key) { return keys::read(host.store(), key); }
  void step(int frames = 1) { host.world().step_frames(frames); }

  // The stick that walks the rabbit along the world direction `dir`: the locomotion reads the
  // stick relative to the camera.
  void steer_along(hv::Vec3 dir) {
    const hv::GameObject* camera = host.world().find_with_tag("MainCamera");
    const hv::Quat view = camera != nullptr ? camera->transform().rotation() : hv::k_identity;
    hv::Vec3 fwd = view * hv::k_forward, right = view * hv::k_right;
    fwd.y = right.y = dir.y = 0.0f;
    if (glm::length(fwd) < 1e-4f || glm::length(right) < 1e-4f || glm::length(dir) < 1e-4f) return;
    const float v = glm::dot(dir, glm::normalize(fwd)), h = glm::dot(dir, glm::normalize(right));
    const float big = std::max(std::abs(v), std::abs(h));
    act({{"op", "axis"}, {"name", "Horizontal"}, {"value", h / big}});
    act({{"op", "axis"}, {"name", "Vertical"}, {"value", v / big}});
  }

  // One frame of a wandering, biting rabbit: now and then a new heading, at random or towards a
  // foe still standing, and a bite every few frames.
  void wander(std::mt19937& rng) {
    if (m_turn_in-- <= 0) {
      std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
      hv::Vec3 heading(axis(rng), 0.0f, axis(rng));
      const hv::GameObject* rabbit = host.world().find_with_tag("Player");
      const char* tag = std::bernoulli_distribution(0.5)(rng) ? "enemy" : "Snake";
      host.world().find_all_with_tag(tag, m_foes);
      if (rabbit != nullptr && !m_foes.empty() && std::bernoulli_distribution(0.6)(rng)) {
        const hv::GameObject* foe = m_foes[std::uniform_int_distribution<std::size_t>(0, m_foes.size() - 1)(rng)];
        heading = foe->transform().position() - rabbit->transform().position();
      }
      steer_along(heading);
      m_turn_in = std::uniform_int_distribution<int>(20, 90)(rng);
    }
    if (m_bite_in-- <= 0) {
      act({{"op", "press"}, {"path", k_controls + "AttackButton"}});
      step();
      act({{"op", "release"}, {"path", k_controls + "AttackButton"}});
      m_bite_in = std::uniform_int_distribution<int>(4, 14)(rng);
    }
    step();
  }

  hopvale::GameHost host{test_support::in_memory_host()};
  hopvale::Runner runner{host};
  int m_turn_in = 0;
  int m_bite_in = 0;
  std::vector<hv::GameObject*> m_foes;
};

TEST_P(OutcomeSoak, EveryReplayEndsInExactlyOneOutcomeAndEachClearPaysOneHundred) {
  const int level = GetParam();
  host.store().set_int("level", level);
  std::string error;
  ASSERT_TRUE((error = host.start(1).text()).empty()) << error;
  std::mt19937 rng(static_cast<unsigned>(level) * 7919u);
  int wins = 0, losses = 0;
  long long frames_played = 0;
  const auto began = std::chrono::steady_clock::now();

  for (int replay = 0; replay < k_replays; ++replay) {
    SCOPED_TRACE("replay " + std::to_string(replay) + " of level " + std::to_string(level));
    step(2);  // the scene's set-up, then its opening message
    ASSERT_EQ(stored(keys::level), level);
    ASSERT_EQ(screen(), k_message);
    ASSERT_TRUE(act({{"op", "click"}, {"path", k_close}}));
    // Set-up, not play: each replay starts the rabbit hurt by a different amount, so that fights
    // are lost as well as won.
    const float health = std::uniform_real_distribution<float>(0.12f, 1.0f)(rng);
    ASSERT_TRUE(act({{"op", "set"}, {"path", k_health_bar}, {"component", "Image"}, {"field", "fill_amount"}, {"value", health}}));
    const int coins_before = stored(keys::coins);

    // Play until the first outcome.
    int frames = 0;
    bool lost = false, cleared = false;
    while (!lost && !cleared && frames < k_outcome_budget) {
      wander(rng);
      ++frames;
      const int on = screen();
      lost = on == k_fail;
      cleared = on == k_empty || on == k_clear;
    }
    ASSERT_TRUE(lost || cleared) << "no outcome after " << k_outcome_budget / k_fps << " s";

    // Go on playing: the other outcome must never follow, and the money must match the first.
    for (int f = 0; f < k_watch_frames; ++f) {
      wander(rng);
      const int on = screen();
      if (lost) {
        ASSERT_EQ(on, k_fail) << "the lost level left its fail screen " << f << " frames later";
      } else {
        ASSERT_TRUE(on == k_empty || on == k_clear) << "the cleared level showed screen " << on << " " << f << " frames later";
      }
    }
    act({{"op", "axis"}, {"name", "Horizontal"}, {"value", 0.0f}});
    act({{"op", "axis"}, {"name", "Vertical"}, {"value", 0.0f}});
    frames_played += frames + k_watch_frames;
    if (lost) {
      ++losses;
      EXPECT_EQ(stored(keys::coins), coins_before) << "a lost level paid";
      EXPECT_EQ(stored(keys::level), level) << "a lost level advanced";
      ASSERT_TRUE(act({{"op", "click"}, {"path", k_retry}}));
    } else {
      ++wins;
      ASSERT_EQ(screen(), k_clear);
      EXPECT_EQ(stored(keys::coins), coins_before + 100) << "a clear paid other than 100";
      EXPECT_EQ(stored(keys::level), level + 1);
      ASSERT_TRUE(act({{"op", "click"}, {"path", k_replay}}));
    }
    step();  // the reload happens at the end of this frame
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("level %d: %d clears, %d losses, %lld frames in %.1f s\n", level, wins, losses, frames_played, seconds);
  EXPECT_EQ(stored(keys::coins), 100 * wins);
}

INSTANTIATE_TEST_SUITE_P(Levels, OutcomeSoak, ::testing::Values(4, 7),
                         [](const ::testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

}  // namespace
