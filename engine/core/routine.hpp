#pragma once
// Timed routines as C++20 coroutines:
//
//   Routine Enemy::Waitforfire() { Fire_Rate = false; co_await wait_seconds(2); Fire_Rate = true; }
//   world().start_routine(*this, Waitforfire());
//
// A started routine runs at once up to its first co_await. A wait counts scaled time and is
// resumed in step 6 of the frame in which it falls due (after update, after the delayed calls).
// A routine ends when its object is deactivated or destroyed, or its scene unloads; its frame
// is destroyed then and never resumed. When that happens while the routine is running (it hid
// its own object), it runs on to its next co_await and its frame is destroyed there. Disabling
// only the behaviour does not end it.
//
// Frames come from the owning world's RoutinePool when the routine is a member function of a
// component without parameters (every routine of the game), so a cooldown started in every fight
// allocates nothing once the pool holds as many frames as the scene keeps alive at once. The pool
// is sized at scene load and grows (doubling a size class) only when a scene outgrows it. Other
// coroutines (with parameters, lambdas, free functions), and frames larger than the pool's largest
// block, take the heap.

#include <array>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace hv {

class Component;

/// Fixed-size blocks for one world's routine frames, in a few size classes, kept for reuse.
/// Single-threaded, like the world's frame.
class RoutinePool {
public:
  static constexpr std::array<std::size_t, 4> k_block_sizes{128, 256, 512, 1024};

  RoutinePool() = default;
  RoutinePool(const RoutinePool&) = delete;
  RoutinePool& operator=(const RoutinePool&) = delete;
  ~RoutinePool();

  /// Makes sure each size class holds at least `blocks` blocks.
  void reserve(std::size_t blocks);
  /// Blocks held, free or in use, over every class.
  std::size_t blocks() const;
  /// Blocks in use now.
  std::size_t in_use() const { return m_in_use; }

  /// A frame of `size` bytes from `pool`, or from the heap when `pool` is null or the frame is big.
  static void* allocate(RoutinePool* pool, std::size_t size);
  /// Gives a frame back to where it came from.
  static void release(void* frame) noexcept;

private:
  struct FreeBlock {
    FreeBlock* next;
  };
  void grow(std::size_t size_class, std::size_t count);

  std::array<FreeBlock*, k_block_sizes.size()> m_free{};
  std::array<std::size_t, k_block_sizes.size()> m_blocks{};
  std::vector<std::unique_ptr<std::byte[]>> m_chunks;
  std::size_t m_in_use = 0;
};

namespace detail {
/// The pool of the world that `owner` lives in.
RoutinePool* routine_pool_of(const Component& owner);
}  // namespace detail

struct WaitSeconds {
  float seconds;
};
struct WaitFrame {};

/// Suspends the routine for `seconds` of scaled time (0 or less: until the next frame's step 6).
inline WaitSeconds wait_seconds(float seconds) { return WaitSeconds{seconds}; }
/// Suspends the routine until step 6 of the next frame.
inline WaitFrame next_frame() { return WaitFrame{}; }

class Routine {
public:
  struct promise_type {
    enum class Wait { none, seconds, frame };
    Wait wait = Wait::none;
    float seconds = 0.0f;

    // A component's member routine without parameters (what every routine of the game is): its
    // frame comes from the component's world. Not a template: GCC pairs a templated operator new
    // with no operator delete and warns (-Wmismatched-new-delete).
    static void* operator new(std::size_t size, const Component& owner) {
      return RoutinePool::allocate(detail::routine_pool_of(owner), size);
    }
    static void* operator new(std::size_t size) { return RoutinePool::allocate(nullptr, size); }
    static void operator delete(void* frame, std::size_t) noexcept { RoutinePool::release(frame); }

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
    std::suspend_always await_transform(WaitSeconds w) {
      wait = Wait::seconds;
      seconds = w.seconds;
      return {};
    }
    std::suspend_always await_transform(WaitFrame) {
      wait = Wait::frame;
      return {};
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (m_handle) m_handle.destroy();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (m_handle) m_handle.destroy();
  }

  bool valid() const { return static_cast<bool>(m_handle); }
  /// Hands the coroutine frame to the caller, who must destroy it.
  Handle release() { return std::exchange(m_handle, {}); }

private:
  explicit Routine(Handle handle) : m_handle(handle) {}
  Handle m_handle;
};

}  // namespace hv
