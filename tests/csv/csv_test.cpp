/*
 * Holds the CSV reader, writer and formula guard to results written out by hand. A text goes
 * through csv::parse into typed cells, which show() turns into one string to compare; the tables
 * of reading rules go through the plain reader too, so both must meet the same expectation.
 * Further tests take cells as views and hold their text to that of the parsed cell. The writer
 * tests compare the exact output, and some feed it back to the reader. The tests share no state,
 * so each can run alone.
 */
#include "csv/csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "csv/csv_plain.h"
#include "csv/formula_guard.h"

namespace {

using csv::Cell;
using csv::Row;

// A compact rendering of parsed rows: cells as s:"text", i:42 or d:2.5, rows as [..].
std::string show(const std::vector<Row>& rows) {
    // Nothing is escaped and rows follow each other without a separator, so a quote inside a cell
    // stands bare in the expected strings: the field "say ""hi""" shows as s:"say "hi"".
    std::string out;
    for (const Row& r : rows) {
        out += '[';
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i) out += ' ';
            // The prefix tells the type apart where the digits alone would not: 07 must come back
            // as the integer i:7 and 2.0 as the double d:2.0.
            if (auto s = std::get_if<std::string>(&r[i]))
                out += "s:\"" + *s + "\"";
            else if (auto n = std::get_if<std::int64_t>(&r[i]))
                out += "i:" + std::to_string(*n);
            else
                out += "d:" + csv::formatDouble(std::get<double>(r[i]));
        }
        out += ']';
    }
    return out;
}

// What the plain reader delivers, as parse() delivers it.
std::vector<Row> parsePlain(std::string_view text, const csv::ReaderSettings& settings = {}) {
    std::vector<Row> rows;
    // Only the cell values are kept. The plain rows' field counts and unclosed-quote marks are
    // dropped here, as parse() has no place for them; ReportsFieldCountsAndUnclosedQuotes compares
    // those.
    for (const csv::PlainRow& plain : csv::readRowsPlain(text, settings)) {
        Row& row = rows.emplace_back();
        for (const csv::PlainCell& c : plain.cells) row.push_back(c.value);
    }
    return rows;
}

// The expected text is in the notation of show(), so a case fixes the split into rows and fields
// and the type of each cell at once.
struct ParseCase {
    const char* name;
    std::string text;
    std::string expected;
};

