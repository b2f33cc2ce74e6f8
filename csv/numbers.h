#pragma once
// Reading a number from text: the CSV cell's readings and the record's, in one place. No Qt.
//
// Two families read here, and they differ on purpose:
// - A CSV cell (readCellNumber and what it is made of) is read as the files the product
//   imports write numbers: also "0x" hexadecimal, "NaN" and "Infinity", and a decimal too
//   large or too small for a double reads as infinity or zero.
// - A stored value's text (the record's readings, record/record_values.h) is read as a
//   plain decimal: no hexadecimal, no NaN or Infinity, and a value out of a double's range
//   is no number.
// Both take one leading '+' or '-' (never two) and leading zeros; neither skips white
// space inside the text. Only readCellNumber, readInteger and readAnyInteger trim it at
// the ends, as the cell reader does (the six ASCII spaces of isNumberSpace); the record
// trims its text itself, with Qt's wider idea of white space.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace csv {

// ' ', '\t', '\n', '\r', '\v', '\f': what the cell reader trims around a number.
constexpr bool isNumberSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// The text without isNumberSpace bytes at both ends.
std::string_view trimNumberSpace(std::string_view text);

// ---- Integers ------------------------------------------------------------------------

// The whole text: an optional '+' or '-', then decimal digits (leading zeros allowed) of a
// value in the range of a 64-bit signed integer ("-9223372036854775808" is one, "-0" is 0).
// std::nullopt for anything else, including white space, "0x", a second sign and overflow.
// The record's whole number and the decimal half of readCellInteger.
std::optional<std::int64_t> readDecimalInteger(std::string_view text);

// The whole text as the cell reader takes an integer: readDecimalInteger, or an optional
// '+' or '-', then "0x" or "0X" and one or more hexadecimal digits of at most 64 bits.
// Hexadecimal uses all 64 bits as two's complement ("0xFFFFFFFFFFFFFFFF" is -1) and a '-'
// negates them the same way ("-0x10" is -16).
std::optional<std::int64_t> readCellInteger(std::string_view text);

// readCellInteger() of the text with isNumberSpace at both ends trimmed; the inline
// readInteger() calls it for any text that is not a few plain digits.
std::optional<std::int64_t> readAnyInteger(std::string_view text);

// The text, isNumberSpace at both ends aside, read as readCellInteger reads it.
inline std::optional<std::int64_t> readInteger(std::string_view text) {
    // Inline for the common cell, a score: up to three digits after an optional minus.
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 3) return readAnyInteger(text);
    std::int64_t value = 0;
    for (const char d : digits) {
        if (d < '0' || d > '9') return readAnyInteger(text);
        value = value * 10 + (d - '0');
    }
    return negative ? -value : value;
}

// ---- Decimal fractions ---------------------------------------------------------------

// What a decimal beyond a double's range reads as.
enum class OutOfRange {
    NoNumber,   // std::nullopt: the record's reading
    Saturates,  // infinity above the largest double, zero below the smallest (told by the
                // value, not the exponent's sign), with the text's sign: the cell's reading
};

// The whole text: an optional '+' or '-', then decimal digits with at most one point and at
// least one digit ("5", "5.", ".5"), then optionally 'e' or 'E', an optional sign and
// digits. Rounded to the nearest double; "-0" is -0.0. No hexadecimal, no "inf" or "nan"
// of any spelling, no white space. The record's decimal (with NoNumber) and the decimal
// half of readCellDouble (with Saturates).
std::optional<double> readDecimal(std::string_view text, OutOfRange outOfRange);

// The whole text as the cell reader takes a floating-point number: readDecimal saturating,
// or an optional '+' or '-' followed by exactly "NaN" or "Infinity" (that spelling only;
// "-NaN" is NaN).
std::optional<double> readCellDouble(std::string_view text);

// ---- A cell ---------------------------------------------------------------------------

using Number = std::variant<std::int64_t, double>;

// The number an unquoted cell reads as: its text with isNumberSpace at both ends trimmed,
// read by readCellInteger or, failing that, by readCellDouble ("1.0" is a double, "1" an
// integer, "9223372036854775808" a double); std::nullopt when it is no number.
std::optional<Number> readCellNumber(std::string_view text);

}  // namespace csv
