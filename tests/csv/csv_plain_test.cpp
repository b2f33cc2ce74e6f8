// The fast reader held to the plain one (csv_plain.h): on hand-picked texts, read whole and
// in pieces, and on random texts under random settings.

#include "csv/csv_plain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "csv/csv.h"

namespace {

// Everything the reader tells of each row, as one line per row.
std::vector<std::string> describeRows(
    const std::function<void(const std::function<bool(const csv::RowView&)>&)>& read) {
    std::vector<std::string> rows;
    read([&rows](const csv::RowView& row) {
        std::string line = std::to_string(row.fieldCount) + (row.unclosedQuote ? " open:" : ":");
        for (const csv::CellView& c : row.cells)
            line += (c.quoted ? " q\"" : " \"") + std::string(c.text) + '"';
        rows.push_back(line);
        return true;
    });
    return rows;
}

// The plain reader's rows, described as describeRows describes the fast reader's.
std::vector<std::string> describePlain(const std::vector<csv::PlainRow>& plain) {
    std::vector<std::string> rows;
    for (const csv::PlainRow& row : plain) {
        std::string line = std::to_string(row.fieldCount) + (row.unclosedQuote ? " open:" : ":");
        for (const csv::PlainCell& c : row.cells)
            line += (c.quoted ? " q\"" : " \"") + c.text + '"';
        rows.push_back(line);
    }
    return rows;
}

std::vector<std::string> plainRows(std::string_view text, const csv::ReaderSettings& settings) {
    return describePlain(csv::readRowsPlain(text, settings));
}

// readCompleteRows fed the text `piece` bytes at a time, as the import feeds a file.
std::vector<std::string> rowsInPieces(const std::string& text, const csv::ReaderSettings& settings,
                                      std::size_t piece) {
    return describeRows([&](const auto& onRow) {
        std::string buffer;
        for (std::size_t pos = 0; pos < text.size() || buffer.size() > 0;) {
            buffer.append(text, pos, piece);
            pos = std::min(text.size(), pos + piece);
            const bool last = pos == text.size();
            buffer.erase(0, csv::readCompleteRows(buffer, settings, last, onRow));
            if (last) break;
        }
    });
}

}  // namespace

