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
#include "operations/error_text.h"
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

// Makes a file's rows into pieces of records, one member per step: a row, a failure,
// handing a piece on. The piece it fills and the bytes read belong to the caller, who hands
// on the last piece (also when a step throws).
class RowProcessor {
public:
    RowProcessor(FileChunk& chunk, std::uint64_t& bytesRead, std::size_t chunkRecords,
                 const std::function<bool(FileChunk&& chunk)>& onChunk, RecordsMade made)
        : m_chunk(chunk),
          m_bytesRead(bytesRead),
          m_chunkRecords(chunkRecords),
          m_onChunk(onChunk),
          m_byParser(made == RecordsMade::ByParser) {
        reserve();
    }

    void run(const ReadRows& readRowsOf) {
        csv::ReaderSettings settings;
        settings.maxFields = kMaxFieldsPerRow;
        readRowsOf(settings, m_bytesRead, [this](const csv::RowView& view) { return row(view); });
        m_chunk.empty = m_rowNumber == 0;
        if (!m_stopped && m_chunk.error.isEmpty() && m_rowNumber > 1 && m_recordsMade == 0 &&
            m_failuresSeen == 0)
            m_chunk.error = QStringLiteral(
                                "None of its %1 rows could be imported: each has fewer "
                                "than 11 fields or no response time.")
                                .arg(m_rowNumber - 1);
    }

private:
    // One row of the file; false when the reading is to stop.
    bool row(const csv::RowView& view) {
        const std::uint32_t number = m_rowNumber++;
        if (view.unclosedQuote) {
            // The rest of the file went into one field: that row is no record, and whatever
            // rows the file meant to hold after it are lost to the reader.
            m_chunk.error = QStringLiteral(
                                "A quoted field that begins in row %1 never closes, so the "
                                "rest of the file could not be read.")
                                .arg(std::uint64_t{number} + 1);
            return false;
        }
        if (number == 0) return header(view);
        const std::span<const csv::CellView> cells = view.cells;
        if (view.fieldCount > kMaxFieldsPerRow) {
            fail(view, RowFailure::TooWide, [&] {
                return QStringLiteral("The row has %1 fields; at most %2 can be read.")
                    .arg(view.fieldCount)
                    .arg(kMaxFieldsPerRow);
            });
            return true;
        }
        if (cells.size() < kSurveyFieldCount) {
            ++m_chunk.skipped;
            return true;
        }
        // Most times read in the last one's minute straight from the cell's bytes; the
        // others are the cell's text, trimmed.
        const csv::CellView& timeCell = cells[fieldIndex(SurveyField::ResponseTime)];
        std::optional<store::DateTime> when = m_times.readInLastMinute(timeCell.text);
        std::string_view time = timeCell.text;
        if (!when) {
            time = trimText(csv::cellTextView(timeCell, m_scratch));
            if (time.empty()) {
                ++m_chunk.skipped;
                return true;
            }
            when = m_times.read(time);
        }
        if (!when) {
            fail(view, RowFailure::ResponseTime, [&] {
                return QStringLiteral("Invalid date format: ") + valuetext::fromUtf8(time);
            });
            return true;
        }
        try {
            if (!record(cells, *when)) {
                m_stopped = true;
                return false;
            }
        } catch (const std::exception& e) {
            fail(view, RowFailure::Other, [&] { return ops::errorText(e); });
        }
        if (m_chunk.size() >= m_chunkRecords) m_stopped = !handOn();
        return !m_stopped;
    }

    // The header row: another kind of file fails as a whole, before any row of it is stored.
    bool header(const csv::RowView& view) {
        if (auto why = notSurveyExport(view.cells)) {
            m_chunk.error = *why;
            m_chunk.notSurveyExport = true;
            return false;
        }
        return true;
    }

    // The record of a row whose time was read, added to the piece; false when a piece handed
    // on before it stopped the reading.
    bool record(std::span<const csv::CellView> cells, store::DateTime when) {
        // The columns are the record's fields in order.
        SurveyResponse::Parts parts;
        parts.responseTime = when;
        m_texts.startRecord();
        // A piece's parts refer to one pool: a new one starts a new piece.
        if (!m_byParser && m_chunk.pool.get() != &m_texts.pool()) {
            if (!m_chunk.parts.empty() && !handOn()) return false;
            m_chunk.pool = PoolRef(&m_texts.pool());
        }
        forEachSurveyField(
            [&]<std::size_t I>() { readField<I>(cells, m_texts, m_scratch, parts); });
        // Hashed here, off the UI thread, where the duplicate check only looks it up.
        m_chunk.hashes.push_back(responseHash(parts, m_texts));
        if (m_byParser)
            m_chunk.records.push_back(makeSurveyResponse(m_texts.pool(), parts));
        else
            m_chunk.parts.push_back(parts);
        ++m_recordsMade;
        return true;
    }

    // A failed row. Only the listed failures pay for their texts: a file of millions of bad
    // rows costs a count.
    template <typename ErrorText>
    void fail(const csv::RowView& view, RowFailure kind, ErrorText errorText) {
        if (m_failuresSeen++ < kMaxListedFailures) {
            m_chunk.failures.push_back({kind, std::uint64_t{m_rowNumber},
                                        static_cast<int>(view.fieldCount), rowText(view),
                                        capped(errorText())});
        } else {
            ++m_chunk.unlistedFailures;
            ++m_chunk.unlistedByKind[static_cast<std::size_t>(kind)];
        }
    }

    // A piece's lists take their full size at once rather than doubling up to it.
    void reserve() {
        const std::size_t n = std::min<std::size_t>(m_chunkRecords, 8192);
        if (m_byParser)
            m_chunk.records.reserve(n);
        else
            m_chunk.parts.reserve(n);
        m_chunk.hashes.reserve(n);
    }

    // Hands the piece on and starts the next; false when the reading is to stop.
    bool handOn() {
        m_chunk.bytesRead = m_bytesRead;
        const bool more = m_onChunk(std::move(m_chunk));
        m_chunk = FileChunk();
        reserve();
        return more;
    }

    FileChunk& m_chunk;
    std::uint64_t& m_bytesRead;
    const std::size_t m_chunkRecords;
    const std::function<bool(FileChunk&& chunk)>& m_onChunk;
    const bool m_byParser;
    // Repeated cell texts are interned once per file; records refer to them.
    TextInterner m_texts;
    // TZ read once for the file, and each minute's offset looked up once.
    ResponseTimeReader m_times;
    std::string m_scratch;
    std::uint32_t m_rowNumber = 0;
    std::uint64_t m_recordsMade = 0;
    std::uint64_t m_failuresSeen = 0;
    bool m_stopped = false;
};

}  // namespace

SurveyResponsePtr FileChunk::makeRecord(std::size_t i) const {
    return makeSurveyResponse(*pool, parts[i]);
}

void processRows(const ReadRows& readRowsOf, std::size_t chunkRecords,
                 const std::function<bool(FileChunk&& chunk)>& onChunk, RecordsMade made) {
    FileChunk chunk;
    std::uint64_t bytesRead = 0;
    try {
        RowProcessor(chunk, bytesRead, chunkRecords, onChunk, made).run(readRowsOf);
    } catch (const std::exception& e) {
        chunk.error = ops::errorText(e);
    }
    chunk.last = true;
    chunk.bytesRead = bytesRead;
    onChunk(std::move(chunk));
}

}  // namespace rawdata
