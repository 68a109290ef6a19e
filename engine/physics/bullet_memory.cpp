#include "engine/physics/detail/bullet_memory.hpp"

#include <LinearMath/btAlignedAllocator.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace hv::detail {
namespace {

// Bullet's aligned allocation asks for its size plus alignment padding and a pointer; tree nodes
// and pairs land in the first two classes. The larger classes take the solver's and the islands'
// arrays, which double as a scene's contacts and joints grow (a ragdoll joining a fight): the
// array they leave is kept, and the next one is taken from what is held.
constexpr std::array<std::size_t, 11> k_class_sizes{64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
constexpr std::size_t k_small_classes = 4;  // up to 512 bytes: reserved by members
constexpr std::size_t k_max_chunks = 64;
constexpr std::size_t k_min_blocks = 256;  // per small class, before any member joins
constexpr std::size_t k_blocks_per_member = 4;
// Per large class: blocks up to 8 KiB, then fewer of the bigger ones.
constexpr std::size_t large_reserve(std::size_t block) { return block <= 8192 ? 16 : 4; }

struct FreeBlock {
  FreeBlock* next;
};

struct Chunk {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

struct SizeClass {
  std::size_t block = 0;
  FreeBlock* free = nullptr;
  std::size_t blocks = 0;  // held: free or in use
  std::array<Chunk, k_max_chunks> chunks{};
  std::size_t chunk_count = 0;

  bool owns(std::uintptr_t p) const {
    for (std::size_t i = 0; i < chunk_count; ++i)
      if (p >= chunks[i].begin && p < chunks[i].end) return true;
    return false;
  }
  // False when the chunk table is full: the caller falls back to malloc.
  bool grow(std::size_t count) {
    if (chunk_count == k_max_chunks) return false;
    auto* bytes = static_cast<unsigned char*>(std::malloc(count * block));
    if (bytes == nullptr) return false;
    chunks[chunk_count++] = {reinterpret_cast<std::uintptr_t>(bytes), reinterpret_cast<std::uintptr_t>(bytes + count * block)};
    for (std::size_t i = count; i-- > 0;) {
      auto* b = reinterpret_cast<FreeBlock*>(bytes + i * block);
      b->next = free;
      free = b;
    }
    blocks += count;
    return true;
  }
};

struct Pools {
  std::mutex mutex;
  std::array<SizeClass, k_class_sizes.size()> classes{};
  Pools() {
    for (std::size_t i = 0; i < classes.size(); ++i) classes[i].block = k_class_sizes[i];
  }
};

Pools& pools() {
  static Pools p;
  return p;
}

void* allocate(std::size_t size) {
  Pools& ps = pools();
  for (SizeClass& c : ps.classes) {
    if (size > c.block) continue;
    std::lock_guard lock(ps.mutex);
    // An empty list grows by as many blocks as it holds (growth outside scene loads is a miss
    // the allocation tests see).
    const std::size_t first = c.block <= k_class_sizes[k_small_classes - 1] ? k_min_blocks : large_reserve(c.block);
    if (c.free == nullptr && !c.grow(c.blocks > 0 ? c.blocks : first)) break;
    FreeBlock* b = c.free;
    c.free = b->next;
    return b;
  }
  return std::malloc(size);
}

void release(void* p) {
  if (p == nullptr) return;
  Pools& ps = pools();
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  {
    std::lock_guard lock(ps.mutex);
    for (SizeClass& c : ps.classes) {
      if (!c.owns(at)) continue;
      auto* b = static_cast<FreeBlock*>(p);
      b->next = c.free;
      c.free = b;
      return;
    }
  }
  // Large blocks, and any Bullet made before the hook was in.
  std::free(p);
}

}  // namespace

void install_bullet_memory() {
  static std::once_flag once;
  std::call_once(once, [] { btAlignedAllocSetCustom(allocate, release); });
}

void reserve_bullet_memory(std::size_t members) {
  Pools& ps = pools();
  const std::size_t wanted_small = k_min_blocks + members * k_blocks_per_member;
  std::lock_guard lock(ps.mutex);
  for (std::size_t i = 0; i < ps.classes.size(); ++i) {
    SizeClass& c = ps.classes[i];
    const std::size_t wanted = i < k_small_classes ? wanted_small : large_reserve(c.block);
    if (c.blocks < wanted) c.grow(wanted - c.blocks < c.blocks ? c.blocks : wanted - c.blocks);
  }
}

std::size_t bullet_memory_blocks() {
  Pools& ps = pools();
  std::lock_guard lock(ps.mutex);
  std::size_t n = 0;
  for (const SizeClass& c : ps.classes) n += c.blocks;
  return n;
}

}  // namespace hv::detail
