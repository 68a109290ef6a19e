#include "engine/adnet/main_thread_dispatch.hpp"

namespace hv {

// The queue is posted to under our own lock, so close() cannot return while a post is half done.
bool MainThreadDispatch::post(std::function<void()> action) {
  std::lock_guard lock(m_mutex);
  if (m_queue == nullptr) return false;
  m_queue->post(std::move(action));
  return true;
}

void MainThreadDispatch::close() {
  std::lock_guard lock(m_mutex);
  m_queue = nullptr;
}

bool MainThreadDispatch::is_open() const {
  std::lock_guard lock(m_mutex);
  return m_queue != nullptr;
}

}  // namespace hv
