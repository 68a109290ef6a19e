#pragma once
// Counts this thread's calls of the global operator new while counting is on. The replacement
// operators live in counting_allocator.cpp, apart from the tests, so no caller sees them inlined.

#include <cstddef>

namespace ui_test {

class AllocationCounter {
public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  std::size_t count() const;
};

}  // namespace ui_test
