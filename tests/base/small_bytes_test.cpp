// The short copies and comparisons of texts: every length each of their ways handles, and a
// difference at every place.
#include "base/small_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SmallBytes, SameBytesSeesADifferenceAtEveryPlaceOfEveryLength) {
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        std::string a;
        for (std::size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i % 26);
        const std::string same = a;
        EXPECT_TRUE(base::sameBytes(a, same));
        for (std::size_t at = 0; at < n; ++at) {
            std::string other = a;
            // The text holds only the letters a to z, so '#' is a real difference at every place.
            other[at] = '#';
            EXPECT_FALSE(base::sameBytes(a, other)) << "differs at " << at;
        }
        // The shorter text is a prefix of the longer, so only the length tells them apart.
        EXPECT_FALSE(base::sameBytes(a, a + "x"));
    }
}

TEST(SmallBytes, CopySmallCopiesExactlyItsBytes) {
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        std::string from;
        for (std::size_t i = 0; i < n; ++i) from += static_cast<char>('A' + i % 26);
        // Eight dots on each side of the target show a write up to eight bytes before it or past
        // its n bytes.
        std::string to(n + 16, '.');
        char* end = base::copySmall(to.data() + 8, from.data(), n);
        EXPECT_EQ(end, to.data() + 8 + n);
        EXPECT_EQ(to, std::string(8, '.') + from + std::string(8, '.'));
    }
}

}  // namespace
