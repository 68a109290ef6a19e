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

#include <coroutine>
#include <exception>
#include <utility>

namespace hv {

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
