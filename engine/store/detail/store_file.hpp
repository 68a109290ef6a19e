#pragma once
// Private to the store: the SQLite file behind it. Nothing outside engine/store includes this.

#include "engine/store/store.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hv::detail {

/// A stored value: its type and its 32 bits (an int32 or the IEEE bits of a float).
struct StoreValue {
  StoreType type = StoreType::none;
  std::uint32_t bits = 0;
  friend bool operator==(const StoreValue&, const StoreValue&) = default;
};

struct StoreRow {
  std::string key;
  StoreValue value;
};

/// One upsert; `key` must stay valid until the write returns.
struct StoreWrite {
  std::string_view key;
  StoreValue value;
};

struct SqliteClose {
  void operator()(sqlite3* db) const;
};
struct SqliteFinalize {
  void operator()(sqlite3_stmt* statement) const;
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteClose>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

struct StoreFileOpened;

class StoreFile {
public:
  /// Opens or creates the file at `path`, checks it and reads every row.
  static StoreFileOpened open(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout);
  /// A private in-memory database with the same table, for stores that save nothing.
  static StoreFileOpened open_in_memory();
  /// The rows of the file at `path` without writing to it or its folder: read in place when it
  /// can be, else from a copy of the file and its log in the temporary folder (a lock held
  /// elsewhere, a read-only folder, a full disk). `rows_read` says whether it worked.
  static StoreFileOpened read_snapshot(const std::filesystem::path& path);

  /// Upserts `rows` in one transaction; on failure nothing of it is written.
  bool write(std::span<const StoreWrite> rows);
  /// Why the last write failed.
  std::string_view last_error() const;
  void set_busy_timeout(std::chrono::milliseconds timeout);
  /// Copies the log into the file (syncing both); `truncate` also waits for other writers within
  /// the busy timeout and empties the log file, which gives its space back on a full disk. A log
  /// copied in full is restarted here too. Returns the SQLite result code.
  int checkpoint(bool truncate);
  /// Frames in the log after the last commit (0 for a database without one).
  int log_frames() const;

  explicit StoreFile(SqliteDb db);
  /// Prepares the statements every write reuses; false (and last_error()) on failure.
  bool prepare();

private:
  void rollback();

  SqliteDb m_db;  // declared first so the statements are finalized before it closes
  SqliteStatement m_begin;
  SqliteStatement m_upsert;
  SqliteStatement m_commit;
  SqliteStatement m_rollback;
  int m_last_error = 0;
  std::atomic<int> m_log_frames{0};
};

enum class OpenFailure {
  none,
  unreadable,   ///< not a database, failed its check, or not our table: move it aside
  unavailable,  ///< in use, read-only, out of memory or disk trouble: leave the file alone
};

struct StoreFileOpened {
  std::unique_ptr<StoreFile> file;  ///< null on failure
  OpenFailure failure = OpenFailure::none;
  std::string error;  ///< what went wrong, for the log
  std::vector<StoreRow> rows;  ///< also filled when a read-only, locked or full file was readable
  bool rows_read = false;      ///< the file's rows (none for a new file) are in `rows`
  bool not_ours = false;       ///< unreadable for certain: not a database, damaged, or another table
  std::size_t skipped_rows = 0;  ///< rows whose type or value made no sense
};

struct MovedAside {
  std::filesystem::path moved_to;  ///< empty on failure
  std::string error;
};

/// Renames `path` to `<path>.corrupt-<N>` with the first free N, never replacing an existing
/// file, and takes its journal along so it cannot be replayed into the fresh file.
MovedAside move_aside(const std::filesystem::path& path);

}  // namespace hv::detail
