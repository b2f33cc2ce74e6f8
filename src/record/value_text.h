#pragma once
// Standard text forms of stored values, shared by the tables and the exports, and the
// conversions between the store's DateTime and Qt's types.
//
// All functions are safe to call from worker threads (local-time lookups keep a
// per-thread cache; a LocalZone serves one thread).

#include <QDateTime>
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "store/value.h"

namespace valuetext {

// ---- Text encodings -------------------------------------------------------------------

// Every character is kept, also a leading U+FEFF (QString::fromUtf8 would drop it as a
// byte-order mark, so a stored text would lose one at every reading).
inline QString fromUtf8(std::string_view s) {
    if (s.starts_with("\xEF\xBB\xBF")) {
        QStringDecoder exact(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                       QStringDecoder::Flag::ConvertInitialBom);
        return exact.decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    }
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// Appends the UTF-8 of `s`; most texts are ASCII and skip the codec.
inline void appendUtf8(const QString& s, std::string& out) {
    const QChar* p = s.constData();
    const qsizetype n = s.size();
    const std::size_t start = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i].unicode() >= 0x80) {
            out.resize(start);
            const QByteArray b = s.toUtf8();
            out.append(b.constData(), static_cast<std::size_t>(b.size()));
            return;
        }
        out += static_cast<char>(p[i].unicode());
    }
}
inline std::string toUtf8(const QString& s) {
    std::string out;
    appendUtf8(s, out);
    return out;
}

// ---- Numbers --------------------------------------------------------------------------

// Shortest text that reads back as the same double; whole values end in ".0" (2.0, 1.55,
// 0.6666666666666666); magnitudes >= 1e21 or < 1e-6 in exponent form (1e-7, 1e+21);
// NaN, Infinity, -Infinity.
QString doubleText(double v);
QString integerText(std::int64_t v);

// ---- Date and time --------------------------------------------------------------------

// A broken-down date and time. For a local DateTime the fields are the machine's local
// time; for a UTC DateTime they are UTC.
struct CivilTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
    int micro = 0;   // 0..999999
};

// The machine's local zone for one batch of values (an export, an import): TZ is read once,
// when it is made, and the offsets found are kept while it lives, so that a value costs a
// table lookup. Gives what the functions without it give. One thread at a time.
class LocalZone {
public:
    LocalZone();
    // The calling thread's zone, made anew when TZ has changed since its last use (tests
    // change it): what the functions without a zone use.
    static LocalZone& ofThisThread();
    // The UTC offset in seconds at an instant: looked up once per hour where the offset does
    // not change within the hour, else once per minute (offsets change at whole minutes).
    int offsetSeconds(std::int64_t epochMicros);

private:
    static constexpr std::size_t kEntries = 4096;  // a power of two
    // An hour's offset when the offset changes within it.
    static constexpr int kChanging = std::numeric_limits<int>::min();
    struct Entry {
        std::int64_t minute;  // or hour, in m_hours
        int offset;
    };
    static int offsetAtMinute(std::int64_t minute);
    std::unique_ptr<Entry[]> m_entries;  // by minute, for hours in which the offset changes
    std::unique_ptr<Entry[]> m_hours;
    std::int64_t m_lastMinute;
    int m_lastOffset = 0;
};

CivilTime civilTime(const store::DateTime& dt);
CivilTime civilTime(const store::DateTime& dt, LocalZone& zone);
// The instant of the given fields, read as UTC when `utc`, else as the machine's local
// time. The fields must be in range (no normalisation).
store::DateTime fromCivil(const CivilTime& t, bool utc);
store::DateTime fromCivil(const CivilTime& t, bool utc, LocalZone& zone);
// The fields as microseconds since 1970-01-01 00:00 of their own clock (as if UTC).
std::int64_t wallClockMicros(const CivilTime& t);
// fromCivil for a time given as wallClockMicros.
store::DateTime fromWallClock(std::int64_t micros, bool utc, LocalZone& zone);

// "2024-03-01T09:15:00.000", three more digits when the microseconds are not zero, and
// "Z" for a UTC value. Years outside -9999..9999 get a sign and six digits. Used by the raw
// export and the raw table.
std::string isoDateTime(const store::DateTime& dt);
// Writes the isoDateTime texts of many values in a row (the raw export), with a zone of its
// own: the text up to the minute is kept while the minute repeats, as it does for the answers
// of one occasion. One thread at a time.
class IsoDateTimeWriter {
public:
    static constexpr std::size_t kMaxBytes = 40;
    // Writes isoDateTime(dt) at `p`, which has room for kMaxBytes; returns the end.
    char* put(char* p, const store::DateTime& dt);

private:
    LocalZone m_zone;
    std::int64_t m_minute = std::numeric_limits<std::int64_t>::min();  // of m_prefix
    char m_prefix[32] = {};  // a year of up to 10 digits and a sign, then 13 more
    std::size_t m_prefixSize = 0;
};
// "2024-03-01 09:15:00.000" with the same microsecond and "Z" rules (the year has at
// least four digits, a minus sign when negative). The standard text form in the tables.
std::string plainDateTime(const store::DateTime& dt);

// Millisecond precision: sub-millisecond digits are dropped towards the earlier millisecond.
QDateTime toQDateTime(const store::DateTime& dt);
store::DateTime fromQDateTime(const QDateTime& dt);

// ---- Any stored value -----------------------------------------------------------------

// The standard text form of a value: text unchanged, integers in decimal, doubles as
// doubleText, true/false, date-times as plainDateTime, none as "null", lists as
// "[a, b]" and maps as "{k: v, ...}" of the same forms, big integers in decimal,
// bytes as a list of numbers, records as "Instance of 'Record'".
QString valueText(const store::Value& v);

// The value's text, or `fallback` when the value is none (or absent).
QString valueTextOr(const store::Value* v, const QString& fallback);

}  // namespace valuetext
