// The store's table: values, types, what counts as a change, threads, and where the file lives.

#include "engine/store/store.hpp"

#include "engine/core/log.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using hv::Store;
using hv::StoreSettings;
using hv::StoreType;
using test_support::TempDir;

StoreSettings settings_in(const TempDir& dir) {
  StoreSettings settings;
  settings.directory = dir.path();
  return settings;
}

StoreSettings in_memory() {
  StoreSettings settings;
  // Leaves the directory unset, for tests that look only at values, logs and commit counts and
  // never reopen the store.
  settings.in_memory = true;
  return settings;
}

// Holding raw bits lets one table carry both types and makes float checks exact: == would call
// -0.0 and 0.0 equal and a NaN unequal to itself.
struct StoredCase {
  const char* key;
  StoreType type;
  std::uint32_t bits;  // the int32 or the float's bits
};

// Keeps the bit pattern rather than converting the number: -3 becomes 0xfffffffd.
StoredCase int_case(const char* key, std::int32_t value) {
  return {key, StoreType::int32, std::bit_cast<std::uint32_t>(value)};
}
// The sign of zero survives too: -0.0f becomes 0x80000000.
StoredCase float_case(const char* key, float value) {
  return {key, StoreType::float32, std::bit_cast<std::uint32_t>(value)};
}

TEST(StoreValues, ReadBackBitForBitAfterReopening) {
  // The last row gives its bits directly, so its NaN payload is spelled out rather than taken from
  // a float.
  const StoredCase cases[] = {
      // Composite keys are plain strings: no prefix of one key reaches another.
      int_case("unlock", 5),
      int_case("unlock2", 1),
      int_case("unlock12", 0),
      int_case("player_unlock2", 1),
      int_case("purchased0", 1),
      // Case matters.
      int_case("Score", 500),
      int_case("score", -3),
      int_case("", 42),
      int_case("min", std::numeric_limits<std::int32_t>::min()),
      int_case("max", std::numeric_limits<std::int32_t>::max()),
      float_case("sound_", 0.1f),
      float_case("music_", 0.5f),
      float_case("negative_zero", -0.0f),
      float_case("tiny", std::numeric_limits<float>::denorm_min()),
      float_case("huge", std::numeric_limits<float>::max()),
      float_case("infinity", -std::numeric_limits<float>::infinity()),
      {"nan_with_payload", StoreType::float32, 0x7fc01234u},
  };
  TempDir dir;
  // Runs the same checks on the values in memory and again on those read from the file. A failed
  // ASSERT leaves only this lambda, not the whole test.
  auto expect_all = [&](const Store& store, const char* when) {
    for (const StoredCase& c : cases) {
      SCOPED_TRACE(std::string(when) + " key \"" + c.key + "\"");
      // The type is checked first, because a read as the wrong type would only return the
      // fallback. No row holds -1 or -1.0f, so a fallback cannot pass for a stored value.
      ASSERT_EQ(store.type_of(c.key), c.type);
      if (c.type == StoreType::int32)
        EXPECT_EQ(store.get_int(c.key, -1), std::bit_cast<std::int32_t>(c.bits));
      else
        EXPECT_EQ(std::bit_cast<std::uint32_t>(store.get_float(c.key, -1.0f)), c.bits);
    }
  };
  {
    // No commit here: closing the store at the end of the scope has to save the table.
    Store store(settings_in(dir));
    for (const StoredCase& c : cases) {
      if (c.type == StoreType::int32)
        store.set_int(c.key, std::bit_cast<std::int32_t>(c.bits));
      else
        store.set_float(c.key, std::bit_cast<float>(c.bits));
    }
    expect_all(store, "before reopening");
  }
  Store reopened(settings_in(dir));
  EXPECT_TRUE(reopened.is_persistent());
  expect_all(reopened, "after reopening");
}

TEST(StoreValues, AbsentKeysAndKeysOfTheOtherTypeGiveTheFallback) {
  hv::LogCapture log;
  Store store(in_memory());
  // Reads of absent keys give the fallback silently; the single warning counted below comes from
  // the mismatched key alone.
  EXPECT_EQ(store.get_int("coins", 7), 7);
  EXPECT_EQ(store.get_float("sound", 0.25f), 0.25f);
  EXPECT_FALSE(store.has("coins"));
  EXPECT_EQ(store.type_of("coins"), StoreType::none);

  store.set_float("music", 0.5f);
  EXPECT_TRUE(store.has("music"));
  // The key holds a float, so each int read returns the fallback 3 and the stored value stays out
  // of reach.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(store.get_int("music", 3), 3);
  EXPECT_EQ(log.count(hv::LogLevel::warning), 1u) << "a mismatched read is reported once, not every frame";
  EXPECT_TRUE(log.contains(hv::LogLevel::warning, "\"music\""));
  EXPECT_EQ(log.count(hv::LogLevel::error), 0u);
}

