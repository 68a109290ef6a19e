// Per-frame store use allocates nothing: reads by composite key, unchanged writes, commits.
// Counts this thread's allocations at malloc (SQLite's own among them) while a frame runs.

#include "engine/store/store.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "support/counting_allocator.hpp"

namespace {

std::string_view composite_key(char (&buffer)[32], std::string_view prefix, int index) {
  std::memcpy(buffer, prefix.data(), prefix.size());
  auto [end, ec] = std::to_chars(buffer + prefix.size(), buffer + sizeof buffer, index);
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

struct Counts {
  long all = 0;   // at malloc
  long news = 0;  // operator new among them
};
Counts allocations_of(const auto& frame) {
  test_support::ThreadAllocations counted;
  frame();
  return {counted.count(), counted.news()};
}

TEST(StoreAllocation, AFrameOfReadsWritesAndACommitAllocatesNothing) {
  hv::StoreSettings settings;
  settings.in_memory = true;
  hv::Store store(settings);
  // Keys longer than std::string's inline buffer, so a stray copy of a key would show.
  constexpr std::string_view prefix = "character_unlock";
  char key[32];
  for (int i = 0; i < 4; ++i) store.set_int(composite_key(key, prefix, i), i % 2);
  store.set_int("coins_of_this_player", 0);
  store.set_float("sound", 0.5f);
  ASSERT_TRUE(store.commit());

  auto menu_frame = [&] {
    for (int i = 0; i < 4; ++i) (void)store.get_int(composite_key(key, prefix, i));
    (void)store.get_int("missing", 1);
    store.set_float("sound", store.get_float("sound"));
    store.commit();
  };
  auto paying_frame = [&] {
    store.set_int("coins_of_this_player", store.get_int("coins_of_this_player") + 1);
    store.commit();
  };
  paying_frame();  // the first real commit may size the store's reusable buffers
  EXPECT_EQ(allocations_of(menu_frame).all, 0) << "reads and unchanged writes";
  // A changed key is a write transaction, and SQLite's journal takes its pages from malloc for
  // each one (an in-memory journal here, the WAL's frames on disk): ours allocates nothing, SQLite
  // about a dozen times a paying frame. Frames that pay are rare (a coin picked up), not steady.
  const Counts paying = allocations_of(paying_frame);
  EXPECT_EQ(paying.news, 0) << "changing a key that exists";
  EXPECT_LE(paying.all, 16) << "SQLite's journal for a write transaction";
  EXPECT_EQ(store.get_int("coins_of_this_player"), 2);
}

}  // namespace
