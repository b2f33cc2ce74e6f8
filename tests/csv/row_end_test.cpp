#include "csv/row_end.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct RowEndCase {
    std::string_view text;
    std::string_view rowEnd;
};

// Any CR LF settles CR LF; LF alone only where no CR LF is; a text of one row reads as CR LF.
constexpr RowEndCase kCases[] = {
    {"", csv::kCrLf},
    {"a,b,c", csv::kCrLf},
    {"a\rb\rc", csv::kCrLf},  // CR alone ends no row
    {"a\nb", csv::kLf},
    {"\n", csv::kLf},
    {"a\n\rb\n", csv::kLf},  // LF CR is no CR LF
    {"a\r\nb", csv::kCrLf},
    {"\r\n", csv::kCrLf},
    {"a\r\nb\nc\n", csv::kCrLf},  // mixed: the CR LF wins
    {"a\nb\nc\r\n", csv::kCrLf},  // even as the last bytes
    {"a\r\r\n", csv::kCrLf},
    {"\xEF\xBB\xBF"
     "a\n\xC3\xA9\n",
     csv::kLf},
};

std::string shown(std::string_view s) {
    std::string out;
    for (char c : s)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

TEST(RowEnd, OfAWholeText) {
    for (const RowEndCase& c : kCases) EXPECT_EQ(csv::rowEndOf(c.text), c.rowEnd) << shown(c.text);
}

// A file is read in pieces: the row end found must not depend on where they are cut,
// also between the CR and the LF of a CR LF, and an empty piece between changes nothing.
TEST(RowEnd, OverPiecesCutAnywhere) {
    for (const RowEndCase& c : kCases) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            csv::RowEndFinder finder;
            finder.add(c.text.substr(0, cut));
            finder.add({});
            finder.add(c.text.substr(cut));
            EXPECT_EQ(finder.rowEnd(), c.rowEnd) << shown(c.text) << " cut at " << cut;
            EXPECT_EQ(finder.decided(),
                      c.rowEnd == csv::kCrLf && c.text.find('\n') != std::string_view::npos)
                << shown(c.text) << " cut at " << cut;
        }
        csv::RowEndFinder bytes;
        for (char ch : c.text) bytes.add(std::string_view(&ch, 1));
        EXPECT_EQ(bytes.rowEnd(), c.rowEnd) << shown(c.text) << " byte by byte";
    }
}

// Once a CR LF was seen, nothing after it changes the row end: the file's reader may stop.
TEST(RowEnd, DecidedByTheFirstCrLf) {
    csv::RowEndFinder finder;
    finder.add("a\nb\r");
    EXPECT_FALSE(finder.decided());
    EXPECT_EQ(finder.rowEnd(), csv::kLf);
    finder.add("\nc");
    EXPECT_TRUE(finder.decided());
    finder.add("d\ne\n");
    EXPECT_EQ(finder.rowEnd(), csv::kCrLf);
}

}  // namespace
