// Every reading of a number from text (numbers.h), side by side on the same edge cases:
// where the cell reader and the record's readings agree and where they differ on purpose.

#include "csv/numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/csv.h"

namespace {

std::string show(const std::optional<std::int64_t>& v) {
    return v ? "i:" + std::to_string(*v) : "none";
}
std::string show(const std::optional<double>& v) {
    return v ? "d:" + csv::formatDouble(*v) : "none";
}
std::string show(const std::optional<csv::Number>& v) {
    if (!v) return "none";
    if (const auto* i = std::get_if<std::int64_t>(&*v)) return show(std::optional(*i));
    return show(std::optional(std::get<double>(*v)));
}

TEST(CsvNumbers, EachReadingTakesItsOwnLanguage) {
    struct Case {
        std::string text;
        std::string cell;     // readCellNumber: what an unquoted cell becomes
        std::string decimal;  // readDecimal refusing out of range: the record's decimal
        std::string whole;    // readDecimalInteger: the record's whole number
    };
    const std::string i64max = "9223372036854775807";
    const std::vector<Case> cases = {
        {"", "none", "none", "none"},
        {"7", "i:7", "d:7.0", "i:7"},
        // Signs: one, either way; never two.
        {"+7", "i:7", "d:7.0", "i:7"},
        {"-7", "i:-7", "d:-7.0", "i:-7"},
        {"+-7", "none", "none", "none"},
        {"-+7", "none", "none", "none"},
        {"--7", "none", "none", "none"},
        {"+", "none", "none", "none"},
        {"-", "none", "none", "none"},
        {"-0", "i:0", "d:-0.0", "i:0"},
        // White space: the cell reader trims its six ASCII spaces, the others none.
        {" 7 ", "i:7", "none", "none"},
        {"\t-7\r\n", "i:-7", "none", "none"},
        {"\v\f8", "i:8", "none", "none"},
        {" ", "none", "none", "none"},
        {"1 2", "none", "none", "none"},
        {"- 7", "none", "none", "none"},
        // Leading zeros.
        {"007", "i:7", "d:7.0", "i:7"},
        {"-007", "i:-7", "d:-7.0", "i:-7"},
        {"00.50", "d:0.5", "d:0.5", "none"},
        // Hexadecimal: only the cell's, over all 64 bits.
        {"0x1F", "i:31", "none", "none"},
        {"0X1f", "i:31", "none", "none"},
        {"-0x10", "i:-16", "none", "none"},
        {"+0x10", "i:16", "none", "none"},
        {"0xFFFFFFFFFFFFFFFF", "i:-1", "none", "none"},
        {"0x10000000000000000", "none", "none", "none"},
        {"0x", "none", "none", "none"},
        {"0x-1", "none", "none", "none"},
        {"0xg", "none", "none", "none"},
        {"0x1p3", "none", "none", "none"},
        // The ends of 64 bits: a decimal integer beyond them is a double in the cell.
        {i64max, "i:" + i64max, "d:9223372036854776000.0", "i:" + i64max},
        {"9223372036854775808", "d:9223372036854776000.0", "d:9223372036854776000.0", "none"},
        {"-9223372036854775808", "i:-9223372036854775808", "d:-9223372036854776000.0",
         "i:-9223372036854775808"},
        {"-9223372036854775809", "d:-9223372036854776000.0", "d:-9223372036854776000.0", "none"},
        {"99999999999999999999", "d:100000000000000000000.0", "d:100000000000000000000.0", "none"},
        // Fractions and exponents.
        {"1.5", "d:1.5", "d:1.5", "none"},
        {".5", "d:0.5", "d:0.5", "none"},
        {"-.5", "d:-0.5", "d:-0.5", "none"},
        {"+.5", "d:0.5", "d:0.5", "none"},
        {"5.", "d:5.0", "d:5.0", "none"},
        {".", "none", "none", "none"},
        {"1.2.3", "none", "none", "none"},
        {"1,5", "none", "none", "none"},
        {"1e3", "d:1000.0", "d:1000.0", "none"},
        {"1E+3", "d:1000.0", "d:1000.0", "none"},
        {"2.5e-3", "d:0.0025", "d:0.0025", "none"},
        {"-1e-0", "d:-1.0", "d:-1.0", "none"},
        {"1e", "none", "none", "none"},
        {"1e+", "none", "none", "none"},
        {"e3", "none", "none", "none"},
        {"1e3.5", "none", "none", "none"},
        {"1e 3", "none", "none", "none"},
        // Beyond a double's range: the cell saturates, the record has no number. A value
        // below the smallest normal double but above zero is still read.
        {"1e999", "d:Infinity", "none", "none"},
        {"-1e999", "d:-Infinity", "none", "none"},
        {"1e-999", "d:0.0", "none", "none"},
        {"-1e-999", "d:-0.0", "none", "none"},
        {"1e-320", "d:1e-320", "d:1e-320", "none"},
        {"1e99999999999999999999", "d:Infinity", "none", "none"},
        {"1e-99999999999999999999", "d:0.0", "none", "none"},
        // Which end of the range by the value, not by the exponent's sign alone.
        {"0." + std::string(400, '0') + "1", "d:0.0", "none", "none"},
        {"-0." + std::string(400, '0') + "1", "d:-0.0", "none", "none"},
        {"1" + std::string(400, '0') + "e-5", "d:Infinity", "none", "none"},
        {"0.0001e-400", "d:0.0", "none", "none"},
        {"1000e306", "d:Infinity", "none", "none"},
        {"0.001e-322", "d:0.0", "none", "none"},
        {"0.0001e311", "d:1e+307", "d:1e+307", "none"},
        {"1" + std::string(400, '0'), "d:Infinity", "none", "none"},
        {"0e99999", "d:0.0", "d:0.0", "none"},
        // NaN and Infinity: the cell's, spelt so only, with any sign.
        {"NaN", "d:NaN", "none", "none"},
        {"-NaN", "d:NaN", "none", "none"},
        {"Infinity", "d:Infinity", "none", "none"},
        {"+Infinity", "d:Infinity", "none", "none"},
        {"-Infinity", "d:-Infinity", "none", "none"},
        {" Infinity\t", "d:Infinity", "none", "none"},
        {"nan", "none", "none", "none"},
        {"NAN", "none", "none", "none"},
        {"inf", "none", "none", "none"},
        {"Inf", "none", "none", "none"},
        {"infinity", "none", "none", "none"},
        {"INFINITY", "none", "none", "none"},
        {"NaN(1)", "none", "none", "none"},
        {"Infinityx", "none", "none", "none"},
        {"--Infinity", "none", "none", "none"},
        // Texts that only start like numbers.
        {"12abc", "none", "none", "none"},
        {"01/03/2024", "none", "none", "none"},
        {"09:30", "none", "none", "none"},
        {"\xD9\xA1", "none", "none", "none"},  // an Arabic-Indic one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(csv::readCellNumber(c.text)), c.cell);
        EXPECT_EQ(show(csv::readDecimal(c.text, csv::OutOfRange::NoNumber)), c.decimal);
        EXPECT_EQ(show(csv::readDecimalInteger(c.text)), c.whole);

        // The cell's number is its integer, else its double, of the trimmed text.
        const std::string_view trimmed = csv::trimNumberSpace(c.text);
        const auto integer = csv::readCellInteger(trimmed);
        EXPECT_EQ(show(csv::readCellNumber(c.text)),
                  integer ? show(integer) : show(csv::readCellDouble(trimmed)));
        // readInteger, inline for short scores, is the trimmed cell integer.
        EXPECT_EQ(show(csv::readInteger(c.text)), show(integer));
        EXPECT_EQ(show(csv::readAnyInteger(c.text)), show(integer));
        // Where the record's decimal has a number, the cell's double has the same one.
        if (c.decimal != "none") {
            EXPECT_EQ(show(csv::readDecimal(c.text, csv::OutOfRange::Saturates)), c.decimal);
        }
        // And the reader's cell is that number, or its text.
        EXPECT_EQ(csv::cellText(csv::toCell(csv::CellView{c.text, false})),
                  c.cell == "none" ? c.text : c.cell.substr(2));
    }
}

}  // namespace
