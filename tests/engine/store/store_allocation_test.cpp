// Per-frame store use allocates nothing: reads by composite key, unchanged writes, commits.
// Counts calls of the global operator new made by this thread while a frame runs.

#include "engine/store/store.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace {
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::string_view composite_key(char (&buffer)[32], std::string_view prefix, int index) {
  std::memcpy(buffer, prefix.data(), prefix.size());
  auto [end, ec] = std::to_chars(buffer + prefix.size(), buffer + sizeof buffer, index);
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

std::size_t allocations_of(const auto& frame) {
  t_allocations = 0;
  t_counting = true;
  frame();
  t_counting = false;
  return t_allocations;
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
  EXPECT_EQ(allocations_of(menu_frame), 0u) << "reads and unchanged writes";
  EXPECT_EQ(allocations_of(paying_frame), 0u) << "changing a key that exists";
  EXPECT_EQ(store.get_int("coins_of_this_player"), 2);
}

}  // namespace
