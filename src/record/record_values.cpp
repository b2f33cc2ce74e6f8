#include "record/record_values.h"

#include <charconv>
#include <cmath>
#include <string>

#include "record/value_text.h"

namespace record_values {

QString valueText(const store::Value* value) { return valuetext::valueTextOr(value, QString()); }

namespace {

// from_chars takes no leading '+'; a sign after the '+' is not a number either.
std::optional<std::string> numberBody(const QString& text) {
    std::string s = text.trimmed().toStdString();
    if (!s.empty() && s.front() == '+') {
        s.erase(0, 1);
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    return s;
}

}  // namespace

std::optional<double> parseDecimal(const QString& text) {
    const auto body = numberBody(text);
    if (!body) return std::nullopt;
    // Only plain decimal forms: no hexadecimal, no "inf"/"nan" spellings of from_chars.
    for (char c : *body) {
        const bool ok =
            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!ok) return std::nullopt;
    }
    double v = 0;
    const char* first = body->data();
    const char* last = first + body->size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return v;
}

std::optional<long long> parseWholeNumber(const QString& text) {
    const auto body = numberBody(text);
    if (!body) return std::nullopt;
    long long v = 0;
    const char* first = body->data();
    const char* last = first + body->size();
    const auto [ptr, ec] = std::from_chars(first, last, v, 10);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return v;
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
