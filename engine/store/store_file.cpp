#include "engine/store/detail/store_file.hpp"

#include <sqlite3.h>

#include <atomic>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <limits>
#include <system_error>
#include <utility>

namespace hv::detail {
namespace {

constexpr std::string_view k_int_type = "int";
constexpr std::string_view k_float_type = "float";

// STRICT and the checks let SQLite itself refuse a row we could not read back.
constexpr std::string_view k_create_table =
    "CREATE TABLE kv ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "type TEXT NOT NULL CHECK (type IN ('int', 'float')), "
    "value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)"
    ") STRICT, WITHOUT ROWID";

// A file that is merely busy, read-only or on a full or failing disk may be perfectly good:
// it is left where it is. Anything else means the file is not one we can use.
OpenFailure failure_of(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_INTERRUPT:
      return OpenFailure::unavailable;
    default:
      return OpenFailure::unreadable;
  }
}

std::string_view column_text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

SqliteStatement prepare_statement(sqlite3* db, std::string_view sql, int& rc) {
  sqlite3_stmt* raw = nullptr;
  rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  return SqliteStatement(raw);
}

// The first column of the first row (empty when there is none).
int first_text(sqlite3* db, std::string_view sql, std::string& out) {
  int rc = SQLITE_OK;
  SqliteStatement statement = prepare_statement(db, sql, rc);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(statement.get());
  out.clear();
  if (rc == SQLITE_ROW) out = column_text(statement.get(), 0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

enum class Shape { ours, missing, foreign };

// Only the exact table this store creates is ours: same columns, same checks, nothing else in the
// file. A table that merely looks alike (another CHECK, another collation) would refuse or
// misplace every later write.
int check_shape(sqlite3* db, Shape& shape) {
  int rc = SQLITE_OK;
  SqliteStatement objects = prepare_statement(db, "SELECT type, name, sql FROM sqlite_master", rc);
  if (rc != SQLITE_OK) return rc;
  std::size_t count = 0;
  bool ours = false;
  while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
    ++count;
    ours = column_text(objects.get(), 0) == "table" && column_text(objects.get(), 1) == "kv" &&
           column_text(objects.get(), 2) == k_create_table;
  }
  if (rc != SQLITE_DONE) return rc;
  shape = count == 0 ? Shape::missing : count == 1 && ours ? Shape::ours : Shape::foreign;
  return SQLITE_OK;
}

int load_rows(sqlite3* db, StoreFileOpened& out) {
  int rc = SQLITE_OK;
  SqliteStatement select = prepare_statement(db, "SELECT key, type, value FROM kv", rc);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = select.get();
    std::string_view type = column_text(row, 1);
    sqlite3_int64 value = sqlite3_column_int64(row, 2);
    bool sane = sqlite3_column_type(row, 0) == SQLITE_TEXT && sqlite3_column_type(row, 2) == SQLITE_INTEGER &&
                (type == k_int_type || type == k_float_type) && value >= std::numeric_limits<std::int32_t>::min() &&
                value <= std::numeric_limits<std::int32_t>::max();
    if (!sane) {
      ++out.skipped_rows;
      continue;
    }
    StoreValue stored{type == k_int_type ? StoreType::int32 : StoreType::float32,
                      std::bit_cast<std::uint32_t>(static_cast<std::int32_t>(value))};
    out.rows.push_back({std::string(column_text(row, 0)), stored});
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

StoreFileOpened open_connection(const char* name, bool in_memory, bool read_only_open, std::chrono::milliseconds busy_timeout) {
  StoreFileOpened out;
  sqlite3* raw = nullptr;
  const int flags = (read_only_open ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(name, &raw, flags, nullptr);
  SqliteDb db(raw);  // a handle comes back even when opening fails and must be closed
  auto fail = [&](OpenFailure kind, std::string error, bool not_ours = false) {
    out.failure = kind;
    out.not_ours = not_ours || (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT;
    out.error = std::move(error);
    // Rows read before a file turned out merely unavailable are still the player's progress.
    if (kind == OpenFailure::unreadable) {
      out.rows.clear();
      out.skipped_rows = 0;
    }
    return std::move(out);
  };
  auto sqlite_error = [&](std::string_view what) {
    std::string text(what);
    text += ": ";
    text += db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    return text;
  };
  if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot open it"));
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), static_cast<int>(busy_timeout.count()));

  bool read_only = read_only_open;
  if (!in_memory) {
    // The full check, not the quick one: only it finds rows out of key order, which would let a
    // later write add a second row for a key. The file is a few pages, so it costs little.
    std::string answer;
    rc = first_text(db.get(), "PRAGMA integrity_check", answer);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot read it"));
    if (answer != "ok") return fail(OpenFailure::unreadable, "it failed its check: " + answer, true);
    read_only = read_only || sqlite3_db_readonly(db.get(), "main") == 1;
  }

  // The shape is checked before anything is written, so a file that is not ours is moved aside
  // exactly as it was found.
  Shape shape = Shape::missing;
  rc = check_shape(db.get(), shape);
  if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot read its tables"));
  if (shape == Shape::foreign) return fail(OpenFailure::unreadable, "it holds something else than exactly the kv table of ours", true);
  if (shape == Shape::ours) {
    rc = load_rows(db.get(), out);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot read its rows"));
  }
  out.rows_read = true;
  if (read_only) {
    // Keep the rows: the player sees their progress even though this run cannot save it yet.
    out.failure = OpenFailure::unavailable;
    out.error = "it is read-only";
    return out;
  }

  if (!in_memory) {
    std::string mode;
    rc = first_text(db.get(), "PRAGMA journal_mode = WAL", mode);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot set its journal"));
    // NORMAL is only crash-safe with a write-ahead log; without one, pay for FULL.
    const char* sync = mode == "wal" ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL";
    rc = sqlite3_exec(db.get(), sync, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot set its sync mode"));
    // A log restarted after a checkpoint does not shrink by itself; keep it small on a small disk.
    rc = sqlite3_exec(db.get(), "PRAGMA journal_size_limit = 131072", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot limit its log"));
  }
  if (shape == Shape::missing) {
    rc = sqlite3_exec(db.get(), std::string(k_create_table).c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot create its table"));
  }

  auto file = std::make_unique<StoreFile>(std::move(db));
  if (!file->prepare())
    return fail(OpenFailure::unavailable, "cannot prepare its statements: " + std::string(file->last_error()));
  out.file = std::move(file);
  return out;
}

bool copy_if_present(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  if (!std::filesystem::exists(from, ec)) return true;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

// 0, or the errno of a rename that would have replaced `to` or failed otherwise.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system without no-replace renames: check, then rename (racy only against ourselves).
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool path_taken(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::filesystem::path with_suffix(std::filesystem::path path, std::string_view suffix) {
  path += suffix;
  return path;
}

}  // namespace

void SqliteClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void SqliteFinalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

StoreFile::StoreFile(SqliteDb db) : m_db(std::move(db)) {
  // Checkpoints are the store thread's (they sync the disk); the hook only counts the log.
  sqlite3_wal_autocheckpoint(m_db.get(), 0);
  sqlite3_wal_hook(
      m_db.get(),
      [](void* self, sqlite3*, const char*, int frames) {
        static_cast<StoreFile*>(self)->m_log_frames.store(frames, std::memory_order_relaxed);
        return SQLITE_OK;
      },
      this);
}

int StoreFile::checkpoint(bool truncate) {
  int log = 0, done = 0;
  int rc = sqlite3_wal_checkpoint_v2(m_db.get(), nullptr, truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &log,
                                     &done);
  if (rc != SQLITE_OK) return rc;
  if (truncate) m_log_frames.store(0, std::memory_order_relaxed);
  // A log copied in full restarts at its next write, and that write syncs the log's new header.
  // Make it here, on the caller's thread, so a frame's commit never pays for that sync.
  // Not being able to do it (a writer elsewhere, no space) only moves that sync to the next commit.
  if (log > 0 && done == log && sqlite3_exec(m_db.get(), "PRAGMA user_version = 0", nullptr, nullptr, nullptr) == SQLITE_OK)
    m_log_frames.store(1, std::memory_order_relaxed);
  return SQLITE_OK;
}

StoreFileOpened StoreFile::open(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout) {
  return open_connection(path.c_str(), false, false, busy_timeout);
}

StoreFileOpened StoreFile::open_in_memory() { return open_connection(":memory:", true, false, std::chrono::milliseconds(0)); }

StoreFileOpened StoreFile::read_snapshot(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  StoreFileOpened direct = open_connection(path.c_str(), false, true, std::chrono::milliseconds(0));
  if (direct.rows_read) return direct;
  // Locked, or its log cannot be read in place (a read-only folder, a full disk): read a copy of
  // the file and its log elsewhere. The original is never touched.
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "hopvale-snapshot-XXXXXX").string();
  if (ec || ::mkdtemp(pattern.data()) == nullptr) return direct;
  const std::filesystem::path folder(pattern);
  const std::filesystem::path copy = folder / "hopvale.db";
  if (copy_if_present(path, copy) && copy_if_present(with_suffix(path, "-wal"), with_suffix(copy, "-wal"))) {
    StoreFileOpened copied = open_connection(copy.c_str(), false, false, std::chrono::milliseconds(0));
    copied.file.reset();
    if (copied.rows_read) direct = std::move(copied);
  }
  std::filesystem::remove_all(folder, ec);
  return direct;
}

bool StoreFile::prepare() {
  int rc = SQLITE_OK;
  auto prepare_one = [&](SqliteStatement& statement, std::string_view sql) {
    if (rc == SQLITE_OK) statement = prepare_statement(m_db.get(), sql, rc);
  };
  // IMMEDIATE takes the write lock up front, so a busy file fails before any work is done.
  prepare_one(m_begin, "BEGIN IMMEDIATE");
  prepare_one(m_upsert,
              "INSERT INTO kv (key, type, value) VALUES (?1, ?2, ?3) "
              "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value");
  prepare_one(m_commit, "COMMIT");
  prepare_one(m_rollback, "ROLLBACK");
  m_last_error = rc;
  return rc == SQLITE_OK;
}

bool StoreFile::write(std::span<const StoreWrite> rows) {
  auto run = [](sqlite3_stmt* statement) {
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc;
  };
  int rc = run(m_begin.get());
  if (rc != SQLITE_DONE) {
    m_last_error = rc;
    return false;
  }
  sqlite3_stmt* upsert = m_upsert.get();
  for (const StoreWrite& row : rows) {
    assert(row.value.type != StoreType::none && "store: writing a value without a type");
    std::string_view type = row.value.type == StoreType::float32 ? k_float_type : k_int_type;
    // A null pointer would bind NULL, which the table refuses; an empty key is still a key.
    const char* key = row.key.empty() ? "" : row.key.data();
    sqlite3_bind_text(upsert, 1, key, static_cast<int>(row.key.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert, 2, type.data(), static_cast<int>(type.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert, 3, std::bit_cast<std::int32_t>(row.value.bits));
    rc = run(upsert);
    if (rc != SQLITE_DONE) break;
  }
  sqlite3_clear_bindings(upsert);  // the keys are the caller's; drop them now
  if (rc == SQLITE_DONE) rc = run(m_commit.get());
  if (rc != SQLITE_DONE) {
    m_last_error = rc;
    rollback();
    return false;
  }
  return true;
}

void StoreFile::rollback() {
  // A failed COMMIT may leave the transaction open; a failed statement inside it always does.
  if (sqlite3_get_autocommit(m_db.get()) == 0) {
    sqlite3_step(m_rollback.get());
    sqlite3_reset(m_rollback.get());
  }
}

std::string_view StoreFile::last_error() const { return sqlite3_errstr(m_last_error); }

int StoreFile::log_frames() const { return m_log_frames.load(std::memory_order_relaxed); }

void StoreFile::set_busy_timeout(std::chrono::milliseconds timeout) {
  sqlite3_busy_timeout(m_db.get(), static_cast<int>(timeout.count()));
}

MovedAside move_aside(const std::filesystem::path& path) {
  constexpr std::string_view k_journals[] = {"-wal", "-journal"};
  for (int n = 1; n < 100000; ++n) {
    std::filesystem::path target = with_suffix(path, ".corrupt-" + std::to_string(n));
    bool taken = false;
    for (std::string_view journal : k_journals) taken = taken || path_taken(with_suffix(target, journal));
    if (taken) continue;
    int error = rename_no_replace(path, target);
    if (error == EEXIST) continue;
    if (error != 0) return {{}, std::error_code(error, std::generic_category()).message()};
    // A journal left behind would be replayed into the fresh file of the same name.
    for (std::string_view journal : k_journals) {
      std::filesystem::path from = with_suffix(path, journal);
      if (path_taken(from) && rename_no_replace(from, with_suffix(target, journal)) != 0) {
        std::error_code ec;
        std::filesystem::remove(from, ec);
      }
    }
    std::error_code ec;
    std::filesystem::remove(with_suffix(path, "-shm"), ec);  // only an index of the log; rebuilt on open
    return {target, {}};
  }
  return {{}, "every name for a moved-aside copy is taken"};
}

}  // namespace hv::detail