// A file read piece by piece, as the import reads a large one: whatever the pieces' size,
// and so wherever a piece ends (inside a quote, between the two bytes of a row end or of a
// doubled quote), the rows are those of reading the whole text at once.
TEST(CsvReader, ReadingInPiecesGivesTheRowsOfTheWholeText) {
    struct Case {
        const char* name;
        std::string text;
        std::string eol;
        std::size_t maxFields;
    };
    const std::vector<Case> cases = {
        {"plain rows, final row end", "a,b,c\r\n1,2,3\r\n", "\r\n", 0},
        {"no final row end", "a,b\r\nc,d", "\r\n", 0},
        {"quotes, doubled quotes, text after the closing quote",
         "\"a\"\"b\",\"c\r\nd\",\"e\"x,f\r\n\"\"\"\",g", "\r\n", 0},
        {"empty lines and a lone CR", "a\r\n\r\nb\rc\r\n\r\n", "\r\n", 0},
        {"a quote that never closes", "a,b\r\nc,\"open,\r\nx,y", "\r\n", 0},
        {"rows ended by LF", "a,\"b\nc\"\nd,e\n\nf", "\n", 0},
        {"cells past the limit", "a,\"b\"\"x\",c,d\r\ne,f,g", "\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        csv::ReaderSettings settings;
        settings.eol = c.eol;
        settings.maxFields = c.maxFields;
        const auto whole =
            describeRows([&](const auto& onRow) { csv::readRows(c.text, settings, onRow); });
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(plainRows(c.text, settings), whole);
        for (std::size_t piece : {1, 2, 3, 5, 8, 1000}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
            const auto inPieces = describeRows([&](const auto& onRow) {
                std::string buffer;
                std::size_t pos = 0;
                for (bool last = false; !last;) {
                    buffer.append(c.text, pos, piece);
                    pos = std::min(c.text.size(), pos + piece);
                    last = pos == c.text.size();
                    const std::size_t read = csv::readCompleteRows(buffer, settings, last, onRow);
                    ASSERT_LE(read, buffer.size());
                    buffer.erase(0, read);
                }
                EXPECT_TRUE(buffer.empty());
            });
            EXPECT_EQ(inPieces, whole);
        }
    }
}

// What a piece reports read: the rows delivered with their row ends, and no more when the
// reading was stopped.
TEST(CsvReader, ReadingInPiecesReportsTheBytesOfTheRowsDelivered) {
    const std::string text = "a,b\r\nc,\"d\r\n";
    int rows = 0;
    auto count = [&rows](const csv::RowView&) { return ++rows > 0; };
    EXPECT_EQ(csv::readCompleteRows(text, {}, false, count), 5u);  // the quoted row is open
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(csv::readCompleteRows("a\r\nb\r\n", {}, false, count), 6u);
    EXPECT_EQ(csv::readCompleteRows("a\r\nb\r\nc\r\n", {}, false,
                                    [](const csv::RowView&) { return false; }),
              3u);
    EXPECT_EQ(csv::readCompleteRows("", {}, true, count), 0u);
}

// The plain reader itself, under settings other than the default ones: the rules written
// out by hand, so that the two readers cannot agree on a wrong reading unseen.
TEST(CsvPlainReader, ReadsTheRulesUnderAnySettings) {
    struct Case {
        const char* name;
        char fieldDelimiter;
        char textDelimiter;
        std::string eol;
        std::size_t maxFields;
        std::string text;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"semicolons, apostrophes, LF",
         ';',
         '\'',
         "\n",
         0,
         "a;'b;c''d'\n\"e\";f\r\n",
         {"2: \"a\" q\"b;c'd\"", "2: \"\"e\"\" \"f\r\""}},
        {"tabs, a row end of three bytes and its first bytes alone",
         '\t',
         '"',
         "\r\n\n",
         0,
         "a\tb\r\nc\r\n\nd\r\n\n",
         {"2: \"a\" \"b\r\nc\"", "1: \"d\""}},
        {"an empty row end is CR LF", ',', '"', "", 0, "a\r\nb\n", {"1: \"a\"", "1: \"b\n\""}},
        {"the delimiter wins over a row end that starts with it",
         '|',
         '"',
         "|\n",
         0,
         "a|\nb",
         {"2: \"a\" \"\nb\""}},
        {"a row end that starts with the text delimiter, after a quoted field",
         ',',
         '"',
         "\"\n",
         0,
         "\"a\"\"\nb\"\nc",
         {"1: q\"a\"\nb\nc\""}},
        {"the same byte delimits fields and text",
         ',',
         ',',
         "\n",
         0,
         "a,b\n,x,,y\n",
         {"2: \"a\" \"b\"", "1 open: q\"x,y\n\""}},
        {"a delimiter at the very end opens one more field; the limit counts it",
         ';',
         '"',
         "\n",
         2,
         "a;b;\nc;",
         {"3: \"a\" \"b\"", "2: \"c\" \"\""}},
        {"an unclosed quote past the limit still marks the row",
         ',',
         '\'',
         "\n",
         1,
         "a,'b\nc",
         {"2 open: \"a\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        csv::ReaderSettings settings;
        settings.fieldDelimiter = c.fieldDelimiter;
        settings.textDelimiter = c.textDelimiter;
        settings.eol = c.eol;
        settings.maxFields = c.maxFields;
        EXPECT_EQ(plainRows(c.text, settings), c.rows);
        EXPECT_EQ(describeRows([&](const auto& onRow) { csv::readRows(c.text, settings, onRow); }),
                  c.rows);
    }
}

// Texts of random cells, some far longer than the blocks the reader searches at a time,
// with delimiters, quotes and row ends (and a row end's first byte alone) at every offset:
// read whole and in pieces, they give the rows of the plain reading of the rules.
TEST(CsvReader, LongAndShortCellsAtEveryOffsetGiveThePlainReadingsRows) {
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t parts = pick(40);
        for (std::size_t k = 0; k < parts; ++k) {
            switch (pick(10)) {
                case 0:
                    text += std::string(1 + pick(150), 'x');
                    break;  // crosses blocks
                case 1:
                    text += '"';
                    break;
                case 2:
                    text += "\r\n";
                    break;
                case 3:
                    text += '\n';
                    break;
                case 4:
                    text += '\r';
                    break;
                case 5:
                case 6:
                    text += ',';
                    break;
                default:
                    text += std::string(1 + pick(9), static_cast<char>('a' + pick(3)));
                    break;
            }
        }
        for (const std::string eol : {"\r\n", "\n"}) {
            for (const std::size_t maxFields : {std::size_t{0}, std::size_t{3}}) {
                SCOPED_TRACE(testing::Message() << "text \"" << text << "\" eol " << eol.size()
                                                << " max " << maxFields);
                csv::ReaderSettings settings;
                settings.eol = eol;
                settings.maxFields = maxFields;
                const auto expected = plainRows(text, settings);
                EXPECT_EQ(
                    describeRows([&](const auto& onRow) { csv::readRows(text, settings, onRow); }),
                    expected);
                for (std::size_t piece : {7, 64, 100})
                    EXPECT_EQ(rowsInPieces(text, settings, piece), expected)
                        << "pieces of " << piece;
            }
        }
    }
}

namespace {

bool sameCell(const csv::Cell& a, const csv::Cell& b) {
    if (a.index() != b.index()) return false;
    if (const auto* d = std::get_if<double>(&a)) {
        const double e = std::get<double>(b);
        if (std::isnan(*d)) return std::isnan(e);
        return *d == e && std::signbit(*d) == std::signbit(e);
    }
    return a == b;
}

}  // namespace

// Random settings too: other delimiters (also one byte doing two jobs), row ends of one to
// three bytes, cell limits and number reading. Every way into the fast reader (readRows,
// readCompleteRows in pieces, forEachRowView, parse) gives what the plain reader gives.
TEST(CsvReader, EveryWayIntoTheReaderGivesThePlainReadingsRowsUnderRandomSettings) {
    std::mt19937 random(20261218);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    auto oneOf = [&](const auto& choices) { return choices[pick(std::size(choices))]; };
    const char fieldDelimiters[] = {',', ';', '\t', '|', '\''};
    const char textDelimiters[] = {'"', '\'', '|'};
    const std::string rowEnds[] = {"\r\n", "\n", "\r", "|\n", "\r\n\n", ""};
    const std::size_t limits[] = {0, 0, 1, 2, 5};
    const std::string numbers[] = {
        "12", "-3",    " 7 ", "0x1F", "1.5e3", "NaN", "-Infinity",           "07",
        ".5", "1e999", "+",   "-0",   "2.50",  "1e",  "9223372036854775808", "\t-0x10"};
    for (int round = 0; round < 3000; ++round) {
        csv::ReaderSettings settings;
        settings.fieldDelimiter = oneOf(fieldDelimiters);
        settings.textDelimiter = oneOf(textDelimiters);
        settings.eol = oneOf(rowEnds);
        settings.maxFields = oneOf(limits);
        settings.parseNumbers = pick(2) == 0;
        const std::string eol = settings.eol.empty() ? "\r\n" : settings.eol;

        std::string text;
        const std::size_t parts = pick(40);
        for (std::size_t k = 0; k < parts; ++k) {
            switch (pick(12)) {
                case 0:
                    text += std::string(1 + pick(150), 'x');  // crosses blocks
                    break;
                case 1:
                    text += settings.textDelimiter;
                    break;
                case 2:
                    text += std::string(2, settings.textDelimiter);
                    break;
                case 3:
                    text += eol;
                    break;
                case 4:
                    text += eol[pick(eol.size())];  // a byte of the row end alone
                    break;
                case 5:
                    text += oneOf("\r\n,;\t|'\"");
                    break;
                case 6:
                case 7:
                    text += settings.fieldDelimiter;
                    break;
                case 8:
                case 9:
                    text += oneOf(numbers);
                    break;
                default:
                    text += std::string(1 + pick(9), static_cast<char>('a' + pick(3)));
                    break;
            }
        }
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " text \"" << text << "\" fd "
                     << int{settings.fieldDelimiter} << " qd " << int{settings.textDelimiter}
                     << " eol size " << settings.eol.size() << " max " << settings.maxFields
                     << " numbers " << settings.parseNumbers);

        const std::vector<csv::PlainRow> plain = csv::readRowsPlain(text, settings);
        const std::vector<std::string> expected = describePlain(plain);
        ASSERT_EQ(describeRows([&](const auto& onRow) { csv::readRows(text, settings, onRow); }),
                  expected);
        const std::size_t piece = 1 + pick(130);
        ASSERT_EQ(rowsInPieces(text, settings, piece), expected) << "pieces of " << piece;

        std::vector<std::vector<std::pair<std::string, bool>>> views;
        csv::forEachRowView(text, settings, [&](std::span<const csv::CellView> cells) {
            auto& row = views.emplace_back();
            for (const csv::CellView& c : cells) row.emplace_back(std::string(c.text), c.quoted);
            return true;
        });
        const std::vector<csv::Row> parsed = csv::parse(text, settings);
        ASSERT_EQ(views.size(), plain.size());
        ASSERT_EQ(parsed.size(), plain.size());
        for (std::size_t r = 0; r < plain.size(); ++r) {
            ASSERT_EQ(views[r].size(), plain[r].cells.size()) << "row " << r;
            ASSERT_EQ(parsed[r].size(), plain[r].cells.size()) << "row " << r;
            for (std::size_t k = 0; k < plain[r].cells.size(); ++k) {
                const csv::PlainCell& want = plain[r].cells[k];
                EXPECT_EQ(views[r][k], std::make_pair(want.text, want.quoted));
                EXPECT_TRUE(sameCell(parsed[r][k], want.value))
                    << "row " << r << " cell " << k << " \"" << want.text << "\"";
                if (!settings.parseNumbers || want.quoted) {
                    EXPECT_TRUE(std::holds_alternative<std::string>(want.value));
                }
            }
        }
    }
}
