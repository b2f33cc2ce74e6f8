// The widget-free pieces of src/raw_data: decoding, the response time grammar, turning
// parsed rows into records, and the text of the raw export. Runs on worker threads.

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/endian.h"
#include "base/large_memory.h"
#include "base/small_bytes.h"
#include "base/utf8.h"
#include "csv/formula_guard.h"
#include "datasets/import_file_text.h"
#include "datasets/import_header.h"
#include "datasets/raw_data.h"
#include "operations/background_thread.h"
#include "record/value_text.h"
#include "store/stored_time.h"

namespace rawdata {

namespace {

// ---- Decoding --------------------------------------------------------------------------

// The characters Windows-1252 gives bytes 0x80-0x9F. The spreadsheet schools use on
// Windows saves CSV files in it, and puts exactly these into names: curly quotes, dashes,
// the euro sign. The five bytes it leaves undefined stay the C1 controls of Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const char32_t cp = (c >= 0x80 && c < 0xA0) ? kWindows1252High[c - 0x80] : c;
        if (cp < 0x80) {
            out += ch;
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// ---- Response time ---------------------------------------------------------------------

// White space as a text trim knows it: ASCII, and the Unicode spaces in UTF-8.
std::size_t spaceAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    auto starts = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
    if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
    if (c == 0xE1 && starts("\xE1\x9A\x80")) return 3;
    if (c == 0xE2) {
        const std::string_view rest = s.substr(i);
        if (rest.size() >= 3 && static_cast<unsigned char>(rest[1]) == 0x80) {
            const auto t = static_cast<unsigned char>(rest[2]);
            if ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) return 3;
        }
        if (starts("\xE2\x81\x9F")) return 3;
    }
    if (starts("\xE3\x80\x80") || starts("\xEF\xBB\xBF")) return 3;
    return 0;
}

std::string_view trimText(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = spaceAt(s, 0);
        if (!n) break;
        s.remove_prefix(n);
    }
    // From the end: step back over one trailing character at a time.
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (spaceAt(s, start) != s.size() - start) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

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

// ---- Rows to records -------------------------------------------------------------------

// Cuts a text for a message or a log line, ending it with "…" when it was longer.
QString capped(QString text) {
    if (text.size() <= kMaxRowTextChars) return text;
    qsizetype n = kMaxRowTextChars - 1;
    if (text.at(n - 1).isHighSurrogate()) --n;  // never split a character
    text.truncate(n);
    text += QChar(0x2026);
    return text;
}

// "[a, b, 7]" from the cells' texts, cut to kMaxRowTextChars; `more` adds "…" for fields
// that were not delivered.
template <typename TextOf>
QString joinedRow(std::size_t count, bool more, TextOf textOf) {
    QString out = QStringLiteral("[");
    for (std::size_t i = 0; i < count && out.size() <= kMaxRowTextChars; ++i) {
        if (i) out += QStringLiteral(", ");
        out += textOf(i);
    }
    if (more) out += QStringLiteral(", ") + QChar(0x2026);
    out += QLatin1Char(']');
    return capped(std::move(out));
}

QString rowText(const csv::RowView& row) {
    std::string scratch;
    return joinedRow(row.cells.size(), row.fieldCount > row.cells.size(), [&](std::size_t i) {
        return valuetext::fromUtf8(csv::cellTextView(row.cells[i], scratch));
    });
}

}  // namespace

std::string decodeWindows1252(std::string_view bytes) { return windows1252ToUtf8(bytes); }

std::string_view decodeText(const QByteArray& bytes, std::string& storage) {
    std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (base::isValidUtf8(view)) {
        if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        return view;  // no copy of a large file
    }
    storage = windows1252ToUtf8(view);
    return storage;
}

std::string decodeText(const QByteArray& bytes) {
    std::string storage;
    return std::string(decodeText(bytes, storage));
}

csv::ReaderSettings readerSettings(std::string_view text) {
    csv::ReaderSettings s;
    if (text.find("\r\n") == std::string_view::npos && text.find('\n') != std::string_view::npos)
        s.eol = "\n";
    return s;
}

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

