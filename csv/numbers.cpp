#include "csv/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace csv {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Takes a leading '+' or '-' off `s`; true when it was '-'.
bool takeSign(std::string_view& s) {
    if (s.empty() || (s.front() != '+' && s.front() != '-')) return false;
    const bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
}

// Whether every byte may belong to a number that readCellNumber reads: most texts that
// start like one (dates, times) are told apart here without trying both readings.
bool mayBeCellNumber(std::string_view s) {
    static constexpr auto kAllowed = [] {
        std::array<bool, 256> t{};
        for (const char c : std::string_view("0123456789+-.eExXabcdefABCDEFNInfinity"))
            t[static_cast<unsigned char>(c)] = true;
        return t;
    }();
    for (const char c : s)
        if (!kAllowed[static_cast<unsigned char>(c)]) return false;
    return true;
}

// Whether a decimal that from_chars found beyond a double's range lies below it rather than
// above: by the power of ten of its first significant digit, which the point and the
// exponent both move ("0.000…1" with 400 zeros is tiny, "1000…0e-5" with 400 zeros huge).
// `body`: an unsigned decimal that from_chars read to its end.
bool belowRange(std::string_view body) {
    const std::size_t e = std::min(body.find_first_of("eE"), body.size());
    std::int64_t exponent = 0;
    if (e < body.size()) {
        std::string_view digits = body.substr(e + 1);
        const bool negative = takeSign(digits);
        // Capped: far beyond any double, and still no overflow when added to below.
        constexpr std::int64_t kCap = std::int64_t{1} << 50;
        for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), kCap);
        if (negative) exponent = -exponent;
    }
    const std::string_view mantissa = body.substr(0, e);
    const std::size_t significant = mantissa.find_first_not_of("0.");
    if (significant == std::string_view::npos) return true;  // zero
    const auto first = static_cast<std::int64_t>(significant);
    const auto point = static_cast<std::int64_t>(std::min(mantissa.find('.'), mantissa.size()));
    // The value is 0.d… times ten to the power of `scale`.
    const std::int64_t scale = (first < point ? point - first : point + 1 - first) + exponent;
    return scale <= 0;
}

}  // namespace

std::string_view trimNumberSpace(std::string_view s) {
    while (!s.empty() && isNumberSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isNumberSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::int64_t> readDecimalInteger(std::string_view s) {
    const bool negative = takeSign(s);
    // from_chars would also take a second '-' (for a signed type): only a digit may lead.
    if (s.empty() || !isDigit(s.front())) return std::nullopt;
    std::uint64_t u = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, 10);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (u > kMax + 1) return std::nullopt;
        return static_cast<std::int64_t>(0 - u);
    }
    if (u > kMax) return std::nullopt;
    return static_cast<std::int64_t>(u);
}

std::optional<std::int64_t> readCellInteger(std::string_view text) {
    std::string_view s = text;
    const bool negative = takeSign(s);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        std::uint64_t u = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, 16);
        if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
        return static_cast<std::int64_t>(negative ? 0 - u : u);
    }
    return readDecimalInteger(text);
}

std::optional<std::int64_t> readAnyInteger(std::string_view text) {
    return readCellInteger(trimNumberSpace(text));
}

std::optional<double> readDecimal(std::string_view text, OutOfRange outOfRange) {
    std::string_view body = text;
    const bool negative = takeSign(body);
    // from_chars would also take "inf", "nan" and a second '-': only a digit or a point may lead.
    if (body.empty() || !(isDigit(body.front()) || body.front() == '.')) return std::nullopt;
    double v = 0;
    auto [p, ec] =
        std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (p != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        if (outOfRange == OutOfRange::NoNumber) return std::nullopt;
        v = belowRange(body) ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

std::optional<double> readCellDouble(std::string_view text) {
    std::string_view body = text;
    const bool negative = takeSign(body);
    if (body == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (body == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    return readDecimal(text, OutOfRange::Saturates);
}

std::optional<Number> readCellNumber(std::string_view text) {
    const std::string_view t = trimNumberSpace(text);
    if (t.empty()) return std::nullopt;
    // Cheap pre-checks: every number starts with a sign, a digit, a point, N or I, and
    // holds only the bytes of mayBeCellNumber.
    const char c = t.front();
    if (!(isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'N' || c == 'I'))
        return std::nullopt;
    if (!mayBeCellNumber(t)) return std::nullopt;
    if (auto i = readCellInteger(t)) return Number(*i);
    if (auto d = readCellDouble(t)) return Number(*d);
    return std::nullopt;
}

}  // namespace csv
