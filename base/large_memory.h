#pragma once
// Memory for large blocks (a loaded data file, the index of a big box). On Linux a block of
// several megabytes is mapped with huge pages where the system offers them: filling it then
// costs a few dozen page faults instead of tens of thousands. Elsewhere it is plain heap.

#include <cstddef>
#include <new>

namespace base {

// Throws std::bad_alloc. Free with the same size.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes) noexcept;

template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const {
        return true;
    }
};

// Millions of equal small objects that live about as long as a box (its decoded records):
// carved out of 2 MB blocks (huge pages where the system offers them) instead of one heap
// allocation each, which saves the allocator's per-object overhead and most page faults of
// a large box's first opening. A block is freed when its last object is gone; objects may
// be released on any thread. For std::allocate_shared, one object at a time.
void* allocateInBlocks(std::size_t bytes, std::size_t align);
void releaseInBlocks(void* p) noexcept;

template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(allocateInBlocks(sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n != 1) {
            ::operator delete(p);
            return;
        }
        releaseInBlocks(p);
    }
    template <class U>
    bool operator==(const BlockAllocator<U>&) const {
        return true;
    }
};

}  // namespace base
