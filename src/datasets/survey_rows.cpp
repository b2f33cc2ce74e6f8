#include "datasets/survey_rows.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/large_memory.h"
#include "csv/formula_guard.h"
#include "datasets/import_header.h"
#include "datasets/response_time.h"
#include "record/value_text.h"

namespace rawdata {

namespace {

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

QString rowText(const csv::Row& row) {
    return joinedRow(row.size(), false,
                     [&](std::size_t i) { return valuetext::fromUtf8(csv::cellText(row[i])); });
}

namespace {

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

}  // namespace

SurveyResponsePtr FileChunk::makeRecord(std::size_t i) const {
    return makeSurveyResponse(*pool, parts[i]);
}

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

}  // namespace rawdata
