#pragma once
// The persistent store: named 32-bit ints and floats kept in one SQLite file.
//
// Reads and writes go to an in-memory table; commit() writes the keys that changed since the
// last commit in one transaction. The engine commits once per frame (after removals and scene
// loads) and again when the store is destroyed, so a crash loses at most one frame of changes
// and never leaves a broken file behind.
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
  /// How long a commit waits for another connection's write lock before it fails and is
  /// retried at the next commit. [Limits: >= 0; keep it well below a frame]
  std::chrono::milliseconds busy_timeout{10};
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
  /// a directory that cannot be created or written makes the store run in memory on defaults.
  /// Either case writes one log line naming the paths.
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
  /// when nothing changed (a key set back to its saved value counts as unchanged). A failure
  /// (lock held elsewhere, disk full, I/O error) keeps the changes for the next commit and is
  /// logged once until a commit succeeds again. Returns whether everything changed is now saved.
  bool commit();
  /// Number of transactions committed so far; unchanged by commits that had nothing to write.
  std::uint64_t commit_count() const;
  /// False when the store runs in memory, by request or because the file could not be used.
  bool is_persistent() const;
  /// The database file; empty when the store runs in memory.
  const std::filesystem::path& path() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace hv
