// Drawn frames allocate nothing once a screen has been drawn: the renderer's scene and UI passes
// over the main menu, the shop and the play view, counted by this program's operator new.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "engine/render/renderer.hpp"
#include "window_fixture.hpp"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Every form is replaced: the graphics driver's compiler (LLVM) uses the aligned and nothrow ones,
// and under AddressSanitizer a form left out would pair the sanitizer's new with our free.
namespace {
void* counted(std::size_t size, std::size_t align = 0) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (size + align - 1) / align * align);
  return std::malloc(size);
}
void* counted_or_throw(std::size_t size, std::size_t align = 0) {
  if (void* p = counted(size, align)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted_or_throw(size); }
void* operator new[](std::size_t size) { return counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return counted(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return counted(size, static_cast<std::size_t>(a)); }
// The replacements own malloc and free; the compiler cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace window_test {
namespace {

class WindowSteadyFrame : public WindowedGame {
protected:
  long allocations_over(int frames) {
    g_allocations = 0;
    g_counting = true;
    world().step_frames(frames);
    g_counting = false;
    return g_allocations.load();
  }
};

TEST_F(WindowSteadyFrame, MenuAndShopFramesAllocateNothing) {
  g_counting = true;
  auto probe = std::make_unique<int>(1);  // the counter does see allocations
  g_counting = false;
  ASSERT_EQ(g_allocations.exchange(0), 1);

  hv::set_log_to_stderr(false);
  start(0);
  // The ads have their own budget; this is about drawing.
  if (hv::GameObject* ads = world().find("AdsManager")) world().destroy(*ads);
  world().step_frames(60);
  EXPECT_EQ(allocations_over(60), 0) << "loading screen";
  ASSERT_TRUE(step_until_shown("Canvas/Screen1_Home", 3000));
  world().step_frames(10);
  EXPECT_EQ(allocations_over(60), 0) << "home screen";
  click("Canvas/Screen1_Home/PlayButton");
  world().step_frames(10);
  EXPECT_EQ(allocations_over(60), 0) << "shop";
  hv::set_log_to_stderr(true);
}

TEST_F(WindowSteadyFrame, PlayViewFramesAllocateNothing) {
  hv::set_log_to_stderr(false);
  start(1);
  world().step_frames(3);
  click("Canvas/Screen5_Message/CloseButton");
  world().step_frames(60);  // warm-up: starts, meshes and textures uploaded, buffers at their size
  EXPECT_EQ(allocations_over(120), 0);
  hv::set_log_to_stderr(true);
}

}  // namespace
}  // namespace window_test
