#include "record/record_values.h"

#include <cmath>
#include <string>

#include "csv/numbers.h"
#include "record/value_text.h"

namespace record_values {

QString valueText(const store::Value* value) { return valuetext::valueTextOr(value, QString()); }

namespace {

// The number readings of csv/numbers.h trim no white space: the text is trimmed here, of
// every space Qt knows (a no-break space too), and the readings see the UTF-8 of the rest.
std::string trimmedUtf8(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

std::optional<double> parseDecimal(const QString& text) {
    return csv::readDecimal(trimmedUtf8(text), csv::OutOfRange::NoNumber);
}

std::optional<long long> parseWholeNumber(const QString& text) {
    return csv::readDecimalInteger(trimmedUtf8(text));
}

double readDouble(const store::Value* value, double fallback) {
    if (isMissing(value)) return fallback;
    if (const double* d = value->ifDouble()) return *d;
    if (const std::int64_t* i = value->ifInteger()) return static_cast<double>(*i);
    return parseDecimal(valueText(value)).value_or(fallback);
}

QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

QString shortText(const store::Value* value, const QString& missing) {
    if (value != nullptr) {
        if (const double* d = value->ifDouble()) {
            // Beyond 1e15 a double has no hundredths to round away.
            if (std::isfinite(*d) && std::abs(*d) < 1e15) {
                const double rounded = std::round(*d * 100) / 100;
                return valuetext::doubleText(rounded == 0 ? 0.0 : rounded);  // no "-0.0"
            }
        }
    }
    return valuetext::valueTextOr(value, missing);
}

}  // namespace record_values
