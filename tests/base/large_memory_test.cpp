// Large blocks are whole and writable to their last byte; on Linux one of a megabyte or more
// starts at a 2 MB boundary, where its pages can be huge ones from the first.
#include "base/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(LargeMemory, BlocksOfEverySizeAreWritableAndLargeOnesStartAtAHugePage) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, kMiB - 1, kMiB, kMiB + 1,
                                    2 * kMiB, 3 * kMiB + 5, 8 * kMiB}) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<std::uint8_t*>(base::allocateLarge(bytes));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xA5, bytes);
        EXPECT_EQ(p[0], 0xA5);
        EXPECT_EQ(p[bytes - 1], 0xA5);
#ifdef __linux__
        if (bytes >= kMiB) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * kMiB), 0u);
        }
#endif
        base::freeLarge(p, bytes);
    }
}

TEST(LargeMemory, AVectorGrowsThroughLargeBlocksAndKeepsItsElements) {
    std::vector<std::uint64_t, base::LargeAllocator<std::uint64_t>> v;
    for (std::uint64_t i = 0; i < 600'000; ++i) v.push_back(i * 7);  // past 4 MB
    for (std::uint64_t i = 0; i < v.size(); i += 997) ASSERT_EQ(v[i], i * 7);
    EXPECT_EQ(v.back(), 599'999u * 7);
}

}  // namespace
