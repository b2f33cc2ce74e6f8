#include "record/value_text.h"

#include <QTimeZone>
#include <cstdlib>
#include <unordered_map>

#include "csv/csv.h"

namespace valuetext {

QString doubleText(double v) { return QString::fromStdString(csv::formatDouble(v)); }

QString integerText(std::int64_t v) { return QString::number(v); }

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (year 0 exists) and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, CivilTime& t) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
}

// The machine's UTC offset in seconds at an instant. Offsets change at whole minutes, so
// one lookup per minute serves every instant in it; the cache is per thread.
int localOffsetSeconds(std::int64_t epochMicros) {
    thread_local std::unordered_map<std::int64_t, int> cache;
    // A change of the TZ variable (tests do that) makes every cached offset stale.
    thread_local std::string cachedZone;
    const char* zone = std::getenv("TZ");
    if (cachedZone != (zone ? zone : "")) {
        cachedZone = zone ? zone : "";
        cache.clear();
    }
    const std::int64_t minute = floorDiv(epochMicros, 60 * kMicrosPerSecond);
    if (auto it = cache.find(minute); it != cache.end()) return it->second;
    if (cache.size() > (1u << 16)) cache.clear();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(minute * 60'000, Qt::LocalTime);
    const int offset = local.isValid() ? local.offsetFromUtc() : 0;
    cache.emplace(minute, offset);
    return offset;
}

CivilTime civilFromMicros(std::int64_t micros) {
    CivilTime t;
    const std::int64_t days = floorDiv(micros, kMicrosPerDay);
    std::int64_t rest = micros - days * kMicrosPerDay;
    civilFromDays(days, t);
    t.micro = static_cast<int>(rest % kMicrosPerSecond);
    rest /= kMicrosPerSecond;
    t.second = static_cast<int>(rest % 60);
    rest /= 60;
    t.minute = static_cast<int>(rest % 60);
    t.hour = static_cast<int>(rest / 60);
    return t;
}

// A non-negative number with leading zeros up to `width` digits (hot in large exports).
void appendNumber(std::string& out, std::int64_t v, int width) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n < width) buf[n++] = '0';
    while (n > 0) out += buf[--n];
}

std::string formatDateTime(const store::DateTime& dt, char separator, bool isoYear) {
    const CivilTime t = civilTime(dt);
    std::string out;
    out.reserve(32);
    const std::int64_t absYear = t.year < 0 ? -std::int64_t{t.year} : std::int64_t{t.year};
    if (isoYear && (t.year < -9999 || t.year > 9999)) {
        out += t.year < 0 ? '-' : '+';
        appendNumber(out, absYear, 6);
    } else {
        if (t.year < 0) out += '-';
        appendNumber(out, absYear, 4);
    }
    out += '-';
    appendNumber(out, t.month, 2);
    out += '-';
    appendNumber(out, t.day, 2);
    out += separator;
    appendNumber(out, t.hour, 2);
    out += ':';
    appendNumber(out, t.minute, 2);
    out += ':';
    appendNumber(out, t.second, 2);
    out += '.';
    appendNumber(out, t.micro / 1000, 3);
    if (t.micro % 1000 != 0) appendNumber(out, t.micro % 1000, 3);
    if (dt.isUtc) out += 'Z';
    return out;
}

}  // namespace

CivilTime civilTime(const store::DateTime& dt) {
    std::int64_t micros = dt.microsSinceEpoch;
    if (!dt.isUtc) micros += std::int64_t{localOffsetSeconds(micros)} * kMicrosPerSecond;
    return civilFromMicros(micros);
}

store::DateTime fromCivil(const CivilTime& t, bool utc) {
    const std::int64_t naive =
        daysFromCivil(t.year, t.month, t.day) * kMicrosPerDay +
        ((std::int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * kMicrosPerSecond + t.micro;
    if (utc) return {naive, true};
    // Local time: the offset at the naive instant is a first guess; the offset at the
    // corrected instant settles it (also across a daylight-saving change).
    const std::int64_t guess = naive - std::int64_t{localOffsetSeconds(naive)} * kMicrosPerSecond;
    const std::int64_t settled = naive - std::int64_t{localOffsetSeconds(guess)} * kMicrosPerSecond;
    return {settled, false};
}

std::string isoDateTime(const store::DateTime& dt) { return formatDateTime(dt, 'T', true); }

std::string plainDateTime(const store::DateTime& dt) { return formatDateTime(dt, ' ', false); }

QDateTime toQDateTime(const store::DateTime& dt) {
    const std::int64_t ms = floorDiv(dt.microsSinceEpoch, 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, dt.isUtc ? Qt::UTC : Qt::LocalTime);
}

store::DateTime fromQDateTime(const QDateTime& dt) {
    return {dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC};
}

namespace {

template <class T, class F>
QString listText(const std::vector<T>& items, F itemText) {
    QString out = QStringLiteral("[");
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += itemText(item);
    }
    out += QLatin1Char(']');
    return out;
}

}  // namespace

QString valueText(const store::Value& v) {
    using store::Kind;
    switch (v.kind()) {
        case Kind::None:
            return QStringLiteral("null");
        case Kind::Integer:
            return integerText(v.asInteger());
        case Kind::Double:
            return doubleText(v.asDouble());
        case Kind::Bool:
            return v.asBool() ? QStringLiteral("true") : QStringLiteral("false");
        case Kind::Text:
            return fromUtf8(v.asText());
        case Kind::Bytes:
            return listText(v.asBytes(), [](std::uint8_t b) { return QString::number(b); });
        case Kind::IntList:
            return listText(v.asIntList(), [](std::int64_t i) { return integerText(i); });
        case Kind::DoubleList:
            return listText(v.asDoubleList(), [](double d) { return doubleText(d); });
        case Kind::BoolList:
            return listText(v.asBoolList(), [](bool b) {
                return b ? QStringLiteral("true") : QStringLiteral("false");
            });
        case Kind::TextList:
            return listText(v.asTextList(), [](const std::string& s) { return fromUtf8(s); });
        case Kind::List:
            return listText(v.asList(), [](const store::Value& x) { return valueText(x); });
        case Kind::Map: {
            QString out = QStringLiteral("{");
            bool first = true;
            for (const auto& [key, value] : v.asMap()) {
                if (!first) out += QStringLiteral(", ");
                first = false;
                out += valueText(key) + QStringLiteral(": ") + valueText(value);
            }
            out += QLatin1Char('}');
            return out;
        }
        case Kind::RefList: {
            const auto& r = v.asRefList();
            return listText(r.keys, [](const store::Key& k) {
                return k.isInteger() ? QString::number(k.asInteger()) : fromUtf8(k.asText());
            });
        }
        case Kind::DateTime:
            return QString::fromStdString(plainDateTime(v.asDateTime()));
        case Kind::BigInt:
            return QString::fromStdString(v.asBigInt().decimal);
        case Kind::Record:
            return QStringLiteral("Instance of 'Record'");
    }
    return QString();
}

QString valueTextOr(const store::Value* v, const QString& fallback) {
    if (!v || v->isNone()) return fallback;
    return valueText(*v);
}

}  // namespace valuetext
