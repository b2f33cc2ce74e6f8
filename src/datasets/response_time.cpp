#include "datasets/response_time.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/endian.h"
#include "store/stored_time.h"

namespace rawdata {

namespace {

// The digits of a fraction of a second from `pos` on, as microseconds: the first six count,
// later ones are dropped. `pos` moves past all of them.
int fractionMicros(std::string_view s, std::size_t& pos) {
    int micro = 0;
    int digits = 0;
    for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++digits)
        if (digits < 6) micro = micro * 10 + (s[pos] - '0');
    for (; digits < 6; ++digits) micro *= 10;
    return micro;
}

class DateCursor {
public:
    explicit DateCursor(std::string_view s) : m_s(s) {}
    std::size_t pos = 0;
    bool atEnd() const { return pos == m_s.size(); }
    bool peek(char c) const { return pos < m_s.size() && m_s[pos] == c; }
    bool take(char c) {
        if (!peek(c)) return false;
        ++pos;
        return true;
    }
    bool digitAt(std::size_t i) const { return i < m_s.size() && m_s[i] >= '0' && m_s[i] <= '9'; }
    // Exactly n digits; the cursor moves only on success.
    bool number(int n, int& out) {
        for (int k = 0; k < n; ++k)
            if (!digitAt(pos + static_cast<std::size_t>(k))) return false;
        out = 0;
        for (int k = 0; k < n; ++k) out = out * 10 + (m_s[pos++] - '0');
        return true;
    }
    // ":"-optional two digits, as between hours, minutes and seconds.
    bool part(int& out) {
        const std::size_t save = pos;
        take(':');
        if (number(2, out)) return true;
        pos = save;
        return false;
    }
    // A fraction's digits as microseconds (fractionMicros).
    int fraction() { return fractionMicros(m_s, pos); }

private:
    std::string_view m_s;
};

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

struct ParsedTime {
    valuetext::CivilTime civil;
    bool hasZone = false;
    int zoneSeconds = 0;
};

// The part after the date; true when it runs to the end of the text.
bool parseTimeAndZone(DateCursor& c, ParsedTime& t) {
    const std::size_t save = c.pos;
    if ((c.peek('T') || c.peek(' ')) && c.digitAt(c.pos + 1) && c.digitAt(c.pos + 2)) {
        ++c.pos;
        c.number(2, t.civil.hour);
        if (c.part(t.civil.minute) && c.part(t.civil.second)) {
            if ((c.peek('.') || c.peek(',')) && c.digitAt(c.pos + 1)) {
                ++c.pos;
                t.civil.micro = c.fraction();
            }
        }
    } else {
        c.pos = save;
    }
    if (c.atEnd()) return true;
    // The zone.
    const std::size_t zoneStart = c.pos;
    c.take(' ');
    if (c.take('Z') || c.take('z')) {
        t.hasZone = true;
        return c.atEnd();
    }
    if (c.peek('+') || c.peek('-')) {
        const int sign = c.peek('-') ? -1 : 1;
        ++c.pos;
        int hours = 0;
        int minutes = 0;
        if (!c.number(2, hours)) return false;
        c.part(minutes);
        if (hours > 23 || minutes > 59) return false;
        t.hasZone = true;
        t.zoneSeconds = sign * (hours * 3600 + minutes * 60);
        return c.atEnd();
    }
    c.pos = zoneStart;
    return false;
}

// The bytes where `pattern` has 1, as a mask over eight bytes read little-endian.
constexpr std::uint64_t digitMask(const std::array<unsigned char, 8>& pattern) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 8; ++i)
        if (pattern[i]) mask |= std::uint64_t{0xFF} << (8 * i);
    return mask;
}

// Whether the eight bytes at p are ASCII digits where `mask` (digitMask) has them, all at
// once. One load and a mask: bytes patched one by one in memory and then read as a word
// would stall the load behind the stores.
bool digitsWhere(const char* p, std::uint64_t mask) {
    std::uint64_t w = base::loadLe64(reinterpret_cast<const std::uint8_t*>(p));
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    w = (w & mask) | (kZeros & ~mask);
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
    // Each byte 0x30-0x39: its high half is 3, and still 3 with 6 added.
    return (w & kHigh) == kZeros && ((w + 0x0606060606060606u) & kHigh) == kZeros;
}