TEST(StoreValues, WritingTheOtherTypeReplacesTypeAndValue) {
  TempDir dir;
  {
    Store store(settings_in(dir));
    // The same 32 bits as 1.0f: only the type tells them apart, and it must still count.
    store.set_int("volume", std::bit_cast<std::int32_t>(1.0f));
    ASSERT_TRUE(store.commit());
    // Taken after the int is committed, so the one extra commit below can come only from the
    // change of type.
    std::uint64_t before = store.commit_count();
    store.set_float("volume", 1.0f);
    ASSERT_TRUE(store.commit());
    EXPECT_EQ(store.commit_count(), before + 1);
    EXPECT_EQ(store.type_of("volume"), StoreType::float32);
  }
  Store reopened(settings_in(dir));
  EXPECT_EQ(reopened.type_of("volume"), StoreType::float32);
  EXPECT_EQ(reopened.get_float("volume"), 1.0f);
  // The int is gone after the type change, so reading it returns the fallback.
  EXPECT_EQ(reopened.get_int("volume", -1), -1);
}

struct FrameCase {
  const char* what;
  std::function<void(Store&)> before;  // committed before the frame under test
  std::function<void(Store&)> frame;
  // How far commit_count must rise over the frame: 0 if nothing differs in the end, otherwise 1,
  // however many keys changed.
  std::uint64_t commits;
};

TEST(StoreCommit, WritesOnlyWhenAValueActuallyChanged) {
  // A NaN never equals itself, so comparing with == would see a change in every frame. The cases
  // with NaN and with -0 over +0 require a comparison of bits.
  const float nan = std::bit_cast<float>(0x7fc00001u);
  const FrameCase cases[] = {
      {"nothing written", [](Store& s) { s.set_int("coins", 100); }, [](Store&) {}, 0},
      {"same int written again", [](Store& s) { s.set_int("coins", 100); },
       [](Store& s) { s.set_int("coins", 100); }, 0},
      {"same float written every frame", [](Store& s) { s.set_float("sound", 0.5f); },
       [](Store& s) { s.set_float("sound", 0.5f); }, 0},
      {"same NaN written again", [=](Store& s) { s.set_float("music", nan); },
       [=](Store& s) { s.set_float("music", nan); }, 0},
      {"changed and changed back in one frame", [](Store& s) { s.set_int("level", 3); },
       [](Store& s) { s.set_int("level", 4); s.set_int("level", 3); }, 0},
      {"new key", [](Store&) {}, [](Store& s) { s.set_int("Reward", 0); }, 1},
      {"int changed", [](Store& s) { s.set_int("coins", 100); }, [](Store& s) { s.set_int("coins", 200); }, 1},
      {"-0 over +0", [](Store& s) { s.set_float("sound", 0.0f); }, [](Store& s) { s.set_float("sound", -0.0f); }, 1},
      {"a NaN of another payload", [=](Store& s) { s.set_float("music", nan); },
       [](Store& s) { s.set_float("music", std::bit_cast<float>(0x7fc00002u)); }, 1},
      {"many keys in one frame", [](Store&) {},
       [](Store& s) {
         // Eight keys here and Score below make nine changes that must share one commit.
         for (int i = 0; i < 8; ++i) s.set_int("purchased" + std::to_string(i), 1);
         s.set_int("Score", 500);
       },
       1},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new store for each case, so keys set by one case cannot hide or cause a change in the
    // next.
    Store store(in_memory());
    c.before(store);
    // Two of the cases write nothing beforehand; commit must return true for those as well.
    ASSERT_TRUE(store.commit());
    std::uint64_t before = store.commit_count();
    c.frame(store);
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(store.commit_count() - before, c.commits);
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(store.commit_count() - before, c.commits) << "a second commit with nothing new writes nothing";
  }
}

TEST(StoreCommit, WritesAFrameOfChangesAsOneTransaction) {
  TempDir dir;
  constexpr int keys = 200;
  {
    Store store(settings_in(dir));
    std::uint64_t before = store.commit_count();
    // Each key has its own value, such as 21 for key7, so a mix-up between keys would show. With
    // the float below, 201 keys go into one commit.
    for (int i = 0; i < keys; ++i) store.set_int("key" + std::to_string(i), i * 3);
    store.set_float("sound_", 0.75f);
    ASSERT_TRUE(store.commit());
    EXPECT_EQ(store.commit_count(), before + 1);
  }
  Store reopened(settings_in(dir));
  for (int i = 0; i < keys; ++i) EXPECT_EQ(reopened.get_int("key" + std::to_string(i), -1), i * 3) << i;
  EXPECT_EQ(reopened.get_float("sound_"), 0.75f);
}

