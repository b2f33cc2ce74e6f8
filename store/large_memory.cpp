/*
 * Hands out memory in two ways: small objects packed into aligned 2 MiB blocks, and large pieces
 * on their own. A block counts one reference for each object in it and one for the thread that is
 * filling it, and goes away with the last of them. The space of a single released object is not
 * used again before that.
 */
#include "store/large_memory.h"

#include <atomic>
#include <cstdint>

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

namespace store {

namespace {

// Allocating and freeing both compare the size with this limit to choose between mapping and heap,
// so they must be given the same size.
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

// ---- Blocks of small objects ----

constexpr std::size_t kBlockSize = std::size_t{2} << 20;
// Also the largest alignment on offer: the first object starts at this offset in an aligned block.
constexpr std::size_t kBlockHeaderSize = 64;

struct BlockHeader {
    std::atomic<std::size_t> refs{1};
};

void* mapBlock() {
#ifdef _WIN32
    void* p = _aligned_malloc(kBlockSize, kBlockSize);
    if (!p) throw std::bad_alloc();
    return p;
#else
    // Map twice the size and keep the aligned middle: an object finds its block's header by
    // rounding its address down.
    void* raw =
        mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // If the mapping starts at 3 MiB, the block starts at 4 MiB, and 1 MiB is cut off at either
    // end.
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + 2 * kBlockSize;
    if (end > aligned + kBlockSize) {
        munmap(reinterpret_cast<void*>(aligned + kBlockSize), end - aligned - kBlockSize);
    }
    void* p = reinterpret_cast<void*>(aligned);
#ifdef __linux__
    madvise(p, kBlockSize, MADV_HUGEPAGE);
#endif
    return p;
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
    // The ordering makes the other threads' last accesses to the block happen before it is
    // unmapped.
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
    thread_local CurrentBlock cur;
    // Rounds up to the alignment, a power of two: 70 used bytes and alignment 8 give 72.
    std::size_t offset = (cur.used + align - 1) & ~(align - 1);
    if (!cur.block || offset + bytes > kBlockSize) {
        // Mapped before the old block is let go, so a failure leaves the current one in use.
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
    if (bytes >= kMappedFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        madvise(p, bytes, MADV_HUGEPAGE);
        return p;
    }
#endif
    return ::operator new(bytes);
}

void freeLarge(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
    if (!p) return;
#ifdef __linux__
    if (bytes >= kMappedFrom) {
        munmap(p, bytes);
        return;
    }
#endif
    ::operator delete(p);
}

}  // namespace store
