// Counts kept in the store add without wrapping: a balance or a level held at the limits of a
// 32-bit int stays there.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/core/services.hpp"
#include "savekeys/keys.hpp"

namespace {

constexpr std::int32_t k_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t k_min = std::numeric_limits<std::int32_t>::min();

TEST(SavedKeys, AddsSaturateAtTheLimitsOfAnInt) {
  struct Case {
    keys::IntKey key;
    std::int32_t stored;
    std::int32_t delta;
    std::int32_t expected;
  } cases[] = {
      {keys::coins, 2147483600, 100, k_max},    // a clear on a full purse
      {keys::coins, k_max, 100, k_max},
      {keys::coins, k_max, -100, k_max - 100},  // and spending from it works as ever
      {keys::coins, 100, -300, -200},
      {keys::level, k_max, 1, k_max},           // Plus at the top
      {keys::level, k_min, -1, k_min},          // Minus at the bottom
      {keys::level, k_min + 1, -5, k_min},
      {keys::Score, k_min, k_min, k_min},
      {keys::Score, 10, k_max, k_max},
      {keys::Reward, k_max - 1, 1, k_max},
      {keys::Reward, 0, k_min, k_min},
      {keys::Reward, -1, k_max, k_max - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key.name << ": " << c.stored << " + " << c.delta);
    hv::MemoryStore store;
    keys::write(store, c.key, c.stored);
    keys::add(store, c.key, c.delta);
    EXPECT_EQ(keys::read(store, c.key), c.expected);
  }
}

}  // namespace
