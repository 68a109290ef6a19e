#pragma once
// Counts a test program's heap allocations while counting is on: every malloc, calloc, realloc and
// aligned allocation, and so every operator new, which allocates through malloc; libraries that
// call malloc themselves (Bullet, Detour, SQLite, SDL) are counted too. A program that wants the
// count links hopvale_test_counting (its own program: the count replaces the process's malloc).
//
// Two scopes: every thread's (g_*), and the calling thread's alone (t_*), for programs whose other
// threads (a mixer, a test runner's helpers) allocate as they please. Each scope counts every
// allocation (*_allocations) and, apart, the calls of operator new among them (*_news): where a C
// library we do not own allocates in a frame (the graphics driver), a test can still hold our own
// C++ code to none.
//
// Plain builds interpose malloc and its kin and hand each call on to the C library's allocator.
// Sanitizer builds own malloc already: there the sanitizer's allocator reports each allocation to
// a hook installed at start-up (__sanitizer_install_malloc_and_free_hooks), which counts the same
// calls. counting_method() says which one this program uses.

#include <atomic>

namespace test_support {

extern std::atomic<bool> g_counting;
extern std::atomic<long> g_allocations;
extern std::atomic<long> g_news;
extern thread_local bool t_counting;
extern thread_local long t_allocations;
extern thread_local long t_news;

/// "malloc" (interposed) or "sanitizer hook".
const char* counting_method();

/// Counts this thread's allocations while alive.
class ThreadAllocations {
public:
  ThreadAllocations() {
    t_allocations = 0;
    t_news = 0;
    t_counting = true;
  }
  ~ThreadAllocations() { t_counting = false; }
  ThreadAllocations(const ThreadAllocations&) = delete;
  ThreadAllocations& operator=(const ThreadAllocations&) = delete;
  long count() const { return t_allocations; }
  long news() const { return t_news; }
};

/// Counts every thread's allocations while alive.
class ProcessAllocations {
public:
  ProcessAllocations() {
    g_allocations = 0;
    g_news = 0;
    g_counting = true;
  }
  ~ProcessAllocations() { g_counting = false; }
  ProcessAllocations(const ProcessAllocations&) = delete;
  ProcessAllocations& operator=(const ProcessAllocations&) = delete;
  long count() const { return g_allocations.load(); }
  long news() const { return g_news.load(); }
};

}  // namespace test_support