QString rowText(const csv::Row& row) {
    return joinedRow(row.size(), false,
                     [&](std::size_t i) { return valuetext::fromUtf8(csv::cellText(row[i])); });
}

namespace {

using OnRow = std::function<bool(const csv::RowView& row)>;
// Where a file's rows come from: it reads them with `settings` (and the file's own row
// end) into onRow until that returns false, keeping `bytesRead` at how far the file's
// bytes have been read. Throws std::runtime_error when the file cannot be read.
using ReadRows =
    std::function<void(csv::ReaderSettings settings, std::uint64_t& bytesRead, const OnRow& onRow)>;

// Field I of a row into the record's parts.
template <std::size_t I>
void readField(std::span<const csv::CellView> row, TextInterner& texts, std::string& scratch,
               SurveyResponse::Parts& parts) {
    constexpr SurveyFieldInfo F = kSurveyFields[I];
    const csv::CellView& cell = row[fieldIndex(F.field)];
    if constexpr (isTextField(F.kind)) {
        constexpr auto slot = static_cast<std::size_t>(kTextSlot[fieldIndex(F.field)]);
        // An export of ours guards texts that a spreadsheet would run as formulas.
        parts.texts[slot] =
            texts.intern(slot, csv::withoutFormulaGuard(csv::cellTextView(cell, scratch)));
    } else if constexpr (F.kind == FieldKind::Integer) {
        // The cell's text read as a whole integer: the same for a quoted cell and for an
        // unquoted one that the reader took as a number.
        parts.beesScore = csv::readInteger(cell.text);
    }
}

// Stored records live as long as the box: carved out of shared blocks.
SurveyResponsePtr makeSurveyResponse(const TextPool& pool, const SurveyResponse::Parts& parts) {
    return std::allocate_shared<const SurveyResponse>(base::BlockAllocator<SurveyResponse>(), pool,
                                                      parts);
}

// The rows of one file made records, handed on in pieces (processFileInChunks).
void processRows(const ReadRows& readRowsOf, std::size_t chunkRecords,
                 const std::function<bool(FileChunk&& chunk)>& onChunk, RecordsMade made) {
    FileChunk chunk;
    std::uint64_t bytesRead = 0;
    try {
        // Repeated cell texts are interned once per file; records refer to them.
        TextInterner texts;
        // TZ read once for the file, and each minute's offset looked up once.
        ResponseTimeReader times;
        std::string scratch;
        const bool byParser = made == RecordsMade::ByParser;
        std::uint32_t rowNumber = 0;
        std::uint64_t recordsMade = 0;
        std::uint64_t failuresSeen = 0;
        // Only the listed failures pay for their texts: a file of millions of bad rows
        // costs a count.
        auto fail = [&](const csv::RowView& row, RowFailure kind, auto errorText) {
            if (failuresSeen++ < kMaxListedFailures) {
                chunk.failures.push_back({kind, std::uint64_t{rowNumber},
                                          static_cast<int>(row.fieldCount), rowText(row),
                                          capped(errorText())});
            } else {
                ++chunk.unlistedFailures;
                ++chunk.unlistedByKind[static_cast<std::size_t>(kind)];
            }
        };
        // A piece's lists take their full size at once rather than doubling up to it.
        auto reserve = [&] {
            const std::size_t n = std::min<std::size_t>(chunkRecords, 8192);
            if (byParser)
                chunk.records.reserve(n);
            else
                chunk.parts.reserve(n);
            chunk.hashes.reserve(n);
        };
        // Hands the piece on; false when the reading is to stop.
        auto handOn = [&] {
            chunk.bytesRead = bytesRead;
            const bool more = onChunk(std::move(chunk));
            chunk = FileChunk();
            reserve();
            return more;
        };
        reserve();
        csv::ReaderSettings settings;
        settings.maxFields = kMaxFieldsPerRow;
        bool stopped = false;
        readRowsOf(settings, bytesRead, [&](const csv::RowView& view) {
            const std::uint32_t number = rowNumber++;
            if (view.unclosedQuote) {
                // The rest of the file went into one field: that row is no record, and
                // whatever rows the file meant to hold after it are lost to the reader.
                chunk.error = QStringLiteral(
                                  "A quoted field that begins in row %1 never closes, so "
                                  "the rest of the file could not be read.")
                                  .arg(std::uint64_t{number} + 1);
                return false;
            }
            if (number == 0) {
                // Another kind of file fails as a whole, before any row of it is stored.
                if (auto why = notSurveyExport(view.cells)) {
                    chunk.error = *why;
                    chunk.notSurveyExport = true;
                    return false;
                }
                return true;
            }
            const std::span<const csv::CellView> row = view.cells;
            if (view.fieldCount > kMaxFieldsPerRow) {
                fail(view, RowFailure::TooWide, [&] {
                    return QStringLiteral("The row has %1 fields; at most %2 can be read.")
                        .arg(view.fieldCount)
                        .arg(kMaxFieldsPerRow);
                });
                return true;
            }
            if (row.size() < kSurveyFieldCount) {
                ++chunk.skipped;
                return true;
            }
            // Most times read in the last one's minute straight from the cell's bytes; the
            // others are the cell's text, trimmed.
            const csv::CellView& timeCell = row[fieldIndex(SurveyField::ResponseTime)];
            std::optional<store::DateTime> when = times.readInLastMinute(timeCell.text);
            std::string_view time = timeCell.text;
            if (!when) {
                time = trimText(csv::cellTextView(timeCell, scratch));
                if (time.empty()) {
                    ++chunk.skipped;
                    return true;
                }
                when = times.read(time);
            }
            if (!when) {
                fail(view, RowFailure::ResponseTime, [&] {
                    return QStringLiteral("Invalid date format: ") + valuetext::fromUtf8(time);
                });
                return true;
            }
            try {
                // The columns are the record's fields in order.
                SurveyResponse::Parts parts;
                parts.responseTime = *when;
                texts.startRecord();
                // A piece's parts refer to one pool: a new one starts a new piece.
                if (!byParser && chunk.pool.get() != &texts.pool()) {
                    if (!chunk.parts.empty() && !handOn()) {
                        stopped = true;
                        return false;
                    }
                    chunk.pool = PoolRef(&texts.pool());
                }
                forEachSurveyField(
                    [&]<std::size_t I>() { readField<I>(row, texts, scratch, parts); });
                // Hashed here, off the UI thread, where the duplicate check only looks it up.
                chunk.hashes.push_back(responseHash(parts, texts));
                if (byParser)
                    chunk.records.push_back(makeSurveyResponse(texts.pool(), parts));
                else
                    chunk.parts.push_back(parts);
                ++recordsMade;
            } catch (const std::exception& e) {
                fail(view, RowFailure::Other, [&] { return QString::fromUtf8(e.what()); });
            }
            if (chunk.size() >= chunkRecords) stopped = !handOn();
            return !stopped;
        });
        chunk.empty = rowNumber == 0;
        if (!stopped && chunk.error.isEmpty() && rowNumber > 1 && recordsMade == 0 &&
            failuresSeen == 0)
            chunk.error = QStringLiteral(
                              "None of its %1 rows could be imported: each has fewer "
                              "than 11 fields or no response time.")
                              .arg(rowNumber - 1);
    } catch (const std::exception& e) {
        chunk.error = QString::fromUtf8(e.what());
    }
    chunk.last = true;
    chunk.bytesRead = bytesRead;
    onChunk(std::move(chunk));
}

}  // namespace

