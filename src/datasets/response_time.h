#pragma once
// The import's reading of a response time: the accepted grammar, and a reader tuned for a
// file's rows, whose times of one occasion share their date and minute.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "record/value_text.h"
#include "store/value.h"

namespace rawdata {

// A response time in the accepted form: [+-]YYYY[YY][-]MM[-]DD, optionally [T ]HH[[:]MM
// [[:]SS[[.,]fraction]]], optionally a zone ([ ]Z, or [ ]+HH[[:]MM]). With a zone the
// result is UTC; without one it is the machine's local time; to the millisecond stored.
// Throws std::invalid_argument ("Invalid date format: " + text) otherwise, and also for
// values out of the calendar's range (month 13, 30 February, 25 o'clock) and for instants
// more than 100,000,000 days from 1970-01-01 (years beyond about 275760).
store::DateTime parseResponseTime(std::string_view text);
// The same without the exception: std::nullopt where parseResponseTime throws.
std::optional<store::DateTime> readResponseTime(std::string_view text);
// The same with the local zone of a whole file (the same result; TZ read once).
std::optional<store::DateTime> readResponseTime(std::string_view text, valuetext::LocalZone& zone);
// Reads the response times of one file, in its order, as readResponseTime does. The rows of
// an occasion share its date and minute: a time of the usual shape ("2024-03-01T09:15:00",
// a fraction and "Z" allowed) that starts as the last one did reads only its seconds on.
class ResponseTimeReader {
public:
    std::optional<store::DateTime> read(std::string_view text);
    // The time when the text is the last minute's 16 bytes and then ":SS" with an optional
    // fraction and "Z", read as read() reads it; std::nullopt for any other text. Such a text
    // is no number and has no white space to trim: a cell's bytes may be given as they are.
    std::optional<store::DateTime> readInLastMinute(std::string_view text);

private:
    // The instant of a time `micros` into the last minute, in UTC ("Z") or local time.
    std::optional<store::DateTime> instantInMinute(std::int64_t micros, bool utc);
    // The last minute is now the one whose wall clock starts at `minuteMicros`.
    void startMinute(std::int64_t minuteMicros);

    valuetext::LocalZone m_zone;          // TZ read once, each minute's offset looked up once
    std::array<char, 16> m_minuteText{};  // "2024-03-01T09:15" of the last such time
    bool m_hasMinute = false;
    std::int64_t m_minuteMicros = 0;  // its wall clock (valuetext::wallClockMicros)
    // What a local time in the minute is shifted by to its instant, and whether that holds
    // for the whole minute (not one in which the zone's offset changes).
    std::int64_t m_localShift = 0;
    bool m_localShiftHolds = false;
};

}  // namespace rawdata
