#pragma once
// Counts every operator new of a test program while counting is on. The replacement operators
// live in counting_allocator.cpp; a test program that wants them lists that file in its sources.

#include <atomic>

namespace test_support {

extern std::atomic<bool> g_counting;
extern std::atomic<long> g_allocations;

}  // namespace test_support
