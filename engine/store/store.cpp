#include "engine/store/store.hpp"

#include "engine/core/log.hpp"
#include "engine/store/detail/store_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <bit>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hv {
namespace {

using detail::StoreValue;
using detail::StoreWrite;

struct Entry {
  StoreValue current;
  StoreValue saved;        // what the file holds, valid when has_saved
  bool has_saved = false;
  bool queued = false;     // listed in Impl::queue
  bool mismatch_logged = false;
};

// Transparent, so a string_view finds its key without building a std::string.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

using Table = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

std::string_view type_name(StoreType type) { return type == StoreType::float32 ? "a float" : "an int"; }

}  // namespace

struct Store::Impl {
  std::filesystem::path m_path;  // empty when not persistent
  std::chrono::milliseconds m_busy_timeout{};

  // `m_mutex` guards the table and the queue. Commits hold `m_commit_mutex` instead while they talk
  // to SQLite, so other threads never wait on the disk; keys are never erased, which keeps the
  // string_views in `m_queue` and `m_staged` valid without the table's lock.
  std::mutex m_mutex;
  Table m_table;
  std::vector<std::string_view> m_queue;  // keys written since the last commit, each listed once

  std::mutex m_commit_mutex;
  std::unique_ptr<detail::StoreFile> m_file;
  std::vector<StoreWrite> m_staged;  // reused, so a steady frame's commit allocates nothing
  bool m_failing = false;
  std::atomic<std::uint64_t> m_commits{0};

  void open(const StoreSettings& settings);
  void load(std::vector<detail::StoreRow>& rows);
  void run_in_memory();
  void set(std::string_view key, StoreValue value);
  StoreValue get(std::string_view key, StoreType wanted);
  bool commit();
};

void Store::Impl::open(const StoreSettings& settings) {
  m_busy_timeout = settings.busy_timeout;
  if (settings.in_memory) {
    run_in_memory();
    return;
  }

  const std::filesystem::path& directory = settings.directory;
  std::error_code ec;
  if (!directory.empty()) {
    std::filesystem::create_directories(directory, ec);
    if (!ec && !std::filesystem::is_directory(directory, ec) && !ec)
      ec = std::make_error_code(std::errc::not_a_directory);
  }
  // Checked up front: in a read-only folder SQLite still opens an existing file and fails only
  // at its first write, long after start-up.
  if (!ec && ::access(directory.empty() ? "." : directory.c_str(), W_OK | X_OK) != 0)
    ec = std::error_code(errno, std::generic_category());
  if (ec) {
    log_error("store: cannot use the data directory ", directory.native(), " (", ec.message(),
              "); playing on defaults and saving nothing this run");
    run_in_memory();
    return;
  }

  std::filesystem::path file_path = directory / settings.file_name;
  detail::StoreFileOpened opened = detail::StoreFile::open(file_path, m_busy_timeout);
  if (opened.failure == detail::OpenFailure::unreadable) {
    detail::MovedAside moved = detail::move_aside(file_path);
    if (moved.moved_to.empty()) {
      log_error("store: ", file_path.native(), " cannot be used (", opened.error, ") nor moved aside (", moved.error,
                "); playing on defaults and saving nothing this run");
      run_in_memory();
      return;
    }
    log_warning("store: ", file_path.native(), " cannot be used (", opened.error, "); moved it to ",
                moved.moved_to.native(), " and starting on defaults");
    opened = detail::StoreFile::open(file_path, m_busy_timeout);
  }
  if (!opened.file) {
    log_error("store: ", file_path.native(), " cannot be used (", opened.error, "); ",
              opened.rows.empty() ? "playing on defaults" : "playing on its values", " and saving nothing this run");
    load(opened.rows);
    run_in_memory();
    return;
  }
  if (opened.skipped_rows > 0)
    log_warning("store: ", file_path.native(), ": skipped ", opened.skipped_rows, " rows that hold no int or float");
  load(opened.rows);
  m_file = std::move(opened.file);
  m_path = std::move(file_path);
}

void Store::Impl::load(std::vector<detail::StoreRow>& rows) {
  m_table.reserve(rows.size());
  for (detail::StoreRow& row : rows) {
    Entry entry;
    entry.current = row.value;
    entry.saved = row.value;
    entry.has_saved = true;
    m_table.insert_or_assign(std::move(row.key), entry);
  }
  m_queue.reserve(m_table.size());
  m_staged.reserve(m_table.size());
}

void Store::Impl::run_in_memory() {
  // The same SQL against a private database, so commits behave as they do on disk.
  detail::StoreFileOpened opened = detail::StoreFile::open_in_memory();
  if (!opened.file) log_error("store: cannot even open an in-memory database (", opened.error, ")");
  m_file = std::move(opened.file);
  m_path.clear();
}

void Store::Impl::set(std::string_view key, StoreValue value) {
  std::lock_guard lock(m_mutex);
  auto it = m_table.find(key);
  if (it == m_table.end()) {
    it = m_table.emplace(std::string(key), Entry{}).first;
  } else if (it->second.current == value) {
    return;
  }
  Entry& entry = it->second;
  entry.current = value;
  entry.mismatch_logged = false;
  if (!entry.queued) {
    entry.queued = true;
    m_queue.push_back(it->first);
  }
}