// From byte 16 of a time of the usual shape (parseCommonDateTime) on: ":SS", an optional
// fraction and "Z". False when the rest is anything else.
bool readSecondsOnward(std::string_view s, ParsedTime& t) {
    auto digit = [&s](std::size_t i) { return static_cast<unsigned>(s[i] - '0'); };
    if (s.size() < 19 || s[16] != ':' || digit(17) > 9 || digit(18) > 9) return false;
    t.civil.second = static_cast<int>(digit(17) * 10 + digit(18));
    std::size_t pos = 19;
    if (pos + 1 < s.size() && (s[pos] == '.' || s[pos] == ',') && digit(pos + 1) <= 9) {
        ++pos;
        // Milliseconds, as exports write them, at fixed places; other lengths digit by digit.
        if (pos + 3 <= s.size() && digit(pos + 1) <= 9 && digit(pos + 2) <= 9 &&
            (pos + 3 == s.size() || digit(pos + 3) > 9)) {
            t.civil.micro =
                static_cast<int>((digit(pos) * 100 + digit(pos + 1) * 10 + digit(pos + 2)) * 1000);
            pos += 3;
        } else {
            t.civil.micro = fractionMicros(s, pos);
        }
    }
    if (pos < s.size()) {
        if (pos + 1 != s.size() || (s[pos] != 'Z' && s[pos] != 'z')) return false;
        t.hasZone = true;
    }
    return true;
}

// The shape of nearly every exported time, "2024-03-01T09:15:00" (or with a space), with
// an optional fraction and "Z": read at fixed places. False sends any other text the
// general way below, which reads these the same.
bool parseCommonDateTime(std::string_view s, ParsedTime& out) {
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') ||
        s[13] != ':')
        return false;
    // "2024-03-" from 0 and "01T09:15" from 8: digits where the pattern has them.
    constexpr std::uint64_t kDate = digitMask({1, 1, 1, 1, 0, 1, 1, 0});
    constexpr std::uint64_t kDayAndMinute = digitMask({1, 1, 0, 1, 1, 0, 1, 1});
    if (!digitsWhere(s.data(), kDate) || !digitsWhere(s.data() + 8, kDayAndMinute)) return false;
    auto two = [&s](std::size_t i) { return (s[i] - '0') * 10 + (s[i + 1] - '0'); };
    ParsedTime t;
    t.civil.year = two(0) * 100 + two(2);
    t.civil.month = two(5);
    t.civil.day = two(8);
    t.civil.hour = two(11);
    t.civil.minute = two(14);
    if (!readSecondsOnward(s, t)) return false;
    out = t;
    return true;
}

bool parseDateTime(std::string_view text, ParsedTime& out) {
    if (parseCommonDateTime(text, out)) return true;
    // The year takes 4 to 6 digits; the longest reading that fits the rest wins, so
    // 20240301 is 2024-03-01. Readings longer than the digits that lead the text fail at
    // once: they are not tried.
    const std::size_t signWidth = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    int leadingDigits = 0;
    while (leadingDigits < 6 && signWidth + leadingDigits < text.size() &&
           text[signWidth + leadingDigits] >= '0' && text[signWidth + leadingDigits] <= '9')
        ++leadingDigits;
    for (int yearDigits = leadingDigits; yearDigits >= 4; --yearDigits) {
        DateCursor c(text);
        ParsedTime t;
        int sign = 1;
        if (c.take('-'))
            sign = -1;
        else
            c.take('+');
        int year = 0;
        if (!c.number(yearDigits, year)) continue;
        t.civil.year = sign * year;
        c.take('-');
        if (!c.number(2, t.civil.month)) continue;
        c.take('-');
        if (!c.number(2, t.civil.day)) continue;
        if (!parseTimeAndZone(c, t)) continue;
        out = t;
        return true;
    }
    return false;
}

// Response times lie within 100,000,000 days of 1970: microseconds then fit in 64 bits with
// room for any zone, and the store's milliseconds (doubles) stay exact. Six-digit years
// beyond are refused before any arithmetic.
constexpr int kMaxYear = 275760;
constexpr std::int64_t kMaxMicros = std::int64_t{100'000'000} * 86'400 * 1'000'000;

