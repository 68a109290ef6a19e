#pragma once
// The persistent store: named 32-bit ints and floats kept in one SQLite file.
//
// Reads and writes go to an in-memory table; commit() writes the keys that changed since the
// last commit in one transaction. The engine commits once per frame (after removals and scene
// loads) and again when the store is destroyed.
//
// What it promises:
// - A process killed (kill -9, a crash) loses at most the changes of its last frame.
// - A power cut or an OS crash may lose the last commits, never the file: commits go to a
//   write-ahead log without waiting for the disk (synchronous=NORMAL), and the log is copied into
//   the file with syncs, so the file is always one of its committed states.
// - The game thread never waits on the disk: a commit appends to the log in the page cache, and
//   checkpoints (which sync) run on the store's own thread. A commit that finds that thread
//   holding the file leaves its changes to it and returns at once.
// - A failing save (full disk, lock held elsewhere, I/O error) is never given up and never costs
//   a frame: the changes stay in memory, the store thread truncates the log (which gives its space
//   back) and tries again every second, and the exit commit tries once more. saving_fails() says
//   so meanwhile, for the player's notice.
// - A file that cannot be opened for writing at start (locked, read-only, full disk, folder not
//   writable) is read without writing where it can, so the player's progress shows, and opening
//   it is retried every second; it is never replaced by defaults. Changes made meanwhile are
//   written when it opens, unless the file no longer holds the value they were made from.
// - A file that is not exactly ours (another table, another CHECK, rows out of key order or any
//   other failed integrity check) is renamed to `<name>.corrupt-<N>` with one warning, and the
//   game starts fresh.
//
// Every member is safe to call from any thread.
//
// Types: a key holds one type. Writing an int to a key that holds a float (or the other way
// round) replaces both value and type. Reading a key as the other type returns the fallback and
// logs one warning for that key; has() still reports it.
//
// Floats are compared and stored bit for bit: writing the same NaN again is not a change,
// writing -0 over +0 is, and every float reads back with exactly the bits written.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/services.hpp"

namespace hv {

/// Where a store lives and how it waits for the file.
struct StoreSettings {
  /// Folder of the database file; created when missing. Empty means the working directory.
  std::filesystem::path directory;
  /// Name of the database file inside `directory`.
  std::string file_name = "hopvale.db";
  /// Keeps everything in memory and never touches the disk (tests, tools).
  bool in_memory = false;
  /// How long a frame's commit waits for another connection's write lock before it fails and
  /// is left to the store thread's retries. Opening the file and the store thread's retries wait
  /// longer (they are off the frame). [Limits: 0..1 ms, so no frame waits longer on a lock]
  std::chrono::milliseconds busy_timeout{1};
};

/// The type a key holds.
enum class StoreType : std::uint8_t { none, int32, float32 };

/// One key as Store::entries() lists it: its type and, for that type, its value.
struct StoreEntry {
  std::string key;
  StoreType type = StoreType::none;
  std::int32_t int_value = 0;
  float float_value = 0.0f;
};

class Store final : public KeyValueStore {
public:
  /// $XDG_DATA_HOME/hopvale when that variable is an absolute path, else $HOME/.local/share/hopvale
  /// (relative to the working directory when HOME is unset too).
  static std::filesystem::path default_directory();
  /// The data directory: `cli_data_dir` (--data-dir) when given and not empty, else
  /// $HOPVALE_DATA_DIR when set and not empty, else default_directory().
  static std::filesystem::path resolve_directory(std::optional<std::filesystem::path> cli_data_dir);

  /// Opens or creates the file and loads every key. Never fails: a corrupt or foreign file is
  /// renamed to `<file_name>.corrupt-<N>` (N the first free number) and a fresh one started;
  /// a file or directory that cannot be written is read where it can be, and opening it is
  /// retried every second in the background. Either case writes one log line naming the paths.
  explicit Store(StoreSettings settings);
  /// Commits what is still unsaved; logs an error naming the keys' count if that fails.
  ~Store() override;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  /// The int under `key`, or `fallback` when the key is absent or holds a float.
  std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const override;
  /// The float under `key`, or `fallback` when the key is absent or holds an int.
  float get_float(std::string_view key, float fallback = 0.0f) const override;
  /// Whether `key` holds a value of either type.
  bool has(std::string_view key) const override;
  /// The type `key` holds; none when absent.
  StoreType type_of(std::string_view key) const;
  /// Every key, sorted by name (a snapshot; allocates, so not for a frame's hot path).
  std::vector<StoreEntry> entries() const;

  /// Stores `value` under `key`. A value equal to the stored one (same type) changes nothing and
  /// allocates nothing; only a new key allocates.
  void set_int(std::string_view key, std::int32_t value) override;
  /// Stores `value` under `key`, compared bit for bit with the stored one.
  void set_float(std::string_view key, float value) override;

  /// Writes every key changed since the last successful commit in one transaction. Runs no SQL
  /// when nothing changed (a key set back to its saved value counts as unchanged). Never waits
  /// on a lock or the disk: when the store thread has the file for a moment, it writes these
  /// changes when done. A failure (lock held elsewhere, disk full, I/O error) keeps the changes
  /// for the store thread's retries, once a second, and is logged once until saving works
  /// again. Returns false while saving fails (then commit() does not touch the file), else true.
  bool commit();
  /// True while changes cannot be saved: the last write failed, or the file could not be opened
  /// for writing yet. Never for a store in memory by request.
  bool saving_fails() const;
  /// Number of transactions committed so far; unchanged by commits that had nothing to write.
  std::uint64_t commit_count() const;
  /// Whether the store has its file open for saving (false in memory, and while it cannot open it).
  bool is_persistent() const;
  /// The database file the store saves to, or will once it can open it; empty in memory.
  const std::filesystem::path& path() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace hv