StoreValue Store::Impl::get(std::string_view key, StoreType wanted) {
  std::unique_lock lock(m_mutex);
  auto it = m_table.find(key);
  if (it == m_table.end()) return {};
  Entry& entry = it->second;
  if (entry.current.type == wanted) return entry.current;
  // A key read as the other type is a game mistake: say so once per key, then serve the fallback.
  bool first = !entry.mismatch_logged;
  entry.mismatch_logged = true;
  StoreType held = entry.current.type;
  lock.unlock();
  if (first)
    log_warning("store: key \"", it->first, "\" holds ", type_name(held), " but is read as ", type_name(wanted),
                "; returning the default");
  return {};
}

bool Store::Impl::commit() {
  std::lock_guard commit_lock(m_commit_mutex);
  m_staged.clear();
  {
    std::lock_guard lock(m_mutex);
    for (std::string_view key : m_queue) {
      Entry& entry = m_table.find(key)->second;
      entry.queued = false;
      // A key changed and changed back within the frame has nothing to write.
      if (!entry.has_saved || entry.current != entry.saved) m_staged.push_back({key, entry.current});
    }
    m_queue.clear();
  }
  if (m_staged.empty()) return true;

  bool written = m_file && m_file->write(m_staged);
  std::size_t unsaved = 0;
  {
    std::lock_guard lock(m_mutex);
    for (const StoreWrite& write : m_staged) {
      Entry& entry = m_table.find(write.key)->second;
      if (written) {
        entry.saved = write.value;
        entry.has_saved = true;
      } else if (!entry.queued) {
        // Back in the queue for the next commit; a newer write may already have put it there.
        entry.queued = true;
        m_queue.push_back(write.key);
      }
    }
    unsaved = m_queue.size();
  }
  if (written) {
    m_commits.fetch_add(1, std::memory_order_relaxed);
    if (m_failing) log_info("store: saving to ", m_path.native(), " works again");
    m_failing = false;
    return true;
  }
  if (!m_failing)
    log_error("store: cannot save to ", m_path.empty() ? std::string_view("memory") : std::string_view(m_path.native()),
              " (", m_file ? m_file->last_error() : std::string_view("no database"), "); keeping ", unsaved,
              " changed keys and retrying every frame");
  m_failing = true;
  return false;
}

std::filesystem::path Store::default_directory() {
  std::string_view xdg = env("XDG_DATA_HOME");
  // Relative values are to be ignored, as the base-directory rules say.
  if (!xdg.empty() && xdg.front() == '/') return std::filesystem::path(xdg) / "hopvale";
  return std::filesystem::path(env("HOME")) / ".local" / "share" / "hopvale";
}

std::filesystem::path Store::resolve_directory(std::optional<std::filesystem::path> cli_data_dir) {
  if (cli_data_dir && !cli_data_dir->empty()) return std::move(*cli_data_dir);
  std::string_view from_env = env("HOPVALE_DATA_DIR");
  if (!from_env.empty()) return std::filesystem::path(from_env);
  return default_directory();
}

Store::Store(StoreSettings settings) : m_impl(std::make_unique<Impl>()) { m_impl->open(settings); }

Store::~Store() {
  // Exit can afford to wait a little for another writer; a frame cannot.
  if (m_impl->m_file)
    m_impl->m_file->set_busy_timeout(std::max(m_impl->m_busy_timeout, std::chrono::milliseconds(500)));
  if (!m_impl->commit()) {
    std::size_t lost = 0;
    {
      std::lock_guard lock(m_impl->m_mutex);
      lost = m_impl->m_queue.size();
    }
    log_error("store: ", lost, " changed keys were not saved at exit");
  }
}

std::int32_t Store::get_int(std::string_view key, std::int32_t fallback) const {
  StoreValue value = m_impl->get(key, StoreType::int32);
  return value.type == StoreType::int32 ? std::bit_cast<std::int32_t>(value.bits) : fallback;
}

float Store::get_float(std::string_view key, float fallback) const {
  StoreValue value = m_impl->get(key, StoreType::float32);
  return value.type == StoreType::float32 ? std::bit_cast<float>(value.bits) : fallback;
}

bool Store::has(std::string_view key) const { return type_of(key) != StoreType::none; }

StoreType Store::type_of(std::string_view key) const {
  std::lock_guard lock(m_impl->m_mutex);
  auto it = m_impl->m_table.find(key);
  return it == m_impl->m_table.end() ? StoreType::none : it->second.current.type;
}

std::vector<StoreEntry> Store::entries() const {
  std::vector<StoreEntry> out;
  {
    std::lock_guard lock(m_impl->m_mutex);
    out.reserve(m_impl->m_table.size());
    for (const auto& [key, entry] : m_impl->m_table) {
      StoreEntry e{key, entry.current.type};
      if (e.type == StoreType::int32) e.int_value = std::bit_cast<std::int32_t>(entry.current.bits);
      if (e.type == StoreType::float32) e.float_value = std::bit_cast<float>(entry.current.bits);
      if (e.type != StoreType::none) out.push_back(std::move(e));
    }
  }
  std::sort(out.begin(), out.end(), [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });
  return out;
}

void Store::set_int(std::string_view key, std::int32_t value) {
  m_impl->set(key, {StoreType::int32, std::bit_cast<std::uint32_t>(value)});
}

void Store::set_float(std::string_view key, float value) {
  m_impl->set(key, {StoreType::float32, std::bit_cast<std::uint32_t>(value)});
}

bool Store::commit() { return m_impl->commit(); }

std::uint64_t Store::commit_count() const { return m_impl->m_commits.load(std::memory_order_relaxed); }

bool Store::is_persistent() const { return !m_impl->m_path.empty(); }

const std::filesystem::path& Store::path() const { return m_impl->m_path; }

}  // namespace hv