// With the default settings only the pair CR LF ends a row. The LF-only text "h1,h2\nx,y\n" is
// therefore one row of three fields, its line feeds kept inside the second and third. A row end
// closes a row but opens none: "\r\n" alone gives one row with one empty field, while the empty
// text gives no row.
TEST(CsvReader, ParsesRowsAndFieldsAsConfigured) {
    const std::vector<ParseCase> cases = {
        {"empty text has no rows", "", ""},
        {"one CR LF is one empty row", "\r\n", "[s:\"\"]"},
        {"final CR LF starts no row", "a,b\r\nc,d\r\n", "[s:\"a\" s:\"b\"][s:\"c\" s:\"d\"]"},
        {"no final CR LF", "a,b\r\nc", "[s:\"a\" s:\"b\"][s:\"c\"]"},
        {"blank line inside is one empty field", "a\r\n\r\nb", "[s:\"a\"][s:\"\"][s:\"b\"]"},
        {"lone LF is ordinary", "a\nb,c\r\nd", "[s:\"a\nb\" s:\"c\"][s:\"d\"]"},
        {"lone CR is ordinary", "a\rb\r\n", "[s:\"a\rb\"]"},
        {"LF-only file is one row", "h1,h2\nx,y\n", "[s:\"h1\" s:\"h2\nx\" s:\"y\n\"]"},
        {"empty fields", ",,", "[s:\"\" s:\"\" s:\"\"]"},
        {"quoted comma and CR LF", "\"a,b\",\"x\r\ny\"\r\nz", "[s:\"a,b\" s:\"x\r\ny\"][s:\"z\"]"},
        {"doubled quote", "\"say \"\"hi\"\"\",b", "[s:\"say \"hi\"\" s:\"b\"]"},
        {"quote inside unquoted field", "ab\"c,d", "[s:\"ab\"c\" s:\"d\"]"},
        {"unclosed quote runs to the end", "\"abc,d\r\ne", "[s:\"abc,d\r\ne\"]"},
        {"text after closing quote is kept", "\"ab\"cd,e", "[s:\"abcd\" s:\"e\"]"},
        {"space before quote makes it ordinary", " \"a\",b", "[s:\" \"a\"\" s:\"b\"]"},
        {"empty quoted field", "\"\",x", "[s:\"\" s:\"x\"]"},
        {"doubled quote then trailing text", "\"a\"\"b\"c,d", "[s:\"a\"bc\" s:\"d\"]"},
        {"unclosed after doubled quote", "\"a\"\"b", "[s:\"a\"b\"]"},
        {"quoted field ends the row", "\"a\"\r\nb", "[s:\"a\"][s:\"b\"]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(csv::parse(c.text)), c.expected) << c.name;
        // The name tells which case failed, and the suffix which of the two readers.
        EXPECT_EQ(show(parsePlain(c.text)), c.expected) << c.name << " (plain reader)";
    }
}

// An unquoted cell becomes an integer if it fits 64 bits, else a double. 9223372036854775808 is
// one above the largest int64 and so turns into a double, while sixteen hexadecimal F digits fill
// all 64 bits and read as -1. White space round a number is dropped, but a cell that is no number
// keeps its spaces, and NaN and Infinity count only in this exact case.
TEST(CsvReader, ReadsUnquotedNumbers) {
    const std::vector<ParseCase> cases = {
        {"leading zero integer", "07", "[i:7]"},
        {"quoted stays text", "\"07\"", "[s:\"07\"]"},
        {"plus sign", "+3", "[i:3]"},
        {"negative", "-3", "[i:-3]"},
        {"spaces around", " 12 ", "[i:12]"},
        {"hexadecimal", "0x1F", "[i:31]"},
        {"negative hexadecimal", "-0x10", "[i:-16]"},
        {"full 64-bit hexadecimal", "0xFFFFFFFFFFFFFFFF", "[i:-1]"},
        {"decimal fraction", "1.50", "[d:1.5]"},
        {"whole double", "2.0", "[d:2.0]"},
        {"exponent", "1e3", "[d:1000.0]"},
        {"leading point", ".5", "[d:0.5]"},
        {"trailing point", "5.", "[d:5.0]"},
        {"too large for int64", "9223372036854775808", "[d:9223372036854776000.0]"},
        {"int64 minimum", "-9223372036854775808", "[i:-9223372036854775808]"},
        {"NaN", "NaN", "[d:NaN]"},
        {"Infinity", "-Infinity", "[d:-Infinity]"},
        {"lower-case inf is text", "inf", "[s:\"inf\"]"},
        {"lower-case nan is text", "nan", "[s:\"nan\"]"},
        {"n/a is text", "n/a", "[s:\"n/a\"]"},
        {"date is text", "01/03/2024", "[s:\"01/03/2024\"]"},
        {"dangling exponent is text", "1e", "[s:\"1e\"]"},
        {"sign alone is text", "-", "[s:\"-\"]"},
        {"spaces alone stay text", "  ", "[s:\"  \"]"},
        {"hex prefix alone is text", "0x", "[s:\"0x\"]"},
        {"inner space is text", "1 2", "[s:\"1 2\"]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(csv::parse(c.text)), c.expected) << c.name;
        EXPECT_EQ(show(parsePlain(c.text)), c.expected) << c.name << " (plain reader)";
    }
}

TEST(CsvReader, NumberParsingCanBeSwitchedOffAndRowEndChanged) {
    csv::ReaderSettings s;
    s.parseNumbers = false;
    EXPECT_EQ(show(csv::parse("07,1.5", s)), "[s:\"07\" s:\"1.5\"]");
    EXPECT_EQ(show(parsePlain("07,1.5", s)), "[s:\"07\" s:\"1.5\"]");
    // The settings object is used again, so numbers stay switched off here. With LF as the row end
    // the CR in "c\r,d" is an ordinary character and stays in its cell.
    s.eol = "\n";
    EXPECT_EQ(show(csv::parse("a,b\nc\r,d\n", s)), "[s:\"a\" s:\"b\"][s:\"c\r\" s:\"d\"]");
    EXPECT_EQ(show(parsePlain("a,b\nc\r,d\n", s)), "[s:\"a\" s:\"b\"][s:\"c\r\" s:\"d\"]");
}

TEST(CsvReader, CellTextRendersNumbersInShortestForm) {
    EXPECT_EQ(csv::cellText(Cell(std::string(" x "))), " x ");
    EXPECT_EQ(csv::cellText(Cell(std::int64_t{-3})), "-3");
    EXPECT_EQ(csv::cellText(Cell(1.5)), "1.5");
    // A whole double keeps its ".0", so its text still reads back as a double and not as an
    // integer.
    EXPECT_EQ(csv::cellText(Cell(2.0)), "2.0");
}

TEST(CsvWriter, FormatsDoublesInShortestRoundTripForm) {
    // The cases stand on both sides of each change of notation: 1e-6 is written out as 0.000001
    // but 1e-7 keeps its exponent, and 1e20 is written out with ".0" but 1e21 becomes 1e+21.
    // Digits are the fewest that give the same double again, so 1.55 stays short while 2.0 / 3.0
    // needs sixteen.
    const std::vector<std::pair<double, std::string>> cases = {
        {2.0, "2.0"},
        {1.55, "1.55"},
        {2.0 / 3.0, "0.6666666666666666"},
        {1.9666666666666668, "1.9666666666666668"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.2345e22, "1.2345e+22"},
        {-1e21, "-1e+21"},
        {123456789.125, "123456789.125"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& [v, text] : cases) {
        // Comparing texts also settles what comparing doubles cannot: NaN equals nothing, and -0.0
        // equals 0.0 although its sign must be written.
        EXPECT_EQ(csv::formatDouble(v), text) << text;
    }
}

TEST(CsvWriter, QuotesOnlyWhenNeededAndJoinsRowsWithCrLf) {
    using csv::Field;
    using csv::Null;
    // A comma, a quote, an LF or a CR makes a field quoted; spaces alone and an empty text do not.
    // A row without fields is written as an empty line, which the reader gives back as a row with
    // one empty field, so the two are not told apart after a round trip.
    const std::vector<csv::OutRow> rows = {
        {Field(std::string("QuestionId")), Field(std::string("Answer"))},
        {Field(std::string("a,b")), Field(std::string("say \"hi\""))},
        {Field(std::string("line\nbreak")), Field(std::string("cr\rx"))},
        {Field(std::string("   ")), Field(std::string(""))},
        {Field(Null{}), Field(std::int64_t{-3}), Field(2.0), Field(1e-7)},
        {},
        {Field(std::string("last"))},
    };
    EXPECT_EQ(csv::write(rows),
              "QuestionId,Answer\r\n"
              "\"a,b\",\"say \"\"hi\"\"\"\r\n"
              "\"line\nbreak\",\"cr\rx\"\r\n"
              "   ,\r\n"
              "null,-3,2.0,1e-7\r\n"
              "\r\n"
              "last");
    // Row ends stand between rows and not after the last, so no rows give an empty text and a
    // single row has no CR LF.
    EXPECT_EQ(csv::write({}), "");
    EXPECT_EQ(csv::write({{Field(std::string("only"))}}), "only");
}

TEST(CsvWriter, FieldByFieldWritingMatchesWholeRows) {
    // Each row is opened by beginRow before its fields are added. The second call is what puts the
    // CR LF after 0.5, and nothing is needed to close the last row.
    csv::Writer w;
    w.beginRow();
    w.addText("a\"b");
    w.addNull();
    w.addInteger(7);
    w.addDouble(0.5);
    w.beginRow();
    w.addText("x");
    EXPECT_EQ(w.text(), "\"a\"\"b\",null,7,0.5\r\nx");
}

// A spreadsheet runs a text cell that starts with '=', '+', '-', '@', a tab or a CR as a
// formula: such a text is written with an apostrophe in front, and the import takes it off.
TEST(CsvFormulaGuard, TextsThatWouldRunAsFormulasAreGuardedAndReadBack) {
    struct Case {
        std::string text;
        std::string written;
        std::string readBack;  // by the import: the cell's text without the guard
    };
    // The apostrophe goes in first and quoting looks at the result, so "-a,b" becomes '-a,b and is
    // then quoted whole for its comma. The guard also keeps a text such as "+1" from being read as
    // a number, which would come back as "1" without its sign. On reading, the apostrophe is taken
    // off only when a formula character follows directly: 'x and ''=x stay as they are.
    const std::vector<Case> cases = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
         "=HYPERLINK(\"http://x\",\"y\")"},
        {"=", "'=", "="},
        {"+1", "'+1", "+1"},
        {"-1", "'-1", "-1"},
        {"-", "'-", "-"},
        {"@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
        {"\tx", "'\tx", "\tx"},
        {"\r=x", "\"'\r=x\"", "\r=x"},
        {"-a,b", "\"'-a,b\"", "-a,b"},
        // Elsewhere than first, or after another character: as it stands.
        {"a=b", "a=b", "a=b"},
        {" =x", " =x", " =x"},
        {"\n=x", "\"\n=x\"", "\n=x"},
        {"'x", "'x", "'x"},
        {"''=x", "''=x", "''=x"},
        {"", "", ""},
        // Not ours, but read by the same rule: a typed "'=x" comes back "=x".
        {"'=x", "'=x", "=x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv::write({{csv::Field(c.text)}}), c.written);
        // The same text added field by field must get the same guard and quotes as through
        // write().
        csv::Writer w;
        w.beginRow();
        w.addText(c.text);
        EXPECT_EQ(w.text(), c.written);
        // The second field keeps the row in being when the written text is empty: "" alone would
        // parse to no rows, while ",x" gives one row of two cells.
        const std::vector<csv::Row> back = csv::parse(c.written + ",x");
        ASSERT_EQ(back.size(), 1u);
        ASSERT_EQ(back[0].size(), 2u);
        // parse() leaves the apostrophe in the cell; taking it off is a separate step, done on the
        // cell's text.
        EXPECT_EQ(csv::withoutFormulaGuard(csv::cellText(back[0][0])), c.readBack);
    }
    // Numbers and the text forms of other values are never guarded.
    EXPECT_EQ(
        csv::write({{csv::Field(std::int64_t{-3}), csv::Field(-1.5), csv::Field(csv::Null{})}}),
        "-3,-1.5,null");
    csv::Writer w;
    w.beginRow();
    // A value's text appended this way gets no apostrophe even when it starts with '-' or '=', but
    // it is still quoted where its characters need it, as the comma in the next value shows.
    csv::appendValueField(w.addUnquoted(), "-0001-01-02T03:04:05.000Z");
    csv::appendValueField(w.addUnquoted(), "=a,b");
    EXPECT_EQ(w.text(), "-0001-01-02T03:04:05.000Z,\"=a,b\"");
}

TEST(CsvRoundTrip, WrittenTextParsesBackToTheSameTexts) {
    // None of these texts starts with a formula character. One that did would come back with its
    // apostrophe, since this test does not take the guard off.
    const std::vector<std::string> texts = {"plain",    "a,b", "q\"uote", "multi\r\nline",
                                            "lf\nonly", "",    " spaced "};
    csv::Writer w;
    w.beginRow();
    for (const auto& t : texts) w.addText(t);
    csv::ReaderSettings s;
    // With number reading off every cell stays a string, which std::get<std::string> below relies
    // on: it throws on a cell of another type.
    s.parseNumbers = false;
    const auto rows = csv::parse(w.text(), s);
    // Still one row, although one of the texts holds a CR LF, because that field was quoted.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(std::get<std::string>(rows[0][i]), texts[i]);
}

}  // namespace

namespace {

TEST(CsvReader, CellViewsAgreeWithParsedCells) {
    // Eleven fields in the first row and one in the second, whose quote never closes, give the
    // twelve entries expected in each list below.
    const std::string text =
        "07,\"07\", 12 ,1.50,n/a,\"a\"\"b\",\"ab\"cd,\"x\r\ny\",,NaN,0x1F\r\n"
        "\"unclosed,\r\nrest";
    std::vector<std::string> viewTexts;
    std::vector<bool> quoted;
    csv::forEachRowView(text, {}, [&](std::span<const csv::CellView> cells) {
        std::string scratch;
        for (const auto& c : cells) {
            // The text is copied at once, because the view may lie in scratch, which the next cell
            // uses again and which ends with this callback.
            viewTexts.emplace_back(csv::cellTextView(c, scratch));
            quoted.push_back(c.quoted);
            EXPECT_EQ(csv::cellText(csv::toCell(c)), viewTexts.back());
        }
        return true;
    });
    // The quotes decide whether a cell is read as a number: unquoted 07 becomes 7, while "07"
    // keeps its zero.
    EXPECT_EQ(viewTexts,
              (std::vector<std::string>{"7", "07", "12", "1.5", "n/a", "a\"b", "abcd", "x\r\ny", "",
                                        "NaN", "31", "unclosed,\r\nrest"}));
    // A field counts as quoted by its opening quote, so "ab"cd and the unclosed last field are
    // quoted too, and the empty field between two commas is not.
    EXPECT_EQ(quoted, (std::vector<bool>{false, true, false, false, false, true, true, true, false,
                                         false, false, true}));
    // Short plain numbers (read without a call) and everything else agree.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> integers = {
        {" 0x10 ", 16},
        {"2.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"7", 7},
        {"-7", -7},
        {"-0", 0},
        {"007", 7},
        {"-100", -100},
        {"1000", 1000},
        {"-1000", -1000},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1-", std::nullopt},
        {"+7", 7},
        {" -7", -7},
        {"12 ", 12},
        {"1a", std::nullopt},
        {"--1", std::nullopt},
    };
    // The result is empty for whatever is not a whole number within 64 bits. Twenty nines are too
    // many, so readInteger gives nothing, although as a cell's text the same digits become a
    // double.
    for (const auto& [textOf, value] : integers)
        EXPECT_EQ(csv::readInteger(textOf), value) << textOf;
}

// A cell that is already an integer's shortest text is handed back as it is; every other
// number-like cell still goes through the number and back.
TEST(CsvReader, IntegerCellsKeepOrGetTheirShortestForm) {
    // The pairs lie close to the edge of the short way: 7 is kept but 07 and +7 lose a character,
    // and -0 turns into 0 because an integer zero has no sign. 9223372036854775808 no longer fits
    // an integer, so it comes back in the rounded form of a double.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},
        {"7", "7"},
        {"10", "10"},
        {"99", "99"},
        {"100", "100"},
        {"07", "7"},
        {"7a", "7a"},
        {"7.", "7.0"},
        {"1e", "1e"},
        {"-0", "0"},
        {"007", "7"},
        {"-007", "-7"},
        {"+7", "7"},
        {" 7", "7"},
        {"7 ", "7"},
        {"-", "-"},
        {"12a", "12a"},
        {"123456789012345678", "123456789012345678"},
        {"1234567890123456789", "1234567890123456789"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775808", "9223372036854776000.0"},
        {"99999999999999999999", "100000000000000000000.0"},
        {"1e3", "1000.0"},
        {"0x1F", "31"},
    };
    for (const auto& [cell, expected] : cases) {
        SCOPED_TRACE(cell);
        std::string scratch;
        // The false marks the cell as unquoted, without which it would stay text. The view only
        // points at the characters, so cell must outlive it.
        const csv::CellView view{cell, false};
        EXPECT_EQ(csv::cellTextView(view, scratch), expected);
        EXPECT_EQ(csv::cellText(csv::toCell(view)), expected);
    }
}

// Most cells are texts that start with a letter, told apart by their first byte; the ones a
// number may start with (NaN, Infinity), or that start with white space, are read through.
TEST(CsvReader, CellsOfEveryFirstByteGiveTheParsedCellsText) {
    // Near misses such as Na, Nathan, Inf and Ingrid begin like a number's name, so their first
    // byte cannot settle them. Each literal becomes a string that lives for one round, long enough
    // for the view into it.
    for (const std::string cell :
         {"Ann",      "anna",      "Nora",   "NaN", "nan",    "Ivy",
          "Infinity", "-Infinity", "inf",    "x1",  "Zed",    "\xC3\xA9mile",
          "\xC3\xA9", " Ann",      "\t7",    "7\t", "@home",  "[1]",
          "_1",       "~",         "1.50",   "+.5", ".5e1",   "-",
          "+",        "N",         "I",      "e5",  "NaN ",   "Infinity\t",
          "Inf",      "Na",        "Nathan", "In",  "Ingrid", "Noah",
          "Isla"}) {
        SCOPED_TRACE(cell);
        std::string scratch;
        const csv::CellView view{cell, false};
        // No results are written out here: the parsed cell's text is the measure, and the view
        // must give the same.
        EXPECT_EQ(csv::cellTextView(view, scratch), csv::cellText(csv::toCell(view)));
    }
}

TEST(CsvReader, StopsWhenTheCallbackSaysSo) {
    int rows = 0;
    csv::forEachRowView("a\r\nb\r\nc", {},
                        [&](std::span<const csv::CellView>) { return ++rows < 2; });
    EXPECT_EQ(rows, 2);
}

// What the reader tells about each row: its true field count past the cell limit, and a
// quote that never closes.
TEST(CsvReader, ReportsFieldCountsAndUnclosedQuotes) {
    // The last three members run in parallel, one entry for each row. A field count may exceed the
    // number of cells in its row when maxFields cuts it; a maxFields of 0 sets no limit.
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxFields;
        std::vector<std::vector<std::string>> cells;
        std::vector<std::size_t> fieldCounts;
        std::vector<bool> unclosed;
    };
    std::string manyA;
    // The text ends with a comma, so what is appended starts the 21st field: with "b""c" and d
    // after it the row has 22.
    for (int i = 0; i < 20; ++i) manyA += "a,";
    const std::vector<std::string> twentyA(20, "a");
    auto withTail = [](std::vector<std::string> cells, std::vector<std::string> tail) {
        cells.insert(cells.end(), tail.begin(), tail.end());
        return cells;
    };
    // With a limit of 2 the row a,"b""x",c,d delivers a and b"x but counts 4. Fields past the
    // limit must still be read by the quoting rules, or a comma or row end inside quotes would
    // spoil the count and the start of the next row.
    const std::vector<Case> cases = {
        {"no limit", "a,b,c\r\nd", 0, {{"a", "b", "c"}, {"d"}}, {3, 1}, {false, false}},
        {"cells past the limit are counted, not delivered",
         "a,\"b\"\"x\",c,d\r\ne,f",
         2,
         {{"a", "b\"x"}, {"e", "f"}},
         {4, 2},
         {false, false}},
        {"a quoted cell past the limit does not disturb the next row",
         "a,b,\"c\"\"d\",\"e\"\r\n\"f\"\"g\",h",
         1,
         {{"a"}, {"f\"g"}},
         {4, 2},
         {false, false}},
        {"unclosed quote runs to the end",
         "a,b\r\nc,\"open,\r\nx,y",
         0,
         {{"a", "b"}, {"c", "open,\r\nx,y"}},
         {2, 2},
         {false, true}},
        {"a closed quote at the very end", "a,\"b\"", 0, {{"a", "b"}}, {2}, {false}},
        // Wider than the room the reader first makes for a row's cells.
        {"a wide row with an undone quote late in it",
         manyA + "\"b\"\"c\",d\r\ne",
         0,
         {withTail(twentyA, {"b\"c", "d"}), {"e"}},
         {22, 1},
         {false, false}},
        {"a wide row cut at a limit past the first room",
         manyA + "\"b\"\"c\",d\r\n\"e\"\"\"",
         18,
         {std::vector<std::string>(18, "a"), {"e\""}},
         {22, 1},
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        csv::ReaderSettings settings;
        settings.maxFields = c.maxFields;
        std::vector<std::vector<std::string>> cells;
        std::vector<std::size_t> counts;
        std::vector<bool> unclosed;
        csv::readRows(c.text, settings, [&](const csv::RowView& row) {
            std::vector<std::string> texts;
            // The cells are copied into strings of their own, as they are only views, and the
            // lists are compared after the reading has ended.
            for (const auto& cell : row.cells) texts.emplace_back(cell.text);
            cells.push_back(texts);
            counts.push_back(row.fieldCount);
            unclosed.push_back(row.unclosedQuote);
            return true;
        });
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(counts, c.fieldCounts);
        EXPECT_EQ(unclosed, c.unclosed);
        // The same lists take the plain reader's rows next, so they must be emptied first or both
        // readings would pile up.
        cells.clear();
        counts.clear();
        unclosed.clear();
        for (const csv::PlainRow& row : csv::readRowsPlain(c.text, settings)) {
            std::vector<std::string> texts;
            for (const csv::PlainCell& cell : row.cells) texts.push_back(cell.text);
            cells.push_back(texts);
            counts.push_back(row.fieldCount);
            unclosed.push_back(row.unclosedQuote);
        }
        EXPECT_EQ(cells, c.cells) << "plain reader";
        EXPECT_EQ(counts, c.fieldCounts) << "plain reader";
        EXPECT_EQ(unclosed, c.unclosed) << "plain reader";
    }
}

}  // namespace
