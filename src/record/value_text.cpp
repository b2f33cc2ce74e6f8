/*
 * Turns stored values into their text forms and converts instants between microseconds since 1970,
 * calendar fields and QDateTime. The calendar work is plain integer arithmetic; only the local
 * zone's offset comes from Qt, through LocalZone, which remembers it per hour or per minute. A
 * local value gets that offset added and is then split up as if it were UTC, and fromWallClock
 * goes the other way by subtracting it. Functions without a zone argument use the calling thread's
 * LocalZone, while IsoDateTimeWriter carries its own. valueText picks the form by kind and calls
 * itself for nested lists and maps.
 */
#include "record/value_text.h"

#include <QTimeZone>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "base/per_thread.h"
#include "csv/csv.h"

namespace valuetext {

QString doubleText(double v) { return QString::fromStdString(csv::formatDouble(v)); }

QString integerText(std::int64_t v) { return QString::number(v); }

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Rounds towards minus infinity, where C++ division truncates towards zero: -1 / 60 is 0, but
// floorDiv(-1, 60) is -1. Times before 1970 so fall in the minute, hour and day that contain them,
// and for a positive b the remainder a - q * b stays in 0..b-1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (year 0 exists) and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Years run from March here, so that a leap day is the last day of its year: January and
    // February count to the year before.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0, 31,
    // 61, 92 and so on.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 2024-03-01: era 5, yoe 24, doy 0, doe 8766, so 730485 + 8766 - 719468 = 19783.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, by the same years from March; sets only the year, month and day of
// `t`.
void civilFromDays(std::int64_t z, CivilTime& t) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399, where a bare division would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Needs t.month from the line above: January and February go back to the calendar year after
    // the one they were counted in.
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
}

constexpr std::int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
// Marks an entry as empty. No real minute or hour equals it, since both come from dividing 64-bit
// microseconds.
constexpr std::int64_t kNoMinute = std::numeric_limits<std::int64_t>::min();

CivilTime civilFromMicros(std::int64_t micros) {
    CivilTime t;
    const std::int64_t days = floorDiv(micros, kMicrosPerDay);
    // Never negative, also before 1970, so the fields below stay in range: -1 microsecond is day
    // -1 with 86399999999 left, 1969-12-31 23:59:59.999999.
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

// A non-negative number with leading zeros up to `width` digits, written at `p`; returns
// the end (hot in large exports: no per-character appends).
char* putNumber(char* p, std::int64_t v, int width) {
    // Digits arrive lowest first and are copied out reversed. `width` is a minimum and must not
    // exceed the buffer; longer numbers keep all their digits.
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n < width) buf[n++] = '0';
    while (n > 0) *p++ = buf[--n];
    return p;
}

// Needs 0..99: a larger value would give a character that is no digit.
char* putTwoDigits(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

// 0..999 as three digits.
char* putThreeDigits(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 100);
    return putTwoDigits(p + 1, v % 100);
}

// The date, hour and minute, up to the colon before the seconds: "2024-03-01T09:15:".
char* putDateAndMinute(char* p, const CivilTime& t, char separator, bool isoYear) {
    // Widened before the negation, because the lowest int has no positive counterpart.
    const std::int64_t absYear = t.year < 0 ? -std::int64_t{t.year} : std::int64_t{t.year};
    // Year 12024 becomes "+012024" in the ISO form and "12024" in the plain one; year -5 is
    // "-0005" in both.
    if (isoYear && (t.year < -9999 || t.year > 9999)) {
        *p++ = t.year < 0 ? '-' : '+';
        p = putNumber(p, absYear, 6);
    } else {
        if (t.year < 0) *p++ = '-';
        p = putNumber(p, absYear, 4);
    }
    *p++ = '-';
    p = putTwoDigits(p, t.month);
    *p++ = '-';
    p = putTwoDigits(p, t.day);
    *p++ = separator;
    p = putTwoDigits(p, t.hour);
    *p++ = ':';
    p = putTwoDigits(p, t.minute);
    *p++ = ':';
    return p;
}