TEST(StoreThreads, WritersOnManyThreadsAndTheCommittingGameThreadAgree) {
  constexpr int writers = 8;
  constexpr int writes = 5000;
  constexpr int keys_per_writer = 50;
  // Taking the array by reference keeps its size, so sizeof gives 32 and not the size of a
  // pointer. The returned view points into the buffer and holds only until the next call writes
  // there.
  auto key_of = [](char (&buffer)[32], int writer, int index) {
    int n = std::snprintf(buffer, sizeof buffer, "w%d_%d", writer, index);
    return std::string_view(buffer, static_cast<std::size_t>(n));
  };
  TempDir dir;
  float shared = 0.0f;
  {
    Store store(settings_in(dir));
    std::atomic<int> running{writers};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
      // The writer number is captured by value, because the loop variable changes while the
      // threads run.
      threads.emplace_back([&, w] {
        char key[32];
        for (int i = 0; i < writes; ++i) {
          // Each writer has its own 50 keys and writes each of them 100 times with rising values:
          // w0_0 gets 0, 50, and so on up to 4950.
          store.set_int(key_of(key, w, i % keys_per_writer), i);
          // All writers compete for this one key. The largest value is 7 * 5000 + 4999 = 39999,
          // which a float holds exactly.
          store.set_float("shared", static_cast<float>(w * writes + i));
        }
        // Counted down after the writer's last write, so the game thread's loop cannot end while
        // writes are still to come.
        running.fetch_sub(1);
      });
    }
    // The game thread: reads every frame and commits at its end, while the writers run.
    std::int32_t last_seen = -1;
    while (running.load() > 0) {
      // The fallback -1 equals the starting value of last_seen, so reading before the first write
      // passes the check.
      std::int32_t seen = store.get_int("w0_0", -1);
      EXPECT_GE(seen, last_seen) << "a key written with growing values never reads back smaller";
      last_seen = seen;
      (void)store.get_float("shared");
      EXPECT_TRUE(store.commit());
    }
    // Joining comes before the last commit, so that commit covers every write.
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(store.commit());
    // Which writer wrote last differs from run to run, so the final value is taken from memory and
    // compared with the file after reopening.
    shared = store.get_float("shared");
  }
  Store reopened(settings_in(dir));
  char key[32];
  // The last write to index k has i = 5000 - 50 + k: 4950 for k = 0 and 4999 for k = 49.
  for (int w = 0; w < writers; ++w)
    for (int k = 0; k < keys_per_writer; ++k)
      ASSERT_EQ(reopened.get_int(key_of(key, w, k), -1), writes - keys_per_writer + k) << key;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(reopened.get_float("shared", -1.0f)), std::bit_cast<std::uint32_t>(shared));
}

// Sets or clears environment variables for one scope and puts them back after.
class EnvScope {
public:
  // A null value clears the variable. The name is kept as a pointer and must outlive this object;
  // the test passes string literals.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before the change, since setenv and unsetenv may invalidate the
    // pointer from getenv.
    m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvScope() {
    // Goes backwards so that a name set twice ends on its first saved value, the one from before
    // this scope.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first, it->second->c_str(), 1);
      else
        ::unsetenv(it->first);
    }
  }

private:
  // An empty optional means the variable was not set, which differs from being set to an empty
  // string.
  std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(StorePaths, CommandLineBeatsEnvironmentBeatsTheDataHome) {
  struct Case {
    // No value means the option was not given. An empty string is a given but empty option, and
    // the third case expects it to give way to the environment.
    std::optional<const char*> cli;
    const char* data_dir;  // HOPVALE_DATA_DIR; null is unset
    // Used only when it is an absolute path; the cases with a relative or empty value expect the
    // folder below HOME.
    const char* xdg;       // XDG_DATA_HOME
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/saves/cli", "/saves/env", "/data", "/home/p", "/saves/cli"},
      {std::nullopt, "/saves/env", "/data", "/home/p", "/saves/env"},
      {"", "/saves/env", "/data", "/home/p", "/saves/env"},
      {std::nullopt, "", "/data", "/home/p", "/data/hopvale"},
      {std::nullopt, nullptr, "/data", "/home/p", "/data/hopvale"},
      {std::nullopt, nullptr, "relative/data", "/home/p", "/home/p/.local/share/hopvale"},
      {std::nullopt, nullptr, "", "/home/p", "/home/p/.local/share/hopvale"},
      {std::nullopt, nullptr, nullptr, "/home/p", "/home/p/.local/share/hopvale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Lives for one case, so the real environment is back before the next one starts.
    EnvScope env;
    env.set("HOPVALE_DATA_DIR", c.data_dir);
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    std::optional<std::filesystem::path> cli;
    // Assigned only when the case has an option, so an absent one stays distinct from an empty
    // path.
    if (c.cli) cli = *c.cli;
    EXPECT_EQ(Store::resolve_directory(cli), std::filesystem::path(c.expected));
  }
}

}  // namespace
