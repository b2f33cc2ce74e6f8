// The tuned response-time reader (fixed places, the last minute remembered) held to the
// plain one, on texts made at random from the grammar's pieces, whole and damaged, read one
// after another as a file's rows are. Each zone is set explicitly: both have daylight saving.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "datasets/response_time.h"
#include "datasets/response_time_plain.h"
#include "record/value_text.h"
#include "support/zone_scope.h"

namespace {

using testsupport::ZoneScope;

// Response times made from the grammar's pieces. The same seed gives the same texts (the
// engine's sequence is fixed by the standard; no distribution is used). Most come in runs
// in one minute, in the usual shape, as an occasion's rows do.
class TimeTexts {
public:
    explicit TimeTexts(std::uint64_t seed) : m_random(seed) {}

    std::string next() {
        if (m_runLeft == 0) {
            m_minute = usualMinute();
            m_runLeft = 1 + static_cast<int>(below(12));
        }
        --m_runLeft;
        std::string text;
        const std::size_t kind = below(10);
        if (kind < 7)
            text = m_minute + secondsOnward();
        else if (kind < 9)
            text = anyShape();
        else
            text = spaced(chance(50) ? m_minute + secondsOnward() : anyShape());
        if (chance(15)) text = damaged(std::move(text));
        return text;
    }

private:
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(m_random() % n); }
    bool chance(std::size_t percent) { return below(100) < percent; }
    template <std::size_t N>
    const char* oneOf(const char* const (&choices)[N]) {
        return choices[below(N)];
    }
    // `n` digits of `value`, with leading zeros.
    static std::string digits(std::int64_t value, int n) {
        std::string out(static_cast<std::size_t>(n), '0');
        for (int i = n - 1; i >= 0 && value > 0; --i, value /= 10)
            out[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        return out;
    }
    // Mostly in range; now and then one past it, or anything two digits hold.
    std::string field(int first, int last) {
        const std::size_t roll = below(100);
        if (roll < 85) return digits(first + static_cast<int>(below(last - first + 1)), 2);
        if (roll < 93) return digits(roll % 2 ? last + 1 : first - 1 < 0 ? 0 : first - 1, 2);
        return digits(static_cast<int>(below(100)), 2);
    }

    // Dates where local time is tricky, or the calendar is: daylight saving changes of
    // London (an hour) and of Lord Howe (half an hour), London's change from its local
    // mean time, leap days that are and are not, the ends of four-digit years.
    std::string usualMinute() {
        static constexpr const char* kTricky[] = {
            "2024-03-31T00:", "2024-03-31T01:", "2024-03-31T02:", "2024-10-27T00:",
            "2024-10-27T01:", "2024-10-27T02:", "2024-04-07T01:", "2024-04-07T02:",
            "2024-10-06T02:", "1847-12-01T00:", "1847-11-30T23:", "1970-01-01T00:",
            "1969-12-31T23:", "2024-02-29T12:", "2023-02-29T12:", "1900-02-29T08:",
            "2000-02-29T08:", "9999-12-31T23:", "0000-01-01T00:", "2024-02-30T09:",
        };
        if (chance(30)) {
            std::string minute = oneOf(kTricky);
            if (chance(30)) minute[10] = ' ';
            return minute + field(0, 59);
        }
        return digits(1900 + static_cast<int>(below(200)), 4) + '-' + field(1, 12) + '-' +
               field(1, 31) + (chance(80) ? 'T' : ' ') + field(0, 23) + ':' + field(0, 59);
    }

    // ":SS", a fraction and a zone, as most exports end a time; now and then an ending that
    // the minute's shortcut must leave to the general reading.
    std::string secondsOnward() {
        std::string out = ':' + field(0, 59);
        if (chance(60)) out += fraction();
        static constexpr const char* kEnds[] = {"", "", "", "Z", "Z", "z", " Z", "+01:00", "-05"};
        out += oneOf(kEnds);
        return out;
    }

    // '.' or ',' and 0 to 9 digits (none is no fraction: the text is refused).
    std::string fraction() {
        std::string out(1, chance(80) ? '.' : ',');
        const std::size_t n = chance(50) ? 3 : below(10);
        for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('0' + below(10));
        return out;
    }

    std::string year() {
        static constexpr const char* kFar[] = {"275760", "275761", "999999", "100000",
                                               "099999", "27576",  "0000",   "00000"};
        std::string out = chance(85) ? "" : chance(50) ? "-" : "+";
        const std::size_t roll = below(100);
        if (roll < 70)
            out += digits(1900 + static_cast<int>(below(200)), 4);
        else if (roll < 85)
            out += digits(static_cast<int>(below(10'000)), 4);
        else if (roll < 92)
            out += digits(static_cast<int>(below(1'000'000)), 5 + static_cast<int>(below(2)));
        else
            out += oneOf(kFar);
        return out;
    }

    std::string zone() {
        static constexpr const char* kZones[] = {
            "Z",      "z",       " Z",     "+01",    "-05",    "+0530",  "+05:30",
            "-09:30", " +01:00", "+00:00", "-00:00", "+23:59", "+24:00", "+01:60",
            "+1",     "+01:0",   " ",      "Zz",     "UTC",    "+01:00Z"};
        return oneOf(kZones);
    }

    // Any shape the grammar allows: separators or none, times cut after any field, a zone.
    std::string anyShape() {
        std::string out = year();
        out += chance(80) ? "-" : "";
        out += field(1, 12);
        out += chance(80) ? "-" : "";
        out += field(1, 31);
        if (chance(80)) {
            static constexpr const char* kSeparators[] = {"T", "T", " ", "t", "  "};
            out += oneOf(kSeparators);
            out += field(0, 23);
            if (chance(85)) {
                out += chance(80) ? ":" : "";
                out += field(0, 59);
                if (chance(80)) {
                    out += chance(80) ? ":" : "";
                    out += field(0, 59);
                    if (chance(50)) out += fraction();
                }
            }
        }
        if (chance(50)) out += zone();
        return out;
    }

    // White space that a cell's text is trimmed of before it is read, here left on.
    std::string spaced(std::string text) {
        static constexpr const char* kSpaces[] = {
            " ", "\t", "\n", "\xC2\xA0", "\xE2\x80\x83", "\xE3\x80\x80", "\xEF\xBB\xBF"};
        if (chance(50)) text = oneOf(kSpaces) + text;
        if (chance(70)) text += oneOf(kSpaces);
        return text;
    }

    // One slip: a digit changed, a byte dropped, changed, doubled or added, or the end cut.
    std::string damaged(std::string text) {
        if (text.empty()) return text;
        const std::size_t at = below(text.size());
        switch (below(6)) {
            case 0:
                for (std::size_t i = 0; i < text.size(); ++i) {
                    char& c = text[(at + i) % text.size()];
                    if (c >= '0' && c <= '9') {
                        c = static_cast<char>('0' + (c - '0' + 1 + below(9)) % 10);
                        break;
                    }
                }
                break;
            case 1:
                text.erase(at, 1);
                break;
            case 2:
                text[at] = static_cast<char>(below(256));
                break;
            case 3:
                text.insert(at, 1, text[at]);
                break;
            case 4:
                text.insert(at, 1, "0:-T .,Z+"[below(9)]);
                break;
            default:
                text.resize(at);
                break;
        }
        return text;
    }

    std::mt19937_64 m_random;
    std::string m_minute;  // "2024-03-01T09:15" of the run
    int m_runLeft = 0;
};

// The text with its control and non-ASCII bytes escaped, for a failure's message.
std::string shown(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out + "\"";
}

std::string shown(const std::optional<store::DateTime>& t) {
    if (!t) return "refused";
    return valuetext::isoDateTime(*t) + " (" + std::to_string(t->microsSinceEpoch) + ")";
}

struct ZoneCase {
    const char* zone;
    std::uint64_t seed;
};

class ResponseTimeReaderTest : public ::testing::TestWithParam<ZoneCase> {};

// Both readers accept the same texts and read them as the same instant, through one reader
// for the whole sequence, as for a file: its minute shortcut is taken on the texts that
// repeat the last one's minute.
TEST_P(ResponseTimeReaderTest, ReadsAsThePlainReaderDoes) {
    constexpr int kTexts = 200'000;
    const ZoneScope zone(GetParam().zone);
    rawdata::ResponseTimeReader reader;
    TimeTexts texts(GetParam().seed);
    int accepted = 0;
    int inLastMinute = 0;
    int disagreements = 0;
    std::string last;
    for (int i = 0; i < kTexts && disagreements < 10; ++i) {
        const std::string text = texts.next();
        const std::optional<store::DateTime> plain = rawdata::readResponseTimePlainly(text);
        // The shortcut alone, as the import first tries it on a cell's bytes; it reads only
        // texts of the last minute, and leaves the others to read().
        const std::optional<store::DateTime> quick = reader.readInLastMinute(text);
        const std::optional<store::DateTime> tuned = reader.read(text);
        const std::optional<store::DateTime> general = rawdata::readResponseTime(text);
        if ((quick && quick != plain) || tuned != plain || general != plain) {
            ++disagreements;
            ADD_FAILURE() << shown(text) << " after " << shown(last)
                          << "\n  plain:    " << shown(plain) << "\n  in minute: " << shown(quick)
                          << "\n  read:     " << shown(tuned) << "\n  general:  " << shown(general);
        }
        accepted += plain ? 1 : 0;
        inLastMinute += quick ? 1 : 0;
        last = text;
    }
    // The texts reach each way of the tuned reader: the minute's shortcut, and many
    // accepted and refused texts besides.
    EXPECT_GT(inLastMinute, kTexts / 10);
    EXPECT_GT(accepted - inLastMinute, kTexts / 10);
    EXPECT_GT(kTexts - accepted, kTexts / 10);
}

INSTANTIATE_TEST_SUITE_P(Zones, ResponseTimeReaderTest,
                         ::testing::Values(ZoneCase{"Europe/London", 20240301},
                                           ZoneCase{"Australia/Lord_Howe", 19700101}),
                         [](const ::testing::TestParamInfo<ZoneCase>& zoneCase) {
                             std::string name = zoneCase.param.zone;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

// The plain reader on its own, where both readers could share a slip: the grammar's corners
// and the limits, by hand.
TEST(PlainResponseTimeReader, ReadsTheGrammarsCorners) {
    const ZoneScope zone("Europe/London");
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> micros;  // the instant; nullopt: refused
        bool utc = true;
    };
    constexpr std::int64_t kDay = 86'400'000'000;
    constexpr std::int64_t kHour = 3'600'000'000;
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"19700101T000000Z", 0},
        {"1970-01-01Z", 0},
        {"1970-0101 Z", 0},
        {"1970-01-01T01:00:00+01:00", 0},
        {"1970-01-01T01+01", 0},
        {"1969-12-31T19:00-05:00", 0},
        {"1970-01-01T00:00:00.0009999Z", 0},  // to the stored millisecond
        {"1970-01-01T00:00:00,5Z", 500'000},
        {"1969-12-31T23:59:59.9995Z", -1'000},
        {"2000-02-29Z", 11'016 * kDay},
        {"2000-03-01Z", 11'017 * kDay},
        {"1900-02-29Z", std::nullopt},
        {"2023-02-29Z", std::nullopt},
        {"-0001-03-01Z", (-719'468 - 366) * kDay},  // year 0 was a leap year
        {"0000-03-01Z", -719'468 * kDay},
        {"+2024-03-01T09:15:00Z", 19'783 * kDay + 9 * kHour + 15 * 60'000'000},
        // The longest year that lets the rest read: 202403-01-01, 501 cycles after 2003.
        {"202403-0101Z", (12'053 + 501 * 146'097) * kDay},
        {"2024030101Z", (12'053 + 501 * 146'097) * kDay},
        {"20240301Z", 19'783 * kDay},
        {"275760-09-13Z", 100'000'000 * kDay},
        {"275760-09-13T00:00:00.001Z", std::nullopt},
        {"-271821-04-20Z", -100'000'000 * kDay},
        {"-271821-04-19T23:59:59.999Z", std::nullopt},
        {"275761-01-01Z", std::nullopt},
        {"2024-07-01T12:00:00", 19'905 * kDay + 11 * kHour, false},  // summer time
        {"2024-01-15 12:00", 19'737 * kDay + 12 * kHour, false},
        {"2024-03-01T24:00Z", std::nullopt},
        {"2024-03-01T09:60Z", std::nullopt},
        {"2024-03-01T09:15:60Z", std::nullopt},
        {"2024-03-01T09:15:00+24:00", std::nullopt},
        {"2024-03-01T09:15:00+01:60", std::nullopt},
        {"2024-03-01T09:15:00.Z", std::nullopt},
        {"2024-03-01t09:15:00Z", std::nullopt},
        {" 2024-03-01Z", std::nullopt},
        {"2024-03-01Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<store::DateTime> t = rawdata::readResponseTimePlainly(c.text);
        ASSERT_EQ(t.has_value(), c.micros.has_value()) << shown(c.text) << ": " << shown(t);
        if (t) {
            EXPECT_EQ(t->isUtc, c.utc) << shown(c.text);
            EXPECT_EQ(t->microsSinceEpoch, *c.micros) << shown(c.text);
        }
    }
}

}  // namespace
