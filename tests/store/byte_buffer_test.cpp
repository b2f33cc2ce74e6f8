// The encoding buffer keeps every byte written through its growths, and a moved buffer
// takes them along.
#include "store/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ByteBuffer, KeepsWhatWasWrittenThroughEveryGrowth) {
    store::ByteBuffer b;
    std::vector<std::uint8_t> expected;
    // Block sizes run 1, 4, 13, 40, 121, 364, 93 and so on, never above 1000, so uneven requests
    // meet the buffer at many fill levels.
    for (std::size_t n = 1; expected.size() < 100'000; n = n * 3 % 1000 + 1) {
        std::uint8_t* p = b.extend(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The value follows from the position (7 at 0, 69 at 2), so a shifted or lost block
            // fails the comparison below.
            p[i] = static_cast<std::uint8_t>(expected.size() * 31 + 7);
            expected.push_back(p[i]);
        }
        b.push_back(0xEE);
        expected.push_back(0xEE);
    }
    ASSERT_EQ(b.size(), expected.size());
    EXPECT_TRUE(std::equal(b.begin(), b.end(), expected.begin()));

    b.truncate(10);
    b.truncate(20);  // never longer
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()),
              std::vector<std::uint8_t>(expected.begin(), expected.begin() + 10));

    // Ten bytes are left by now, so index 9 is the last one the move must bring along.
    store::ByteBuffer moved(std::move(b));
    EXPECT_EQ(moved.size(), 10u);
    EXPECT_EQ(moved.data()[9], expected[9]);
    moved.clear();
    moved.push_back(1);
    EXPECT_EQ(moved.size(), 1u);
    moved.release();
    EXPECT_EQ(moved.capacity(), 0u);
}

}  // namespace
