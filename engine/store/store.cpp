#include "engine/store/store.hpp"

#include "engine/core/log.hpp"
#include "engine/store/detail/store_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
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

// The log is copied into the file (on the store thread) once it holds this many pages: small, so
// a nearly full disk still has room for it, and cheap, since every commit rewrites the same pages.
constexpr int k_checkpoint_frames = 16;
// How often a failing save, or opening a file that could not be opened, is tried again.
constexpr auto k_retry_interval = std::chrono::seconds(1);
// How long such a try, off the game thread, waits for another writer's lock.
constexpr auto k_retry_busy_timeout = std::chrono::milliseconds(200);
// How long opening the file waits for a lock: at start, or on the store thread, never in a frame.
constexpr auto k_open_busy_timeout = std::chrono::milliseconds(100);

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
  using Clock = std::chrono::steady_clock;

  std::filesystem::path m_path;  // the file saved to, or to be once it opens; empty in memory
  bool m_in_memory = false;
  std::chrono::milliseconds m_busy_timeout{};

  // `m_mutex` guards the table and the queue. Writing to SQLite holds `m_commit_mutex` instead,
  // so other threads never wait on the disk; keys are never erased, which keeps the string_views
  // in `m_queue` and `m_staged` valid without the table's lock.
  std::mutex m_mutex;
  Table m_table;
  std::vector<std::string_view> m_queue;  // keys written since the last commit, each listed once

  // The game thread only ever try-locks it: while the store thread holds it (a checkpoint, a
  // retry, an open) the frame leaves its changes to that thread instead of waiting.
  std::mutex m_commit_mutex;
  std::unique_ptr<detail::StoreFile> m_file;  // null while the file cannot be opened for writing
  std::vector<StoreWrite> m_staged;  // reused, so a steady frame's commit allocates nothing
  std::atomic<bool> m_has_file{false};
  std::atomic<bool> m_failing{false};  // the last write failed; the store thread retries
  std::atomic<std::uint64_t> m_commits{0};
  bool m_failure_logged = false;  // under m_commit_mutex

  // The store thread: checkpoints, retries, and opening a file that could not be opened at start.
  std::thread m_thread;
  std::mutex m_wake_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;             // under m_wake_mutex
  bool m_checkpoint_due = false;   // under m_wake_mutex
  bool m_handed_over = false;      // under m_wake_mutex: a frame found the file busy
  Clock::time_point m_next_retry;  // under m_wake_mutex
  Clock::time_point m_unavailable_since;

  void open(const StoreSettings& settings);
  void load(std::vector<detail::StoreRow>& rows);
  void merge(std::vector<detail::StoreRow>& rows);
  void run_in_memory();
  void set(std::string_view key, StoreValue value);
  StoreValue get(std::string_view key, StoreType wanted);
  bool commit();
  // With m_commit_mutex held: stage the queue, write it, put back what failed.
  bool write_queue(std::string_view where);
  void start_thread();
  void thread_main();
  bool try_open();
  void stop_thread();
  void schedule_retry();
};

void Store::Impl::open(const StoreSettings& settings) {
  m_busy_timeout = settings.busy_timeout;
  if (settings.in_memory) {
    m_in_memory = true;
    run_in_memory();
    return;
  }
  const std::filesystem::path& directory = settings.directory;
  m_path = directory / settings.file_name;
  m_unavailable_since = Clock::now();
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
    detail::StoreFileOpened snapshot = detail::StoreFile::read_snapshot(m_path);
    log_error("store: cannot use the data directory ", directory.native(), " (", ec.message(), "); playing on ",
              snapshot.rows.empty() ? "defaults" : "its values", ", saving nothing until it can, and trying again every second");
    load(snapshot.rows);
    m_failing = true;
    start_thread();
    return;
  }

  detail::StoreFileOpened opened = detail::StoreFile::open(m_path, k_open_busy_timeout);
  if (opened.failure == detail::OpenFailure::unreadable) {
    detail::MovedAside moved = detail::move_aside(m_path);
    if (moved.moved_to.empty()) {
      log_error("store: ", m_path.native(), " cannot be used (", opened.error, ") nor moved aside (", moved.error,
                "); playing on defaults and saving nothing this run");
      m_path.clear();
      run_in_memory();
      m_failing = true;  // nothing reaches the disk this run: the player is told
      return;
    }
    log_warning("store: ", m_path.native(), " cannot be used (", opened.error, "); moved it to ", moved.moved_to.native(),
                " and starting on defaults");
    opened = detail::StoreFile::open(m_path, k_open_busy_timeout);
  }
  if (opened.skipped_rows > 0)
    log_warning("store: ", m_path.native(), ": skipped ", opened.skipped_rows, " rows that hold no int or float");
  if (!opened.file) {
    // Locked elsewhere, read-only or on a full disk: the progress in it is still the player's.
    // Show it, and keep trying to open the file for writing; never start it over on defaults.
    if (!opened.rows_read) {
      detail::StoreFileOpened snapshot = detail::StoreFile::read_snapshot(m_path);
      if (snapshot.rows_read) opened.rows = std::move(snapshot.rows);
    }
    log_error("store: ", m_path.native(), " cannot be opened for saving (", opened.error, "); playing on ",
              opened.rows.empty() ? "defaults" : "its values", ", saving nothing until it can, and trying again every second");
    load(opened.rows);
    m_failing = true;
    start_thread();
    return;
  }
  load(opened.rows);
  m_file = std::move(opened.file);
  m_file->set_busy_timeout(m_busy_timeout);
  m_has_file = true;
  start_thread();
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

