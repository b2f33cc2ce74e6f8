#include "base/large_memory.h"

#include <atomic>
#include <cstdint>

#include "base/per_thread.h"

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

namespace base {

namespace {

// From this size a block is mapped on its own, in huge pages.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

// ---- Blocks of small objects ----

constexpr std::size_t kBlockSize = std::size_t{2} << 20;
constexpr std::size_t kBlockHeaderSize = 64;

struct BlockHeader {
    std::atomic<std::size_t> refs{1};
};

#ifndef _WIN32
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// `bytes` (a multiple of kHugePage) mapped at a kHugePage boundary and marked for huge
// pages: an unaligned mapping leaves its first and last 2 MB in 4 KB pages, each a fault of
// its own. Maps a little more and keeps the aligned part.
void* mapAligned(std::size_t bytes) {
    void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + bytes + kHugePage;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef __linux__
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

// What a large allocation of `bytes` maps: whole huge pages.
std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
#endif

void* mapBlock() {
#ifdef _WIN32
    void* p = _aligned_malloc(kBlockSize, kBlockSize);
    if (!p) throw std::bad_alloc();
    return p;
#else
    // Aligned to its size: an object finds its block's header by rounding its address down.
    static_assert(kBlockSize == kHugePage);
    return mapAligned(kBlockSize);
#endif
}

void unmapBlock(void* p) {
#ifdef _WIN32
    _aligned_free(p);
#else
    munmap(p, kBlockSize);
#endif
}

void releaseBlock(BlockHeader* h) {
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        h->~BlockHeader();
        unmapBlock(h);
    }
}

// The block that this thread is filling; it holds one reference of its own.
struct CurrentBlock {
    BlockHeader* block = nullptr;
    std::size_t used = 0;
    ~CurrentBlock() {
        if (block) releaseBlock(block);
    }
};

}  // namespace

void* allocateInBlocks(std::size_t bytes, std::size_t align) {
    if (bytes > kBlockSize - kBlockHeaderSize || align > kBlockHeaderSize) throw std::bad_alloc();
    CurrentBlock& cur = perThread<CurrentBlock>();
    std::size_t offset = (cur.used + align - 1) & ~(align - 1);
    if (!cur.block || offset + bytes > kBlockSize) {
        auto* h = new (mapBlock()) BlockHeader();
        if (cur.block) releaseBlock(cur.block);
        cur.block = h;
        offset = kBlockHeaderSize;
    }
    cur.block->refs.fetch_add(1, std::memory_order_relaxed);
    cur.used = offset + bytes;
    return reinterpret_cast<char*>(cur.block) + offset;
}

void releaseInBlocks(void* p) noexcept {
    releaseBlock(
        reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1)));
}

void* allocateLarge(std::size_t bytes) {
#ifdef __linux__
    if (bytes >= kMappedFrom) return mapAligned(mappedSize(bytes));
#endif
    return ::operator new(bytes);
}

void freeLarge(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
    if (!p) return;
#ifdef __linux__
    if (bytes >= kMappedFrom) {
        munmap(p, mappedSize(bytes));
        return;
    }
#endif
    ::operator delete(p);
}

}  // namespace base