SurveyResponsePtr FileChunk::makeRecord(std::size_t i) const {
    return makeSurveyResponse(*pool, parts[i]);
}

void processFileInChunks(const QByteArray& bytes, std::size_t chunkRecords,
                         const std::function<bool(FileChunk&& chunk)>& onChunk, RecordsMade made) {
    processRows(
        [&bytes](csv::ReaderSettings settings, std::uint64_t& bytesRead, const OnRow& onRow) {
            std::string storage;
            const std::string_view text = decodeText(bytes, storage);
            settings.eol = readerSettings(text).eol;
            // Where a row ends in the file's bytes (the text may be a Windows-1252 file
            // made UTF-8).
            const double scale =
                text.empty() ? 0
                             : static_cast<double>(bytes.size()) / static_cast<double>(text.size());
            csv::readRows(text, settings, [&](const csv::RowView& row) {
                if (!row.cells.empty()) {
                    const std::string_view last = row.cells.back().text;
                    const char* end = last.data() + last.size();
                    if (end >= text.data() && end <= text.data() + text.size())
                        bytesRead = static_cast<std::uint64_t>(
                            static_cast<double>(end - text.data()) * scale);
                }
                return onRow(row);
            });
            bytesRead = static_cast<std::uint64_t>(bytes.size());
        },
        chunkRecords, onChunk, made);
}

