// The store against the faults that used to empty a player's save: files that look like ours but
// are not, a disk that fills up, a lock held at start, a read-only file or folder. Everything
// runs on real files; the disk and read-only cases run in a forked child with a private mount
// namespace (root only), so a 200 KiB tmpfs or a read-only bind mount is a real one.

#include "engine/store/store.hpp"

#include "engine/core/log.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using hv::Store;
using hv::StoreSettings;
using test_support::TempDir;

StoreSettings settings_in(const std::filesystem::path& directory) {
  StoreSettings settings;
  settings.directory = directory;
  return settings;
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// A database built by hand at `path`, as another tool or a damaged disk might leave it.
void build_database(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  ASSERT_EQ(exec(db, sql), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

bool mounts_required() {
  const char* v = std::getenv("HOPVALE_REQUIRE_MOUNT");
  return v != nullptr && std::string(v) == "1";
}

// Runs `body` in a forked child inside its own mount namespace; the child's answer comes back
// through a pipe ("" when everything held). Empty optional when the namespace cannot be made.
std::optional<std::string> in_mount_namespace(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("no pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      answer = "\x01";
    else
      answer = body();
    ssize_t written = ::write(fds[1], answer.data(), answer.size());
    ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (answer == "\x01") return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return answer + " (the child died)";
  return answer;
}

#define IN_MOUNT_NAMESPACE(...)                                                                         \
  do {                                                                                                  \
    std::optional<std::string> answer_ = in_mount_namespace(__VA_ARGS__);                                    \
    if (!answer_) {                                                                                     \
      if (mounts_required()) FAIL() << "cannot make a private mount namespace here";                    \
      GTEST_SKIP() << "needs root for a private mount namespace (unshare); HOPVALE_REQUIRE_MOUNT=1 fails"; \
    }                                                                                                   \
    EXPECT_EQ(*answer_, "");                                                                            \
  } while (0)

// Collects what a child found wrong, for the parent to report.
struct Findings {
  std::string text;
  void expect(bool held, const std::string& what) {
    if (!held) text += what + "; ";
  }
};

// Fills the file system holding `folder` with one file until no byte more fits.
void fill(const std::filesystem::path& folder) {
  std::FILE* f = std::fopen((folder / "filler").c_str(), "wb");
  if (f == nullptr) return;
  std::setvbuf(f, nullptr, _IONBF, 0);
  char block[1024] = {};
  while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
  }
  while (std::fwrite(block, 1, 1, f) == 1) {
  }
  std::fclose(f);
}

// Frames of play: each writes the counter; a growing frame also adds a key of its own, so the
// table grows into the disk. `grown` lists the frames whose keys must end on disk.
struct Play {
  Store& store;
  int frame = 0;
  std::vector<int> grown;

  static void key_of(char (&key)[64], int frame) {
    std::snprintf(key, sizeof key, "a_key_that_takes_some_room_on_every_frame_%05d", frame);
  }
  void step(bool grow) {
    store.set_int("counter", frame);
    if (grow) {
      char key[64];
      key_of(key, frame);
      store.set_int(key, frame);
      grown.push_back(frame);
    }
    store.commit();
    ++frame;
  }
  // Until the store says it saves again (its thread retries every second).
  void until_saving_works() {
    for (int i = 0; i < 400 && store.saving_fails(); ++i) {
      step(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST(StoreStartupCheck, AFileThatOnlyLooksLikeOursIsMovedAsideWithOneWarning) {
  struct Case {
    const char* what;
    const char* sql;
    const char* reason;  // in the warning
  };
  const Case cases[] = {
      {"a changed CHECK constraint",
       "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK (type IN ('int', 'float')), "
       "value INTEGER NOT NULL CHECK (value BETWEEN 0 AND 10)) STRICT, WITHOUT ROWID;"
       "INSERT INTO kv VALUES ('coins', 'int', 5)",
       "exactly the kv table"},
      {"rows out of key order",
       // Built under NOCASE, then relabelled as our table: "a" sits before "B", which BINARY
       // order puts the other way round. A later write of "B" would add a second row.
       "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, type TEXT NOT NULL CHECK (type IN ('int', 'float')), "
       "value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT ROWID;"
       "INSERT INTO kv VALUES ('a', 'int', 1), ('B', 'int', 2), ('c', 'int', 3);"
       "PRAGMA writable_schema = ON;"
       "UPDATE sqlite_schema SET sql = 'CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK (type IN (''int'', "
       "''float'')), value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT ROWID' WHERE name = 'kv';"
       "PRAGMA writable_schema = OFF;",
       "failed its check"},
      {"our table with a trigger added",
       "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK (type IN ('int', 'float')), "
       "value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT ROWID;"
       "CREATE TRIGGER no_writes BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'no'); END;",
       "exactly the kv table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::filesystem::path file = dir.path() / "hopvale.db";
    build_database(file, c.sql);
    {
      hv::LogCapture log;
      Store store(settings_in(dir.path()));
      EXPECT_EQ(log.count(hv::LogLevel::warning), 1u);
      EXPECT_TRUE(log.contains(hv::LogLevel::warning, c.reason));
      EXPECT_TRUE(log.contains(hv::LogLevel::warning, (dir.path() / "hopvale.db.corrupt-1").native()));
      EXPECT_TRUE(store.is_persistent());
      EXPECT_FALSE(store.saving_fails());
      EXPECT_FALSE(store.has("coins"));
      store.set_int("coins", 20);
      store.set_int("B", 7);
      EXPECT_TRUE(store.commit());
    }
    Store reopened(settings_in(dir.path()));
    EXPECT_EQ(reopened.get_int("coins"), 20) << "the fresh file takes every write";
    EXPECT_EQ(reopened.get_int("B"), 7);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "hopvale.db.corrupt-1"));
  }
}

TEST(StoreFullDisk, WhatWasWrittenBeforeTheDiskFilledAndAfterSpaceCameBackIsAllOnDisk) {
  struct Case {
    const char* what;
    bool full_at_start;
  };
  for (const Case& c : {Case{"filled mid-run", false}, Case{"full at start", true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::filesystem::path disk = dir.path() / "disk";
    std::filesystem::create_directory(disk);
    IN_MOUNT_NAMESPACE([&] {
      Findings f;
      if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=200k") != 0) return std::string("\x01");
      int frame = 0;
      std::vector<int> grown;
      {
        Store store(settings_in(disk));
        Play play{store, 0, {}};
        for (int i = 0; i < 20; ++i) play.step(true);
        f.expect(!store.saving_fails(), "saving works before the disk fills");
        if (!c.full_at_start) {
          fill(disk);
          bool failed = false;
          // Paced like frames, so the store thread (which may be holding the file for a
          // checkpoint when a commit comes) has written what was handed to it.
          for (int i = 0; i < 2000 && !failed; ++i) {
            play.step(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            failed = store.saving_fails();
          }
          f.expect(failed, "a full disk makes saving fail");
          for (int i = 0; i < 20; ++i) play.step(true);  // kept in memory meanwhile
          std::filesystem::remove(disk / "filler");
          play.until_saving_works();
          f.expect(!store.saving_fails(), "saving works again once space came back");
          for (int i = 0; i < 20; ++i) play.step(false);
        }
        frame = play.frame;
        grown = play.grown;
      }
      if (c.full_at_start) {
        fill(disk);
        Store store(settings_in(disk));
        f.expect(store.get_int("counter", -1) == frame - 1, "the player's values show on a full disk");
        Play play{store, frame, grown};
        for (int i = 0; i < 30; ++i) play.step(true);
        std::filesystem::remove(disk / "filler");
        play.until_saving_works();
        f.expect(!store.saving_fails(), "saving works once space came back");
        play.step(false);
        frame = play.frame;
        grown = play.grown;
      }
      Store reopened(settings_in(disk));
      f.expect(reopened.get_int("counter", -1) == frame - 1, "the last counter is on disk, got " +
                                                                   std::to_string(reopened.get_int("counter", -1)) + " for " +
                                                                   std::to_string(frame - 1));
      for (int i : grown) {
        char key[64];
        Play::key_of(key, i);
        if (reopened.get_int(key, -1) != i) {
          f.expect(false, std::string("lost ") + key);
          break;
        }
      }
      f.expect(!std::filesystem::exists(disk / "hopvale.db.corrupt-1"), "nothing was moved aside");
      return f.text;
    });
  }
}

TEST(StoreReadOnly, AReadOnlyFileOrFolderPlaysOnItsValuesAndSaysSavingFails) {
  struct Case {
    const char* what;
    bool whole_folder;
  };
  for (const Case& c : {Case{"a read-only file", false}, Case{"a read-only folder", true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    {
      Store store(settings_in(dir.path()));
      store.set_int("level", 6);
      store.set_int("coins", 700);
    }
    const std::filesystem::path file = dir.path() / "hopvale.db";
    const std::filesystem::path target = c.whole_folder ? dir.path() : file;
    IN_MOUNT_NAMESPACE([&] {
      // Read-only for root too: a read-only bind mount over the file or the folder.
      if (::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return std::string("\x01");
      Findings f;
      hv::LogCapture log;
      {
        Store store(settings_in(dir.path()));
        f.expect(log.count(hv::LogLevel::error) == 1, "one error line");
        f.expect(log.count(hv::LogLevel::warning) == 0, "a read-only file is not moved aside");
        f.expect(store.get_int("level") == 6 && store.get_int("coins") == 700, "the player still sees their progress");
        f.expect(store.saving_fails(), "the notice shows");
        store.set_int("coins", 800);
        f.expect(!store.commit(), "nothing claims to be saved");
        f.expect(store.get_int("coins") == 800, "the game plays on");
      }
      f.expect(!std::filesystem::exists(dir.path() / "hopvale.db.corrupt-1"), "nothing moved aside");
      return f.text;
    });
    Store after(settings_in(dir.path()));
    EXPECT_EQ(after.get_int("coins"), 700) << "the file was left as it was";
  }
}

TEST(StoreLockedAtStart, ShowsTheCoinsOnDiskAndSavesTheWritesMadeWhileLocked) {
  TempDir dir;
  {
    Store store(settings_in(dir.path()));
    store.set_int("coins", 500);
    store.set_int("level", 3);
  }
  const std::filesystem::path file = dir.path() / "hopvale.db";
  // Another process takes the file for itself for a second.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    bool locked = exec(db, "PRAGMA locking_mode = EXCLUSIVE") == SQLITE_OK && exec(db, "BEGIN EXCLUSIVE") == SQLITE_OK &&
                  exec(db, "SELECT count(*) FROM kv") == SQLITE_OK;
    char byte = locked ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    exec(db, "COMMIT");
    sqlite3_close(db);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1) << "the other process could not lock the file";
  int coins = 0;
  {
    hv::LogCapture log;
    Store store(settings_in(dir.path()));
    EXPECT_EQ(store.get_int("coins"), 500) << "the coins on disk show in the game";
    EXPECT_EQ(store.get_int("level"), 3);
    EXPECT_TRUE(store.saving_fails());
    EXPECT_EQ(log.count(hv::LogLevel::warning), 0u) << "a locked file is not moved aside";
    coins = 500;
    auto frame = [&] {
      store.set_int("coins", ++coins);
      store.commit();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    for (int i = 0; i < 40; ++i) frame();
    for (int i = 0; i < 600 && store.saving_fails(); ++i) frame();
    EXPECT_FALSE(store.saving_fails()) << "the file opened once the lock was gone";
    EXPECT_TRUE(store.is_persistent());
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_TRUE(log.contains(hv::LogLevel::info, "opened"));
  }
  int status = 0;
  ::waitpid(holder, &status, 0);
  Store reopened(settings_in(dir.path()));
  EXPECT_EQ(reopened.get_int("coins"), coins) << "the writes made while locked reached the disk";
  EXPECT_EQ(reopened.get_int("level"), 3);
}

}  // namespace
