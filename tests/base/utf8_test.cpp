// The UTF-8 check skips plain ASCII in blocks: a bad or good sequence is judged the same
// wherever it falls against those blocks, and at either end of the text.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8_plain.h"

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
        EXPECT_EQ(base::isValidUtf8Plain(c.bytes), c.valid);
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

// The fast check against the plain one on texts made to hit its edges: ASCII runs of every
// length round its 8-, 16- and 64-byte blocks, well-formed characters of every width, and
// bytes that break them (cut sequences, stray continuation bytes, any byte at all).
TEST(Utf8Check, TheFastCheckJudgesRandomTextsAsThePlainOne) {
    std::mt19937 rng(20261218);
    const auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    const std::string wellFormed[] = {"\xC3\xA9",         "\xDF\xBF",         "\xE0\xA0\x80",
                                      "\xE2\x82\xAC",     "\xED\x9F\xBF",     "\xEF\xBF\xBF",
                                      "\xF0\x90\x80\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
    int invalid = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const unsigned pieces = pick(8);
        for (unsigned p = 0; p < pieces; ++p) {
            switch (pick(4)) {
                case 0:
                    text.append(pick(70), static_cast<char>('a' + pick(26)));
                    break;
                case 1:
                    text += wellFormed[pick(std::size(wellFormed))];
                    break;
                case 2: {
                    const std::string& c = wellFormed[pick(std::size(wellFormed))];
                    text += c.substr(0, 1 + pick(static_cast<unsigned>(c.size())));  // maybe cut
                    break;
                }
                default:
                    text += static_cast<char>(pick(256));
            }
        }
        const bool plain = base::isValidUtf8Plain(text);
        invalid += plain ? 0 : 1;
        ASSERT_EQ(base::isValidUtf8(text), plain) << testing::PrintToString(text);
    }
    // Both kinds were judged, not only one.
    EXPECT_GT(invalid, 1000);
    EXPECT_LT(invalid, 19000);
}

}  // namespace