void processFileInChunks(const QString& path, std::size_t chunkRecords,
                         const std::function<bool(FileChunk&& chunk)>& onChunk, RecordsMade made) {
    processRows(
        [&path](csv::ReaderSettings settings, std::uint64_t& bytesRead, const OnRow& onRow) {
            const ImportFileText file(path);
            settings.eol = file.rowEnd();
            bool stopped = false;
            file.read([&](std::string_view text, bool last, std::uint64_t read) {
                bytesRead = read;
                const std::size_t used =
                    csv::readCompleteRows(text, settings, last, [&](const csv::RowView& row) {
                        stopped = !onRow(row);
                        return !stopped;
                    });
                return stopped ? std::string_view::npos : used;
            });
        },
        chunkRecords, onChunk, made);
}

FileResult processFileBytes(const QByteArray& bytes) {
    FileResult result;
    processFileInChunks(bytes, static_cast<std::size_t>(-1), [&result](FileChunk&& chunk) {
        result.error = chunk.error;
        result.notSurveyExport = result.notSurveyExport || chunk.notSurveyExport;
        result.empty = chunk.empty;
        result.unlistedFailures += chunk.unlistedFailures;
        for (std::size_t k = 0; k < kRowFailureKinds; ++k)
            result.unlistedByKind[k] += chunk.unlistedByKind[k];
        result.skipped += chunk.skipped;
        auto move = [](auto& to, auto& from) {
            if (to.empty())
                to = std::move(from);
            else
                to.insert(to.end(), std::make_move_iterator(from.begin()),
                          std::make_move_iterator(from.end()));
        };
        move(result.records, chunk.records);
        move(result.hashes, chunk.hashes);
        move(result.failures, chunk.failures);
        return true;
    });
    return result;
}

namespace {

void appendRawHeader(std::string& out) {
    bool first = true;
    for (const SurveyFieldInfo& f : kSurveyFields) {
        if (!first) out += ',';
        first = false;
        csv::appendField(out, f.csvColumn);
    }
}

// An allocator whose growth leaves the new bytes unwritten: rows are written over them, so
// that a piece's buffer is not zero-filled first.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
// The text of one piece of the raw export.
using PieceText = std::vector<char, UnfilledAllocator<char>>;

const SurveyResponse& surveyResponseOf(const store::Value& v) {
    // The class is final: comparing its type is enough, and cheaper than a dynamic cast.
    const store::Record* record = v.kind() == store::Kind::Record ? v.asRecord().get() : nullptr;
    if (!record || typeid(*record) != typeid(SurveyResponse))
        throw std::runtime_error("surveyResponses holds a value that is not a survey response");
    return static_cast<const SurveyResponse&>(*record);
}

// The rows of the raw export, written in place: room for a row is made once, and its bytes go
// through a cursor. One per thread (it keeps a zone and the last minute's text).
class RawRowWriter {
public:
    // Appends the rows of `values` to `out`, each after a row end.
    template <class Text>
    void append(Text& out, std::span<const store::Value> values) {
        std::size_t used = out.size();
        Entries entries{};
        for (const store::Value& v : values) {
            const SurveyResponse& r = surveyResponseOf(v);
            const std::size_t room = lookUp(r, entries);
            if (out.size() - used < room)
                out.resize(std::max({used + room, out.capacity(), 2 * out.size()}));
            used = static_cast<std::size_t>(putRow(out.data() + used, r, entries) - out.data());
        }
        out.resize(used);
    }

private:
    static constexpr std::string_view kNull = "null";
    // A row's pooled texts, by field index (null for an absent text and for other fields).
    using Entries = std::array<const PooledText*, kSurveyFieldCount>;