bool inRange(const valuetext::CivilTime& t) {
    return t.year >= -kMaxYear && t.year <= kMaxYear && t.month >= 1 && t.month <= 12 &&
           t.day >= 1 && t.day <= daysInMonth(t.year, t.month) && t.hour <= 23 && t.minute <= 59 &&
           t.second <= 59;
}

}  // namespace

std::optional<store::DateTime> readResponseTime(std::string_view text) {
    return readResponseTime(text, valuetext::LocalZone::ofThisThread());
}

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;

// How far into its minute a time read by readSecondsOnward lies. Such a time is in UTC
// ("Z") or local time, never at another offset.
std::int64_t microsInMinute(const ParsedTime& t) {
    return t.civil.second * kMicrosPerSecond + t.civil.micro;
}

// The instant as the store keeps it, unless it lies past what a stored time can hold. A
// time read with sub-millisecond digits would otherwise differ from itself read back after
// a restart, and the duplicate check would then take it for a new row.
std::optional<store::DateTime> withinLimits(store::DateTime instant) {
    if (instant.microsSinceEpoch > kMaxMicros || instant.microsSinceEpoch < -kMaxMicros)
        return std::nullopt;
    return store::asStored(instant);
}

// The instant of a time read: its wall clock (valuetext::wallClockMicros), in its zone.
std::optional<store::DateTime> instantOf(std::int64_t wallClock, const ParsedTime& t,
                                         valuetext::LocalZone& zone) {
    store::DateTime result = valuetext::fromWallClock(wallClock, t.hasZone, zone);
    if (t.hasZone) result.microsSinceEpoch -= std::int64_t{t.zoneSeconds} * 1'000'000;
    return withinLimits(result);
}

}  // namespace

std::optional<store::DateTime> ResponseTimeReader::instantInMinute(std::int64_t micros, bool utc) {
    const std::int64_t wallClock = m_minuteMicros + micros;
    if (!utc && m_localShiftHolds) return withinLimits({wallClock + m_localShift, false});
    return withinLimits(valuetext::fromWallClock(wallClock, utc, m_zone));
}

void ResponseTimeReader::startMinute(std::int64_t minuteMicros) {
    m_minuteMicros = minuteMicros;
    m_hasMinute = true;
    // A local time's instant is its wall clock shifted by what the zone resolves it to. The
    // zone's offset is looked up by whole minutes and changes months apart, so when the
    // minute's first and last microsecond take the same shift, every time between does.
    const std::int64_t last = minuteMicros + kMicrosPerMinute - 1;
    m_localShift =
        valuetext::fromWallClock(minuteMicros, false, m_zone).microsSinceEpoch - minuteMicros;
    m_localShiftHolds =
        valuetext::fromWallClock(last, false, m_zone).microsSinceEpoch - last == m_localShift;
}

std::optional<store::DateTime> readResponseTime(std::string_view text, valuetext::LocalZone& zone) {
    ParsedTime t;
    if (!parseDateTime(text, t) || !inRange(t.civil)) return std::nullopt;
    return instantOf(valuetext::wallClockMicros(t.civil), t, zone);
}

std::optional<store::DateTime> ResponseTimeReader::readInLastMinute(std::string_view text) {
    ParsedTime t;
    if (!m_hasMinute || text.size() < m_minuteText.size() ||
        std::memcmp(text.data(), m_minuteText.data(), m_minuteText.size()) != 0 ||
        !readSecondsOnward(text, t) || t.civil.second > 59)
        return std::nullopt;
    return instantInMinute(microsInMinute(t), t.hasZone);
}

std::optional<store::DateTime> ResponseTimeReader::read(std::string_view text) {
    if (std::optional<store::DateTime> inMinute = readInLastMinute(text)) return inMinute;
    ParsedTime t;
    if (parseCommonDateTime(text, t) && inRange(t.civil)) {
        std::memcpy(m_minuteText.data(), text.data(), m_minuteText.size());
        valuetext::CivilTime minute = t.civil;
        minute.second = 0;
        minute.micro = 0;
        startMinute(valuetext::wallClockMicros(minute));
        return instantInMinute(microsInMinute(t), t.hasZone);
    }
    return readResponseTime(text, m_zone);
}

store::DateTime parseResponseTime(std::string_view text) {
    if (auto t = readResponseTime(text)) return *t;
    throw std::invalid_argument("Invalid date format: " + std::string(text));
}

}  // namespace rawdata