// The rest: "00.000", three more digits when the microseconds are not zero, "Z" for UTC.
char* putSecondsOnwards(char* p, int second, int micro, bool utc) {
    p = putTwoDigits(p, second);
    *p++ = '.';
    p = putThreeDigits(p, micro / 1000);
    // 1500 microseconds give "001" and then "500"; 1000 give "001" alone.
    if (micro % 1000 != 0) p = putThreeDigits(p, micro % 1000);
    if (utc) *p++ = 'Z';
    return p;
}

void appendDateTime(std::string& out, const store::DateTime& dt, const CivilTime& t, char separator,
                    bool isoYear) {
    char buf[64];  // a year of at most 10 digits and sign, then at most 23 more characters
    char* p = putDateAndMinute(buf, t, separator, isoYear);
    p = putSecondsOnwards(p, t.second, t.micro, dt.isUtc);
    out.append(buf, p);
}

std::string formatDateTime(const store::DateTime& dt, char separator, bool isoYear) {
    std::string out;
    out.reserve(32);
    appendDateTime(out, dt, civilTime(dt), separator, isoYear);
    return out;
}

}  // namespace

LocalZone::LocalZone()
    : m_entries(std::make_unique<Entry[]>(kEntries)),
      m_hours(std::make_unique<Entry[]>(kEntries)),
      m_lastMinute(kNoMinute) {
    // Zeroed entries would pass for a known offset of 0 at minute or hour 0, the start of 1970.
    for (std::size_t i = 0; i < kEntries; ++i) m_entries[i] = m_hours[i] = {kNoMinute, 0};
}

LocalZone& LocalZone::ofThisThread() {
    struct Cached {
        std::string name;
        std::optional<LocalZone> zone;
    };
    // The name is copied because the environment's own string may change later. A changed TZ
    // rebuilds the zone, which also drops the offsets found under the old one.
    Cached& cached = base::perThread<Cached>();
    const char* name = std::getenv("TZ");
    if (!cached.zone || cached.name != (name ? name : "")) {
        cached.name = name ? name : "";
        cached.zone.emplace();
    }
    return *cached.zone;
}

int LocalZone::offsetAtMinute(std::int64_t minute) {
    // Qt takes milliseconds, 60'000 to the minute. An instant it can't represent counts as offset
    // 0.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(minute * 60'000, Qt::LocalTime);
    return local.isValid() ? local.offsetFromUtc() : 0;
}

int LocalZone::offsetSeconds(std::int64_t epochMicros) {
    const std::int64_t minute = floorDiv(epochMicros, kMicrosPerMinute);
    // Rows come grouped by occasion: most repeat the previous minute.
    if (minute == m_lastMinute) return m_lastOffset;
    // An hour that starts and ends with one offset has it throughout: a zone changes its
    // offset weeks apart, never twice within an hour. Such an hour costs two lookups of the
    // system's zone (each reads its rules anew) instead of one for each of its minutes.
    const std::int64_t hour = floorDiv(minute, 60);
    // The mask keeps the low bits, which is why kEntries must be a power of two; negative hours
    // also land inside the table. Hours 4096 apart share an entry and replace each other, so the
    // stored hour is compared before use.
    Entry& h = m_hours[static_cast<std::size_t>(hour) & (kEntries - 1)];
    if (h.minute != hour) {
        // The end is the first minute of the next hour, so an hour just before a change is also
        // marked kChanging. Its minutes are then looked up singly, which costs time but gives the
        // same offsets.
        const int start = offsetAtMinute(hour * 60);
        h = {hour, start == offsetAtMinute(hour * 60 + 60) ? start : kChanging};
    }
    int offset = h.offset;
    if (offset == kChanging) {
        Entry& e = m_entries[static_cast<std::size_t>(minute) & (kEntries - 1)];
        if (e.minute != minute) e = {minute, offsetAtMinute(minute)};
        offset = e.offset;
    }
    m_lastMinute = minute;
    m_lastOffset = offset;
    return offset;
}

CivilTime civilTime(const store::DateTime& dt) { return civilTime(dt, LocalZone::ofThisThread()); }