    // Looks the row's texts up once, for its size and its bytes. Returns at most the bytes
    // of the row and the row end before it. Unrolled: each field's kind is a constant in its
    // own code.
    static std::size_t lookUp(const SurveyResponse& r, Entries& entries) {
        std::size_t room = 2 + kSurveyFieldCount;  // the row end, and a comma after each field
        forEachSurveyField([&]<std::size_t I>() {
            constexpr SurveyFieldInfo f = kSurveyFields[I];
            if constexpr (isTextField(f.kind)) {
                const PooledText* e = r.entry(f.field);
                entries[I] = e;
                // One byte more for a guard (formula_guard.h) that a bare text may take.
                room += !e             ? kNull.size()
                        : e->csvQuoted ? csv::maxTextFieldBytes(e->utf8.size())
                                       : e->utf8.size() + 1;
            } else if constexpr (f.kind == FieldKind::Integer) {
                room += 20;  // a 64-bit integer with its sign
            } else {
                room += valuetext::IsoDateTimeWriter::kMaxBytes;
            }
        });
        return room;
    }

    char* putRow(char* p, const SurveyResponse& r, const Entries& entries) {
        *p++ = '\r';
        *p++ = '\n';
        forEachSurveyField([&]<std::size_t I>() {
            constexpr SurveyFieldInfo f = kSurveyFields[I];
            if constexpr (I > 0) *p++ = ',';
            if constexpr (isTextField(f.kind)) {
                // The pooled bytes are the text's UTF-8 already.
                if (const PooledText* e = entries[I]) {
                    if (e->csvQuoted || csv::startsFormula(e->utf8)) {
                        p = csv::putTextField(p, e->utf8);
                    } else {
                        p = base::copySmall(p, e->utf8.data(), e->utf8.size());
                    }
                } else {
                    p = std::copy(kNull.begin(), kNull.end(), p);
                }
            } else if constexpr (f.kind == FieldKind::Integer) {
                if (const auto bees = r.beesScore())
                    p = std::to_chars(p, p + 20, *bees).ptr;
                else
                    p = std::copy(kNull.begin(), kNull.end(), p);
            } else {
                // Digits, signs, '-', ':', '.', 'T' and 'Z': never quoted.
                p = m_times.put(p, r.responseTime());
            }
        });
        return p;
    }

    valuetext::IsoDateTimeWriter m_times;
};

}  // namespace

std::string rawDataCsv(const std::vector<store::Value>& values) {
    std::string out;
    // About 100 bytes a row; one reservation instead of repeated growth.
    out.reserve(64 + values.size() * 112);
    appendRawHeader(out);
    RawRowWriter().append(out, values);
    return out;
}

