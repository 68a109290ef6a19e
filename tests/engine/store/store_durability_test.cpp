// The store's file: surviving processes and kills, bad files, unusable folders, failed commits.

#include "engine/store/store.hpp"

#include "engine/core/log.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

using hv::Store;
using hv::StoreSettings;
using test_support::TempDir;

StoreSettings settings_in(const std::filesystem::path& directory) {
  StoreSettings settings;
  settings.directory = directory;
  // A zero timeout is meant to make a commit against a locked file fail at once, as the retry test
  // needs for its 30 frames in a row.
  settings.busy_timeout = std::chrono::milliseconds(0);
  return settings;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::error_code ec;
  std::string bytes(std::filesystem::file_size(path, ec), '\0');
  if (ec) return {};
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The stream is a temporary that opens with truncation and closes at the end of the statement, so
// old content is replaced and the bytes are in the file before a Store opens it.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `body` in a forked child and returns its wait status. The child leaves by _exit, so no
// destructor of the parent's objects runs twice.
int in_child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  // The body returns before _exit runs, so a Store that is local to the body is still destroyed
  // and saved. The returned int becomes the exit code.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// A second connection to the file, as another process or a tool would hold it.
class RawConnection {
public:
  // sqlite3_open creates a missing file, which is how the recovery cases build a database from
  // nothing.
  explicit RawConnection(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &m_db); }
  ~RawConnection() { sqlite3_close(m_db); }
  // Two copies would close the same handle twice.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  // Runs one or more statements separated by semicolons and returns SQLite's result code.
  int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
  sqlite3* m_db = nullptr;
};

