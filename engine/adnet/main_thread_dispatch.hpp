#pragma once
// Moves ad-network callbacks onto the game thread: post() queues an action on a world's
// main-thread queue, which runs it in step 2 of the next frame. Every ad callback goes through
// one, even one raised on the game thread, so a callback never re-enters a show or a load.
//
// A behaviour owns one (shared with the callbacks it hands out) and closes it when it goes away,
// so a callback arriving later posts nothing into a world that may be gone. The posted action
// still checks a Ref to its behaviour: the object may have been destroyed in between.

#include <functional>
#include <memory>
#include <mutex>

#include "engine/core/services.hpp"

namespace hv {

class MainThreadDispatch {
public:
  explicit MainThreadDispatch(MainThreadQueue& queue) : m_queue(&queue) {}
  MainThreadDispatch(const MainThreadDispatch&) = delete;
  MainThreadDispatch& operator=(const MainThreadDispatch&) = delete;

  /// Queues `action` for the next frame; false (dropped) once closed. Any thread.
  bool post(std::function<void()> action);
  /// No action reaches the queue after this returns. Game thread; closing twice is harmless.
  void close();
  bool is_open() const;

private:
  mutable std::mutex m_mutex;
  MainThreadQueue* m_queue;  // not owned; null once closed
};

/// A new open dispatch onto `queue`.
inline std::shared_ptr<MainThreadDispatch> make_dispatch(MainThreadQueue& queue) {
  return std::make_shared<MainThreadDispatch>(queue);
}

}  // namespace hv
