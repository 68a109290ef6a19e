/*
 * Checks the world's main-thread queue: a posted callback is held until a later world.step(),
 * which runs it on the thread that calls step, ahead of update. The tests post from several
 * threads or from inside a callback, step the world, and then compare a counter or the shared
 * journal with what was posted. The counters are plain ints, which works because the callbacks
 * that write them run on the stepping thread.
 */
#include <atomic>
#include <thread>

#include "fixture.hpp"

namespace core_test {
namespace {

using Entries = std::vector<std::string>;
using MainThreadDispatch = CoreTest;

TEST_F(MainThreadDispatch, RunsCallbacksFromOtherThreadsInStepTwoOnTheGameThread) {
  constexpr int k_threads = 8;
  constexpr int k_posts = 250;
  Recorder& r = spawn("R");
  const std::thread::id game_thread = std::this_thread::get_id();
  int ran = 0;  // touched only by callbacks, which must run on the game thread
  bool off_thread = false;
  bool after_update = false;
  r.update_do = [&](Recorder&) { after_update = ran == k_threads * k_posts; };

  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t) {
    threads.emplace_back([&] {
      // Start gate: each thread counts itself in and spins until all 8 have arrived, so that the
      // posts overlap instead of running one thread after another.
      ready.fetch_add(1);
      while (ready.load() < k_threads) std::this_thread::yield();
      for (int i = 0; i < k_posts; ++i)
        world.main_thread().post([&] {
          off_thread |= std::this_thread::get_id() != game_thread;
          ++ran;
        });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ran, 0) << "nothing runs at post time";
  EXPECT_EQ(world.main_thread().pending(), static_cast<std::size_t>(k_threads * k_posts));
  world.step();
  EXPECT_EQ(ran, k_threads * k_posts);
  EXPECT_FALSE(off_thread);
  EXPECT_TRUE(after_update) << "the queue runs before update";
  EXPECT_EQ(world.main_thread().pending(), 0u);
  // The hook captures locals of this test by reference, so it is cleared while they are still
  // alive.
  r.update_do = nullptr;
}

TEST_F(MainThreadDispatch, RunsWhilePostingContinuesAndLosesNothing) {
  constexpr int k_threads = 4;
  constexpr int k_posts = 500;
  int ran = 0;
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < k_posts; ++i) world.main_thread().post([&] { ++ran; });
      done.fetch_add(1);
    });
  while (done.load() < k_threads) world.step();  // the game keeps stepping while callbacks arrive
  for (auto& t : threads) t.join();
  // A thread can post after the queue was last drained and then count itself done, so the loop may
  // end with callbacks still queued. This step runs them.
  world.step();
  EXPECT_EQ(ran, k_threads * k_posts);
}

TEST_F(MainThreadDispatch, ACallbackPostedByACallbackWaitsForTheNextFrame) {
  spawn("R");
  world.main_thread().post([this] {
    journal().push_back("first");
    world.main_thread().post([] { journal().push_back("second"); });
  });
  world.step();
  EXPECT_EQ(entries_without("fixed_update"),
            (Entries{"R.awake", "R.on_enable", "R.start", "first", "R.update", "R.late_update"}));
  journal().clear();
  world.step();
  EXPECT_EQ(entries_without("fixed_update"), (Entries{"second", "R.update", "R.late_update"}));
}

}  // namespace
}  // namespace core_test