// The file opened late. Keys the game changed meanwhile are written over what the file holds when
// the file still holds what the game saw before changing them; otherwise (the file changed, or
// nothing could be read at start) the file's value wins, so progress on disk is never replaced by
// a run that started on defaults.
void Store::Impl::merge(std::vector<detail::StoreRow>& rows) {
  std::size_t kept_from_disk = 0;
  {
    std::lock_guard lock(m_mutex);
    // Nothing is known to be in the file until its rows say so; `saved` still holds what this run
    // read at start, the value its changes were made from.
    for (auto& [key, entry] : m_table) entry.has_saved = false;
    for (detail::StoreRow& row : rows) {
      auto it = m_table.find(row.key);
      if (it == m_table.end()) {
        Entry entry;
        entry.current = entry.saved = row.value;
        entry.has_saved = true;
        m_table.emplace(std::move(row.key), entry);
        continue;
      }
      Entry& entry = it->second;
      const bool changed_here = entry.queued;
      if (changed_here && entry.saved != row.value) ++kept_from_disk;
      if (!changed_here || entry.saved != row.value) entry.current = row.value;
      entry.saved = row.value;
      entry.has_saved = true;
    }
  }
  if (kept_from_disk > 0)
    log_warning("store: ", m_path.native(), " holds other values than this run started from for ", kept_from_disk,
                " changed keys; kept the file's");
}

void Store::Impl::run_in_memory() {
  // The same SQL against a private database, so commits behave as they do on disk.
  detail::StoreFileOpened opened = detail::StoreFile::open_in_memory();
  if (!opened.file) log_error("store: cannot even open an in-memory database (", opened.error, ")");
  m_file = std::move(opened.file);
  m_has_file = m_file != nullptr;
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

bool Store::Impl::write_queue(std::string_view where) {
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
  if (m_staged.empty()) {
    if (m_failing.exchange(false) && m_failure_logged) log_info("store: saving to ", where, " works again");
    m_failure_logged = false;
    return true;
  }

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
        // Back in the queue for the next try; a newer write may already have put it there.
        entry.queued = true;
        m_queue.push_back(write.key);
      }
    }
    unsaved = m_queue.size();
  }
  if (written) {
    m_commits.fetch_add(1, std::memory_order_relaxed);
    if (m_failure_logged) log_info("store: saving to ", where, " works again");
    m_failure_logged = false;
    m_failing = false;
    return true;
  }
  if (!m_failure_logged)
    log_error("store: cannot save to ", where, " (", m_file ? m_file->last_error() : std::string_view("no database"), "); keeping ",
              unsaved, " changed keys in memory and trying again every second");
  m_failure_logged = true;
  m_failing = true;
  return false;
}

bool Store::Impl::commit() {
  // While saving fails the store thread retries once a second; a frame does not try again.
  if (m_failing.load()) return false;
  std::unique_lock commit_lock(m_commit_mutex, std::defer_lock);
  // Without a store thread (in memory) nobody else holds it for long.
  if (!m_thread.joinable()) commit_lock.lock();
  else commit_lock.try_lock();
  if (!commit_lock.owns_lock()) {
    // The store thread has the file for a moment (a checkpoint): it writes this frame's changes
    // as soon as it is done, so the frame goes on at once.
    {
      std::lock_guard lock(m_wake_mutex);
      m_handed_over = true;
    }
    m_wake.notify_one();
    return true;
  }
  bool written = write_queue(m_path.empty() ? std::string_view("memory") : std::string_view(m_path.native()));
  bool checkpoint_due = m_thread.joinable() && m_file && m_file->log_frames() >= k_checkpoint_frames;
  commit_lock.unlock();
  if (!written || checkpoint_due) {
    {
      std::lock_guard lock(m_wake_mutex);
      m_checkpoint_due = true;  // after a failure: truncate the log at once, it may be what fills the disk
      if (!written) m_next_retry = Clock::now() + k_retry_interval;
    }
    m_wake.notify_one();
  }
  return written;
}

