#pragma once
// Memory for large blocks (a loaded data file, the index of a big box). On Linux a block of
// several megabytes is mapped with huge pages where the system offers them: filling it then
// costs a few dozen page faults instead of tens of thousands. Elsewhere it is plain heap.

#include <cstddef>
#include <new>

namespace store {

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
    bool operator==(const LargeAllocator<U>&) const { return true; }
};

}  // namespace store
