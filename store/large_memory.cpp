#include "store/large_memory.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace store {

namespace {
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;
}  // namespace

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