void Store::Impl::start_thread() {
  {
    std::lock_guard lock(m_wake_mutex);
    m_next_retry = Clock::now() + k_retry_interval;
  }
  m_thread = std::thread([this] { thread_main(); });
}

void Store::Impl::stop_thread() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard lock(m_wake_mutex);
    m_stop = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

bool Store::Impl::try_open() {
  detail::StoreFileOpened opened = detail::StoreFile::open(m_path, k_open_busy_timeout);
  // Set aside only a file that is certainly not ours; one that merely cannot be opened yet (a
  // folder still read-only, say) is left alone and tried again.
  if (opened.failure == detail::OpenFailure::unreadable && opened.not_ours) {
    // It was unavailable at start and is readable now, but not ours: set it aside as at start.
    detail::MovedAside moved = detail::move_aside(m_path);
    if (moved.moved_to.empty()) return false;
    log_warning("store: ", m_path.native(), " cannot be used (", opened.error, "); moved it to ", moved.moved_to.native());
    opened = detail::StoreFile::open(m_path, k_open_busy_timeout);
  }
  if (!opened.file) return false;
  std::lock_guard commit_lock(m_commit_mutex);
  merge(opened.rows);
  m_file = std::move(opened.file);
  m_file->set_busy_timeout(m_busy_timeout);
  m_has_file = true;
  m_failing = false;
  const double waited = std::chrono::duration<double>(Clock::now() - m_unavailable_since).count();
  log_info("store: opened ", m_path.native(), " for saving after ", waited, " s");
  m_failure_logged = false;
  return write_queue(m_path.native());
}

void Store::Impl::thread_main() {
  std::unique_lock lock(m_wake_mutex);
  while (!m_stop) {
    const bool retry = m_failing.load();
    if (retry)
      m_wake.wait_until(lock, m_next_retry, [&] { return m_stop || m_checkpoint_due || m_handed_over || Clock::now() >= m_next_retry; });
    else
      m_wake.wait(lock, [&] { return m_stop || m_checkpoint_due || m_handed_over || m_failing.load(); });
    if (m_stop) break;
    const bool checkpoint = std::exchange(m_checkpoint_due, false);
    const bool handed_over = std::exchange(m_handed_over, false);
    const bool due = m_failing.load() && Clock::now() >= m_next_retry;
    if (!checkpoint && !handed_over && !due) continue;
    if (due) m_next_retry = Clock::now() + k_retry_interval;
    lock.unlock();

    if (!m_has_file.load()) {
      if (due) try_open();
    } else {
      std::lock_guard commit_lock(m_commit_mutex);
      if (m_failing.load()) {
        // Give the log's space back, at the failure and before each try: on a full disk the log
        // is what fills it, and it only shrinks when copied into the file and truncated.
        if (checkpoint || due) m_file->checkpoint(true);
        if (due) {
          m_file->set_busy_timeout(std::max(m_busy_timeout, k_retry_busy_timeout));
          write_queue(m_path.native());
          m_file->set_busy_timeout(m_busy_timeout);
        }
      } else {
        if (checkpoint || m_file->log_frames() >= k_checkpoint_frames) m_file->checkpoint(false);
        if (handed_over) write_queue(m_path.native());
      }
    }
    lock.lock();
  }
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
  Impl& impl = *m_impl;
  impl.stop_thread();
  // Once more, whatever the back-off says, and able to wait a little for another writer: exit
  // can afford it, a frame cannot.
  if (!impl.m_has_file && !impl.m_path.empty()) impl.try_open();
  std::lock_guard commit_lock(impl.m_commit_mutex);
  bool saved = true;
  if (impl.m_file) {
    impl.m_file->set_busy_timeout(std::max(impl.m_busy_timeout, std::chrono::milliseconds(500)));
    if (impl.m_failing) impl.m_file->checkpoint(true);
    saved = impl.write_queue(impl.m_path.empty() ? std::string_view("memory") : std::string_view(impl.m_path.native()));
  } else {
    std::lock_guard lock(impl.m_mutex);
    saved = impl.m_queue.empty();
  }
  if (!saved) {
    std::size_t lost = 0;
    {
      std::lock_guard lock(impl.m_mutex);
      lost = impl.m_queue.size();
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

bool Store::is_persistent() const { return !m_impl->m_in_memory && !m_impl->m_path.empty() && m_impl->m_has_file.load(); }

bool Store::saving_fails() const { return !m_impl->m_in_memory && (m_impl->m_failing.load() || !m_impl->m_has_file.load()); }

const std::filesystem::path& Store::path() const { return m_impl->m_path; }

}  // namespace hv