CivilTime civilTime(const store::DateTime& dt, LocalZone& zone) {
    std::int64_t micros = dt.microsSinceEpoch;
    // From here on the number counts the local clock's own time and is no longer an instant.
    if (!dt.isUtc) micros += std::int64_t{zone.offsetSeconds(micros)} * kMicrosPerSecond;
    return civilFromMicros(micros);
}

store::DateTime fromCivil(const CivilTime& t, bool utc) {
    return fromCivil(t, utc, LocalZone::ofThisThread());
}

std::int64_t wallClockMicros(const CivilTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * kMicrosPerDay +
           ((std::int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * kMicrosPerSecond + t.micro;
}

store::DateTime fromCivil(const CivilTime& t, bool utc, LocalZone& zone) {
    return fromWallClock(wallClockMicros(t), utc, zone);
}

store::DateTime fromWallClock(std::int64_t naive, bool utc, LocalZone& zone) {
    if (utc) return {naive, true};
    // Local time: the offset at the naive instant is a first guess; the offset at the
    // corrected instant settles it (also across a daylight-saving change).
    const std::int64_t guess = naive - std::int64_t{zone.offsetSeconds(naive)} * kMicrosPerSecond;
    // Take a zone that goes from +1 to +2 hours at 01:00 UTC. For 01:30 local that day, the offset
    // at 01:30 UTC is +2, so the guess is 23:30 UTC; the offset there is +1, which settles on
    // 00:30 UTC. The skipped 02:30 settles on 01:30 UTC, shown as 03:30.
    const std::int64_t settled = naive - std::int64_t{zone.offsetSeconds(guess)} * kMicrosPerSecond;
    return {settled, false};
}

std::string isoDateTime(const store::DateTime& dt) { return formatDateTime(dt, 'T', true); }

char* IsoDateTimeWriter::put(char* p, const store::DateTime& dt) {
    std::int64_t micros = dt.microsSinceEpoch;
    if (!dt.isUtc) micros += std::int64_t{m_zone.offsetSeconds(micros)} * kMicrosPerSecond;
    // The minute of the shown clock, after the shift: UTC and local values with equal minutes can
    // share the prefix, as the "Z" is added later.
    const std::int64_t minute = floorDiv(micros, kMicrosPerMinute);
    if (minute != m_minute) {
        const CivilTime t = civilFromMicros(micros);
        m_prefixSize =
            static_cast<std::size_t>(putDateAndMinute(m_prefix, t, 'T', true) - m_prefix);
        m_minute = minute;
    }
    std::memcpy(p, m_prefix, m_prefixSize);
    std::int64_t inMinute = micros % kMicrosPerMinute;
    // % keeps the sign of a time before 1970: -1 becomes 59'999'999, written as 59.999999.
    if (inMinute < 0) inMinute += kMicrosPerMinute;
    return putSecondsOnwards(p + m_prefixSize, static_cast<int>(inMinute / kMicrosPerSecond),
                             static_cast<int>(inMinute % kMicrosPerSecond), dt.isUtc);
}

std::string plainDateTime(const store::DateTime& dt) { return formatDateTime(dt, ' ', false); }

QDateTime toQDateTime(const store::DateTime& dt) {
    // -1500 microseconds become -2 milliseconds; truncation would give -1, a later time.
    const std::int64_t ms = floorDiv(dt.microsSinceEpoch, 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, dt.isUtc ? Qt::UTC : Qt::LocalTime);
}

store::DateTime fromQDateTime(const QDateTime& dt) {
    // A value with any time spec other than Qt::UTC keeps its instant but is marked local.
    return {dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC};
}

namespace {

// Joins what `itemText` returns for each item; an empty list gives "[]".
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
            // Entries appear in the order in which the map iterates; keys may be of any kind, as
            // they go through valueText too.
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
            // Shows only the keys of the referenced records, integers in decimal and texts
            // unchanged.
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
    // Only a none at the top is replaced: one inside a list or map still reads "null".
    if (!v || v->isNone()) return fallback;
    return valueText(*v);
}

}  // namespace valuetext
