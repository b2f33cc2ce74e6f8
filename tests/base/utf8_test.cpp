// The UTF-8 check skips plain ASCII in blocks: a bad or good sequence is judged the same
// wherever it falls against those blocks, and at either end of the text.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Check, JudgesEachSequenceAloneAndAtEveryPositionInAsciiText) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"two bytes", "\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"the highest code point", "\xF4\x8F\xBF\xBF", true},
        {"past the highest code point", "\xF4\x90\x80\x80", false},
        {"an overlong two-byte form", "\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"a lone continuation byte", "\x80", false},
        {"a cut two-byte form", "\xC3", false},
        {"a cut four-byte form", "\xF0\x9F\x98", false},
        {"a lead byte followed by ASCII",
         "\xC3"
         "a",
         false},
        {"a byte no UTF-8 has", "\xFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base::isValidUtf8(c.bytes), c.valid);
        for (std::size_t before = 0; before <= 140; ++before) {
            for (const std::size_t after : {0, 1, 7, 15, 16, 33}) {
                const std::string text =
                    std::string(before, 'a') + c.bytes + std::string(after, 'b');
                EXPECT_EQ(base::isValidUtf8(text), c.valid) << before << " before, " << after;
                // Twice in one text: the second is found after the check has moved past the first.
                const std::string twice = text + std::string(before, 'c') + c.bytes;
                EXPECT_EQ(base::isValidUtf8(twice), c.valid) << before << " before, " << after;
            }
        }
    }
    EXPECT_TRUE(base::isValidUtf8(""));
    EXPECT_TRUE(base::isValidUtf8(std::string(100, 'x')));
}

}  // namespace