namespace {

// Builds pieces 0..count-1 with `build` on two threads (this one and a helper) and hands
// them to `put` in order, on this thread; at most kInFlight pieces wait at once, each in a
// buffer that is reused. Whatever throws (a build on either thread, or put) stops both
// threads and is thrown here.
void buildInOrder(std::size_t count, std::size_t reserveBytes,
                  const std::function<void(std::size_t index, PieceText& out)>& build,
                  const std::function<void(std::string_view piece)>& put) {
    constexpr std::size_t kInFlight = 4;
    struct Slot {
        PieceText text;
        bool ready = false;
    };
    std::array<Slot, kInFlight> buffers;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t nextToBuild = 0;  // under `mutex`, as everything below
    std::size_t nextToPut = 0;
    bool stop = false;
    std::exception_ptr error;

    auto fail = [&](std::exception_ptr e) {
        const std::lock_guard lock(mutex);
        if (!error) error = e;
        stop = true;
        changed.notify_all();
    };
    // Claims the next piece whose slot is free; false when none is left or all stopped.
    auto claim = [&](std::unique_lock<std::mutex>& lock, std::size_t& index) {
        changed.wait(lock, [&] {
            return stop || nextToBuild >= count || nextToBuild < nextToPut + kInFlight;
        });
        if (stop || nextToBuild >= count) return false;
        index = nextToBuild++;
        return true;
    };
    auto buildOne = [&](std::size_t index) {
        Slot& slot = buffers[index % kInFlight];
        if (slot.text.capacity() < reserveBytes) slot.text.reserve(reserveBytes);
        slot.text.clear();
        build(index, slot.text);
        const std::lock_guard lock(mutex);
        slot.ready = true;
        changed.notify_all();
    };

    std::thread helper([&] {
        // Below the window's thread, as every operation's thread.
        ops::runInBackground();
        try {
            std::unique_lock lock(mutex);
            std::size_t index = 0;
            while (claim(lock, index)) {
                lock.unlock();
                buildOne(index);
                lock.lock();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });
    try {
        std::unique_lock lock(mutex);
        while (!stop && nextToPut < count) {
            Slot& next = buffers[nextToPut % kInFlight];
            if (next.ready) {
                // Put outside the lock: the helper goes on building meanwhile.
                lock.unlock();
                put(std::string_view(next.text.data(), next.text.size()));
                lock.lock();
                next.ready = false;
                ++nextToPut;
                changed.notify_all();
                continue;
            }
            // Build a piece too while the next one to put is not ready; else wait for it.
            if (nextToBuild < count && nextToBuild < nextToPut + kInFlight) {
                const std::size_t index = nextToBuild++;
                lock.unlock();
                buildOne(index);
                lock.lock();
                continue;
            }
            changed.wait(lock, [&] { return stop || next.ready; });
        }
    } catch (...) {
        fail(std::current_exception());
    }
    helper.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace

void rawDataCsvPieces(const std::vector<store::Value>& values,
                      const std::function<void(std::string_view piece)>& put,
                      std::size_t pieceBytes) {
    // About 100 bytes a row: rows per piece, and pieces made on two threads when there are
    // several.
    constexpr std::size_t kRowBytes = 100;
    const std::size_t rowsPerPiece = std::max<std::size_t>(1, pieceBytes / kRowBytes);
    const std::size_t pieces = (values.size() + rowsPerPiece - 1) / rowsPerPiece;
    // Each thread has its own row writer (and so its own zone and offset cache).
    std::string header;
    appendRawHeader(header);
    auto buildRows = [&values, &header, rowsPerPiece](std::size_t index, PieceText& out,
                                                      RawRowWriter& rows) {
        if (index == 0) out.assign(header.begin(), header.end());
        const std::size_t first = index * rowsPerPiece;
        const std::size_t last = std::min(values.size(), first + rowsPerPiece);
        rows.append(out, std::span(values).subspan(first, last - first));
    };
    const std::size_t reserveBytes = pieceBytes + pieceBytes / 2;
    if (pieces <= 2) {
        PieceText text;
        text.reserve(reserveBytes);
        RawRowWriter rows;
        for (std::size_t k = 0; k < std::max<std::size_t>(pieces, 1); ++k) {
            text.clear();
            buildRows(k, text, rows);
            put(std::string_view(text.data(), text.size()));
        }
        return;
    }
    // One row writer per thread, found by the thread's id.
    RawRowWriter writers[2];
    const std::thread::id caller = std::this_thread::get_id();
    buildInOrder(
        pieces, reserveBytes,
        [&](std::size_t index, PieceText& out) {
            buildRows(index, out, writers[std::this_thread::get_id() == caller ? 0 : 1]);
        },
        put);
}

}  // namespace rawdata
