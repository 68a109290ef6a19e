#include "engine/store/detail/store_file.hpp"

#include <sqlite3.h>

#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <system_error>
#include <utility>

namespace hv::detail {
namespace {

constexpr std::string_view k_int_type = "int";
constexpr std::string_view k_float_type = "float";

// STRICT and the checks let SQLite itself refuse a row we could not read back.
constexpr const char* k_create_table =
    "CREATE TABLE kv ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "type TEXT NOT NULL CHECK (type IN ('int', 'float')), "
    "value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)"
    ") STRICT, WITHOUT ROWID";

struct Column {
  std::string_view name;
  std::string_view type;
  bool primary_key;
};
constexpr Column k_columns[] = {{"key", "TEXT", true}, {"type", "TEXT", false}, {"value", "INTEGER", false}};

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

int check_shape(sqlite3* db, Shape& shape) {
  int rc = SQLITE_OK;
  SqliteStatement info = prepare_statement(db, "SELECT name, type, pk FROM pragma_table_info('kv')", rc);
  if (rc != SQLITE_OK) return rc;
  std::size_t count = 0;
  bool matches = true;
  while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
    if (count < std::size(k_columns)) {
      const Column& want = k_columns[count];
      std::string_view type = column_text(info.get(), 1);
      bool same_type = type.size() == want.type.size() && sqlite3_strnicmp(type.data(), want.type.data(),
                                                                           static_cast<int>(type.size())) == 0;
      matches = matches && column_text(info.get(), 0) == want.name && same_type &&
                (sqlite3_column_int(info.get(), 2) != 0) == want.primary_key;
    }
    ++count;
  }
  if (rc != SQLITE_DONE) return rc;
  if (count == 0) {
    // No table of ours: a new file, or somebody else's database at our path.
    std::string objects;
    rc = first_text(db, "SELECT count(*) FROM sqlite_master", objects);
    if (rc != SQLITE_OK) return rc;
    shape = objects == "0" ? Shape::missing : Shape::foreign;
    return SQLITE_OK;
  }
  shape = matches && count == std::size(k_columns) ? Shape::ours : Shape::foreign;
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

StoreFileOpened open_connection(const char* name, bool in_memory, std::chrono::milliseconds busy_timeout) {
  StoreFileOpened out;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  SqliteDb db(raw);  // a handle comes back even when opening fails and must be closed
  auto fail = [&](OpenFailure kind, std::string error) {
    out.failure = kind;
    out.error = std::move(error);
    out.rows.clear();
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

  bool read_only = false;
  if (!in_memory) {
    std::string answer;
    rc = first_text(db.get(), "PRAGMA quick_check", answer);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot read it"));
    if (answer != "ok") return fail(OpenFailure::unreadable, "it failed its check: " + answer);
    read_only = sqlite3_db_readonly(db.get(), "main") == 1;
  }

  // The shape is checked before anything is written, so a file that is not ours is moved aside
  // exactly as it was found.
  Shape shape = Shape::missing;
  rc = check_shape(db.get(), shape);
  if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot read its tables"));
  if (shape == Shape::foreign) return fail(OpenFailure::unreadable, "it holds other tables than a kv table of ours");

  if (!in_memory && !read_only) {
    std::string mode;
    rc = first_text(db.get(), "PRAGMA journal_mode = WAL", mode);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot set its journal"));
    // NORMAL is only crash-safe with a write-ahead log; without one, pay for FULL.
    const char* sync = mode == "wal" ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL";
    rc = sqlite3_exec(db.get(), sync, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot set its sync mode"));
  }
  if (shape == Shape::missing && !read_only) {
    rc = sqlite3_exec(db.get(), k_create_table, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot create its table"));
  }
  if (shape == Shape::ours) {
    rc = load_rows(db.get(), out);
    if (rc != SQLITE_OK) return fail(failure_of(rc), sqlite_error("cannot read its rows"));
  }
  if (read_only) {
    // Keep the rows: the player sees their progress even though this run cannot save it.
    out.failure = OpenFailure::unavailable;
    out.error = "it is read-only";
    return out;
  }

  auto file = std::make_unique<StoreFile>(std::move(db));
  if (!file->prepare())
    return fail(OpenFailure::unavailable, "cannot prepare its statements: " + std::string(file->last_error()));
  out.file = std::move(file);
  return out;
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

StoreFile::StoreFile(SqliteDb db) : m_db(std::move(db)) {}

StoreFileOpened StoreFile::open(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout) {
  return open_connection(path.c_str(), false, busy_timeout);
}

StoreFileOpened StoreFile::open_in_memory() { return open_connection(":memory:", true, std::chrono::milliseconds(0)); }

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
