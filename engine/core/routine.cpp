/*
 * Hands out and takes back coroutine frames through one free list per block size, with the heap as
 * fallback. Each block starts with a header that allocate fills in and release reads to find the
 * right list or the heap. While a pool block is free, those same bytes hold the link to the next
 * free block instead.
 */
#include "engine/core/routine.hpp"

#include <new>

#include "engine/core/component.hpp"
#include "engine/core/world.hpp"

namespace hv {
namespace {

// Every frame starts with this header, so a frame finds its way back without being told its
// size class; 16 bytes keep the frame itself at the default new alignment.
struct alignas(16) Header {
  RoutinePool* pool;
  std::uint32_t size_class;
};
static_assert(sizeof(Header) == 16);
constexpr std::uint32_t k_heap = ~std::uint32_t{0};
constexpr std::size_t k_chunk_min = 16;

}  // namespace

// Chunks are freed with the pool, so its frames must be released before it goes.
RoutinePool::~RoutinePool() = default;

void RoutinePool::grow(std::size_t size_class, std::size_t count) {
  const std::size_t block = sizeof(Header) + k_block_sizes[size_class];
  m_chunks.push_back(std::make_unique<std::byte[]>(block * count));
  std::byte* bytes = m_chunks.back().get();
  // Pushing from last to first leaves the chunk's lowest address at the head of the list.
  for (std::size_t i = count; i-- > 0;) {
    auto* b = reinterpret_cast<FreeBlock*>(bytes + i * block);
    b->next = m_free[size_class];
    m_free[size_class] = b;
  }
  m_blocks[size_class] += count;
}

void RoutinePool::reserve(std::size_t blocks) {
  for (std::size_t c = 0; c < k_block_sizes.size(); ++c)
    if (m_blocks[c] < blocks) grow(c, blocks - m_blocks[c]);
}

std::size_t RoutinePool::blocks() const {
  std::size_t n = 0;
  for (std::size_t b : m_blocks) n += b;
  return n;
}

void* RoutinePool::allocate(RoutinePool* pool, std::size_t size) {
  if (pool != nullptr)
    for (std::size_t c = 0; c < k_block_sizes.size(); ++c) {
      // The smallest class that fits wins: 300 bytes pass over 128 and 256 and take a 512 block.
      if (size > k_block_sizes[c]) continue;
      // An empty class starts with 16 blocks, then doubles to 32, 64 and so on.
      if (pool->m_free[c] == nullptr) pool->grow(c, std::max(k_chunk_min, pool->m_blocks[c]));
      FreeBlock* b = pool->m_free[c];
      pool->m_free[c] = b->next;
      ++pool->m_in_use;
      auto* h = ::new (static_cast<void*>(b)) Header{pool, static_cast<std::uint32_t>(c)};
      return h + 1;
    }
  auto* h = ::new (::operator new(sizeof(Header) + size)) Header{nullptr, k_heap};
  return h + 1;
}

void RoutinePool::release(void* frame) noexcept {
  if (frame == nullptr) return;
  Header* h = static_cast<Header*>(frame) - 1;
  RoutinePool* pool = h->pool;
  if (pool == nullptr || h->size_class == k_heap) {
    h->~Header();
    ::operator delete(static_cast<void*>(h));
    return;
  }
  const std::uint32_t c = h->size_class;
  h->~Header();
  // The link overwrites the header, so pool and class had to be copied out first.
  auto* b = ::new (static_cast<void*>(h)) FreeBlock{pool->m_free[c]};
  pool->m_free[c] = b;
  --pool->m_in_use;
}

RoutinePool* detail::routine_pool_of(const Component& owner) { return &owner.world().routine_pool(); }

}  // namespace hv