TEST(StoreDurability, AnotherProcessReadsWhatWasSavedAtExit) {
  TempDir dir;
  {
    // The inner scope closes this store before the fork. An SQLite connection must not be carried
    // into a child process.
    Store store(settings_in(dir.path()));
    store.set_int("level", 4);
    store.set_int("coins", 600);
    store.set_float("sound_", 0.1f);
    // No commit: destroying the store must save it.
  }
  int status = in_child([&] {
    Store store(settings_in(dir.path()));
    // A failed expectation inside the child would not reach the parent's test result, so the child
    // folds its checks into one exit code. The float is compared exactly, without tolerance.
    bool same = store.is_persistent() && store.get_int("level") == 4 && store.get_int("coins") == 600 &&
                store.get_float("sound_") == 0.1f;
    return same ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not read back the saved values";
}

TEST(StoreDurability, AProcessKilledRightAfterACommitKeepsIt) {
  TempDir dir;
  int status = in_child([&] {
    Store store(settings_in(dir.path()));
    store.set_int("coins", 200);
    store.set_int("unlock2", 1);
    store.commit();
    store.set_int("coins", 999);  // after the last commit: lost with the process
    ::kill(::getpid(), SIGKILL);
    // Reached only if the kill did not work; the child then exits normally and the WIFSIGNALED
    // check fails.
    return 1;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL);

  // The capture starts before the store opens, so it sees what opening logs. The child has been
  // waited for by now, so its locks on the file are gone.
  hv::LogCapture log;
  Store store(settings_in(dir.path()));
  EXPECT_TRUE(store.is_persistent());
  EXPECT_EQ(store.get_int("coins"), 200);
  EXPECT_EQ(store.get_int("unlock2"), 1);
  EXPECT_EQ(log.count(hv::LogLevel::warning) + log.count(hv::LogLevel::error), 0u) << "the file came back intact";
}

struct BadFile {
  const char* what;
  // Receives the path where the store will look for its file. Nothing exists there yet, and it may
  // create a file or a folder.
  std::function<void(const std::filesystem::path&)> make;
};

TEST(StoreRecovery, MovesAnUnusableFileAsideAndStartsFreshOnDefaults) {
  // The inner lambda keeps only the pointer, which is fine for string literals because they live
  // as long as the program. The temporary connection closes after exec, before the store opens the
  // file.
  auto make_database = [](const char* sql) {
    return [sql](const std::filesystem::path& path) { RawConnection(path).exec(sql); };
  };
  const BadFile cases[] = {
      {"garbage bytes", [](const auto& path) { write_bytes(path, std::string(3000, '\x5a') + "not a database"); }},
      {"a damaged database",
       [](const auto& path) {
         // The literal has 15 characters; the count of 16 takes in its terminating zero, which
         // completes the header string SQLite looks for.
         std::string bytes("SQLite format 3", 16);
         // Adds 4080 bytes to the 16 of the header, 4096 in all. The pattern is the same on each
         // run: i = 1 gives 37, i = 7 gives 259 % 251 = 8.
         for (int i = 0; i < 4080; ++i) bytes += static_cast<char>(i * 37 % 251);
         write_bytes(path, bytes);
       }},
      {"another program's database", make_database("CREATE TABLE scores (name TEXT, points INTEGER)")},
      {"a kv table of another shape",
       make_database("CREATE TABLE kv (key TEXT PRIMARY KEY, amount REAL); INSERT INTO kv VALUES ('coins', 5)")},
      {"a folder", [](const auto& path) { std::filesystem::create_directory(path); }},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so the moved file's number is 1 every time.
    TempDir dir;
    const std::filesystem::path file = dir.path() / "hopvale.db";
    const std::filesystem::path moved = dir.path() / "hopvale.db.corrupt-1";
    c.make(file);
    // A folder has no bytes to compare, so its original stays empty and the byte comparison below
    // is skipped.
    const std::string original = std::filesystem::is_regular_file(file) ? read_bytes(file) : "";
    {
      hv::LogCapture log;
      Store store(settings_in(dir.path()));
      ASSERT_EQ(log.count(hv::LogLevel::warning), 1u);
      EXPECT_TRUE(log.contains(hv::LogLevel::warning, file.native()));
      EXPECT_TRUE(log.contains(hv::LogLevel::warning, moved.native()));
      EXPECT_TRUE(store.is_persistent());
      // The kv table of another shape holds coins = 5, so reading 0 here shows that nothing was
      // carried over from it.
      EXPECT_EQ(store.get_int("coins", 0), 0);
      EXPECT_TRUE(std::filesystem::exists(moved));
      if (!original.empty()) {
        EXPECT_TRUE(read_bytes(moved) == original) << "the moved-aside file is kept as it was";
      }
      // Left without a commit: the end of the scope saves it, and the reopened store must find it.
      store.set_int("coins", 300);
    }
    hv::LogCapture log;
    Store reopened(settings_in(dir.path()));
    EXPECT_EQ(reopened.get_int("coins"), 300) << "the fresh file saves";
    EXPECT_EQ(log.count(hv::LogLevel::warning), 0u);
  }
}

TEST(StoreRecovery, NeverOverwritesAnEarlierMovedAsideFile) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "hopvale.db";
  // Each store is destroyed at the end of its round, so the next write_bytes replaces the fresh
  // database with new garbage. The number in the moved name has to climb 1, 2, 3.
  for (const char* garbage : {"first broken file", "second broken file", "third broken file"}) {
    write_bytes(file, std::string(2048, '#') + garbage);
    Store store(settings_in(dir.path()));
  }
  EXPECT_NE(read_bytes(dir.path() / "hopvale.db.corrupt-1").find("first"), std::string::npos);
  EXPECT_NE(read_bytes(dir.path() / "hopvale.db.corrupt-2").find("second"), std::string::npos);
  EXPECT_NE(read_bytes(dir.path() / "hopvale.db.corrupt-3").find("third"), std::string::npos);
}

TEST(StoreRecovery, AFolderThatCannotBeUsedPlaysOnAndKeepsTryingToSave) {
  TempDir dir;
  struct Case {
    const char* what;
    std::filesystem::path directory;
  };
  // No user, root included, can create a folder below a regular file, so these cases do not depend
  // on permissions.
  write_bytes(dir.path() / "a_file", "x");
  const Case cases[] = {
      {"a folder below a regular file", dir.path() / "a_file" / "data"},
      {"the regular file itself", dir.path() / "a_file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hv::LogCapture log;
    Store store(settings_in(c.directory));
    EXPECT_EQ(log.count(hv::LogLevel::error), 1u);
    EXPECT_TRUE(log.contains(hv::LogLevel::error, c.directory.native()));
    EXPECT_FALSE(store.is_persistent());
    EXPECT_TRUE(store.saving_fails()) << "the player is told";
    store.set_int("coins", 100);
    // The failed commit must neither drop the value from memory nor add a second error line; the
    // two checks below cover both.
    EXPECT_FALSE(store.commit());
    EXPECT_EQ(store.get_int("coins"), 100) << "the game plays on in memory";
    EXPECT_EQ(log.count(hv::LogLevel::error), 1u) << "reported once";
  }
}

// Root writes to a file whatever its mode, but not to an immutable one (chattr +i).
class Immutable {
public:
  // A read-only descriptor is enough to change the flags. It stays open because the destructor
  // needs it to clear the flag again.
  explicit Immutable(const std::filesystem::path& file) : m_fd(::open(file.c_str(), O_RDONLY)) {
    int flags = 0;
    // Reads the present flags, adds the immutable bit and writes them back, so the other flags
    // survive. m_set becomes true only if the open and both ioctl calls succeed.
    m_set = m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~Immutable() {
    int flags = 0;
    // Clears the bit only if this object set it, starting from the flags as they are now.
    if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
    }
    if (m_fd >= 0) ::close(m_fd);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool set() const { return m_set; }

private:
  int m_fd = -1;
  bool m_set = false;
};

TEST(StoreRecovery, AReadOnlyFileIsReadButLeftAlone) {
  TempDir dir;
  {
    Store store(settings_in(dir.path()));
    store.set_int("level", 6);
  }
  const std::filesystem::path file = dir.path() / "hopvale.db";
  ::chmod(file.c_str(), 0444);
  // Declared after dir and so destroyed before it: an immutable file cannot be deleted until the
  // flag is cleared.
  std::optional<Immutable> immutable;
  // Mode 0444 stops an ordinary user but not root, so root needs the immutable flag as well.
  if (::geteuid() == 0) {
    immutable.emplace(file);
    if (!immutable->set()) {
      // With the variable set to 1, a run that cannot set up this case fails instead of skipping
      // it.
      const char* required = std::getenv("HOPVALE_REQUIRE_MOUNT");
      if (required != nullptr && std::string(required) == "1") FAIL() << "cannot make the file immutable for root";
      GTEST_SKIP() << "root writes to read-only files, and this file system has no immutable flag";
    }
  }
  hv::LogCapture log;
  Store store(settings_in(dir.path()));
  EXPECT_EQ(log.count(hv::LogLevel::error), 1u);
  EXPECT_EQ(log.count(hv::LogLevel::warning), 0u) << "a read-only file is not moved aside";
  EXPECT_FALSE(store.is_persistent());
  EXPECT_EQ(store.get_int("level"), 6) << "the player still sees their progress";
  // Mode 0444 on the file does not prevent a rename within its folder, so its absence here shows
  // the store chose not to move it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "hopvale.db.corrupt-1"));
}

TEST(StoreCommit, RetriesAFailedCommitEverySecondAndLogsItOnce) {
  TempDir dir;
  {
    Store store(settings_in(dir.path()));
    store.set_int("coins", 1);
    ASSERT_TRUE(store.commit());
    // The baseline is taken after a commit that worked, so the later checks count only what
    // follows it.
    const std::uint64_t before = store.commit_count();

    RawConnection other(store.path());
    // Holds the write lock until the COMMIT below, so the store cannot write during the 30 frames.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    hv::LogCapture log;
    for (int frame = 0; frame < 30; ++frame) {
      // Each frame overwrites the last: 100 at frame 0, 129 at frame 29. Only the final value has
      // to reach the file.
      store.set_int("coins", 100 + frame);
      if (frame == 3) store.set_int("level", 2);  // written once, in one failing frame only
      EXPECT_FALSE(store.commit());
      EXPECT_TRUE(store.saving_fails());
    }
    EXPECT_EQ(store.commit_count(), before);
    EXPECT_EQ(log.count(hv::LogLevel::error), 1u) << "a failing commit is logged once, not every frame";
    EXPECT_TRUE(log.contains(hv::LogLevel::error, store.path().native()));

    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    // The store thread's next try, within about a second, saves what the frames kept.
    for (int i = 0; i < 500 && store.saving_fails(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 500 times 10 ms, about five seconds, and stops as soon as
    // saving works.
    EXPECT_FALSE(store.saving_fails());
    // The changes of all 30 failed frames arrive as a single commit.
    EXPECT_EQ(store.commit_count(), before + 1);
    EXPECT_EQ(log.count(hv::LogLevel::info), 1u) << "the recovery is reported";
    // Nothing is left to write, so this succeeds without raising the count.
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(store.commit_count(), before + 1);
  }
  Store reopened(settings_in(dir.path()));
  EXPECT_EQ(reopened.get_int("coins"), 129);
  EXPECT_EQ(reopened.get_int("level"), 2) << "a key written in one failing frame is kept until it is saved";
}

}  // namespace
