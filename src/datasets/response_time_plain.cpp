#include "datasets/response_time_plain.h"

#include <cstdint>

#include "store/stored_time.h"

namespace rawdata {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
// The farthest from 1970-01-01 a response time may lie, and the years beyond which no day
// can be that near.
constexpr std::int64_t kFarthestMicros = 100'000'000 * kMicrosPerDay;
constexpr int kFarthestYear = 275'760;

// The fields of a response time as written.
struct WrittenTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micro = 0;
    bool hasZone = false;
    int zoneSeconds = 0;  // east of UTC
};

// A position in the text. Each read moves past what it read, or leaves the position as it
// was and answers false.
class TextReader {
public:
    explicit TextReader(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }
    bool isNext(char c) const { return m_at < m_text.size() && m_text[m_at] == c; }
    bool isDigit(std::size_t ahead) const {
        const std::size_t i = m_at + ahead;
        return i < m_text.size() && m_text[i] >= '0' && m_text[i] <= '9';
    }
    void skipOne() { ++m_at; }
    bool skip(char c) {
        if (!isNext(c)) return false;
        ++m_at;
        return true;
    }
    // Exactly `count` digits.
    bool number(int count, int& value) {
        for (int k = 0; k < count; ++k)
            if (!isDigit(static_cast<std::size_t>(k))) return false;
        value = 0;
        for (int k = 0; k < count; ++k) value = value * 10 + (m_text[m_at++] - '0');
        return true;
    }
    // Two digits after an optional ':'.
    bool clockField(int& value) {
        const std::size_t start = m_at;
        skip(':');
        if (number(2, value)) return true;
        m_at = start;
        return false;
    }
    // All the digits that follow, as microseconds: the first six count.
    int fractionMicros() {
        int micro = 0;
        int digits = 0;
        for (; isDigit(0); ++m_at, ++digits)
            if (digits < 6) micro = micro * 10 + (m_text[m_at] - '0');
        for (; digits < 6; ++digits) micro *= 10;
        return micro;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// The text read to its end with a year of `yearDigits` digits; false where it does not fit.
bool readWithYearOf(std::string_view text, int yearDigits, WrittenTime& t) {
    TextReader r(text);
    const int yearSign = r.skip('-') ? -1 : 1;
    if (yearSign > 0) r.skip('+');
    if (!r.number(yearDigits, t.year)) return false;
    t.year *= yearSign;
    r.skip('-');
    if (!r.number(2, t.month)) return false;
    r.skip('-');
    if (!r.number(2, t.day)) return false;

    // The time of day: 'T' or a space with the hour's two digits right behind it. Minutes
    // and seconds are each read only after the field before them.
    if ((r.isNext('T') || r.isNext(' ')) && r.isDigit(1) && r.isDigit(2)) {
        r.skipOne();
        r.number(2, t.hour);
        if (r.clockField(t.minute) && r.clockField(t.second) && (r.isNext('.') || r.isNext(',')) &&
            r.isDigit(1)) {
            r.skipOne();
            t.micro = r.fractionMicros();
        }
    }
    if (r.atEnd()) return true;

    // The zone, perhaps after a space: "Z", or an offset of hours and perhaps minutes.
    r.skip(' ');
    if (r.skip('Z') || r.skip('z')) {
        t.hasZone = true;
        return r.atEnd();
    }
    if (!r.isNext('+') && !r.isNext('-')) return false;
    const int zoneSign = r.isNext('-') ? -1 : 1;
    r.skipOne();
    int hours = 0;
    int minutes = 0;
    if (!r.number(2, hours)) return false;
    r.clockField(minutes);
    if (hours > 23 || minutes > 59) return false;
    t.hasZone = true;
    t.zoneSeconds = zoneSign * (hours * 3600 + minutes * 60);
    return r.atEnd();
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    if (month == 2) return isLeapYear(year) ? 29 : 28;
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

bool onTheCalendar(const WrittenTime& t) {
    return t.year >= -kFarthestYear && t.year <= kFarthestYear && t.month >= 1 && t.month <= 12 &&
           t.day >= 1 && t.day <= daysInMonth(t.year, t.month) && t.hour <= 23 && t.minute <= 59 &&
           t.second <= 59;
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar, counted in whole
// 400-year cycles of 146,097 days from 0000-03-01 (so that a leap day ends its year).
std::int64_t daysSince1970(int year, int month, int day) {
    const std::int64_t y = std::int64_t{year} - (month <= 2 ? 1 : 0);
    const std::int64_t cycle = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfCycle = y - cycle * 400;                       // 0..399
    const std::int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;  // 0..11
    const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const std::int64_t dayOfCycle =
        yearOfCycle * 365 + yearOfCycle / 4 - yearOfCycle / 100 + dayOfYear;
    return cycle * 146'097 + dayOfCycle - 719'468;
}

}  // namespace

std::optional<store::DateTime> readResponseTimePlainly(std::string_view text,
                                                       valuetext::LocalZone& zone) {
    // The year takes 4 to 6 digits: the longest with which the rest reads wins.
    WrittenTime t;
    bool read = false;
    for (int yearDigits = 6; yearDigits >= 4 && !read; --yearDigits) {
        t = WrittenTime();
        read = readWithYearOf(text, yearDigits, t);
    }
    if (!read || !onTheCalendar(t)) return std::nullopt;

    const std::int64_t wallClock =
        daysSince1970(t.year, t.month, t.day) * kMicrosPerDay +
        ((std::int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * kMicrosPerSecond + t.micro;
    store::DateTime instant;
    if (t.hasZone)
        instant = {wallClock - t.zoneSeconds * kMicrosPerSecond, true};
    else
        instant = valuetext::fromWallClock(wallClock, false, zone);
    if (instant.microsSinceEpoch > kFarthestMicros || instant.microsSinceEpoch < -kFarthestMicros)
        return std::nullopt;
    return store::asStored(instant);
}

std::optional<store::DateTime> readResponseTimePlainly(std::string_view text) {
    return readResponseTimePlainly(text, valuetext::LocalZone::ofThisThread());
}

}  // namespace rawdata
