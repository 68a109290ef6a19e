#pragma once
// Counts every operator new of a test program while counting is on. The replacement operators
// live in counting_allocator.cpp; a test program that wants them lists that file in its sources.
// Two counts: every thread's (g_*), and the calling thread's alone (t_*), for programs whose other
// threads (a mixer, a test runner's helpers) allocate as they please.

#include <atomic>

namespace test_support {

extern std::atomic<bool> g_counting;
extern std::atomic<long> g_allocations;
extern thread_local bool t_counting;
extern thread_local long t_allocations;

}  // namespace test_support
