#pragma once
// Reading loosely typed values of stored records (averaged and aggregated records are
// maps whose values may be numbers, texts or null) the way the chart and statistics
// screens need them.

#include <QString>
#include <optional>

#include "store/value.h"

namespace record_values {

// The value's standard text form (valuetext::valueText), but the empty text for null and
// for an absent value (passed as nullptr).
QString valueText(const store::Value* value);

// A decimal number with optional sign, fraction and exponent (csv::readDecimal: no
// hexadecimal, no NaN or Infinity, nothing beyond a double's range); white space at both
// ends allowed. nullopt when the text is anything else.
std::optional<double> parseDecimal(const QString& text);

// A whole decimal number with optional sign that fits in 64 bits (csv::readDecimalInteger);
// white space at both ends allowed.
std::optional<long long> parseWholeNumber(const QString& text);

// null or absent: the fallback; a number: its value; anything else: its text form read
// as a decimal number, or the fallback when that fails.
double readDouble(const store::Value* value, double fallback);

// True when the key is absent or holds null.
inline bool isMissing(const store::Value* value) { return value == nullptr || value->isNone(); }

// A value with exactly two decimals ("2.35", "0.00", "-2.50").
QString twoDecimals(double v);

// The value's standard text form, a floating-point number rounded to at most two
// decimals first (2.1100000000000003 -> "2.11", 0.6666666666666666 -> "0.67", 2 -> "2.0");
// `missing` when the value is absent or null. For the tables; exports keep full precision.
QString shortText(const store::Value* value, const QString& missing);

}  // namespace record_values
