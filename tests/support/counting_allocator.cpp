#include "support/counting_allocator.hpp"

#include <cstdlib>
#include <new>

namespace test_support {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
}  // namespace test_support

void* operator new(std::size_t size) {
  if (test_support::g_counting.load(std::memory_order_relaxed))
    test_support::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (test_support::t_counting) ++test_support::t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// The replacement pair owns malloc and free; the compiler cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
