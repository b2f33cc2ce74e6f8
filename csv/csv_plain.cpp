/*
 * Cuts a text into rows and cells with one index that only moves forward: each outer pass makes a
 * row, each inner pass a cell, whose finished text plainValue turns into a value.
 */
#include "csv/csv_plain.h"

#include <utility>

#include "csv/numbers.h"

namespace csv {

namespace {

// Quotes keep a cell text: a bare 12 gives an integer and 1.0 a double, but a quoted 12 stays
// text.
Cell plainValue(const std::string& text, bool quoted, bool parseNumbers) {
    if (parseNumbers && !quoted) {
        if (const std::optional<Number> n = readCellNumber(text)) {
            if (const auto* i = std::get_if<std::int64_t>(&*n)) return *i;
            return std::get<double>(*n);
        }
    }
    return text;
}

}  // namespace

std::vector<PlainRow> readRowsPlain(std::string_view t, const ReaderSettings& settings) {
    const char fd = settings.fieldDelimiter;
    const char qd = settings.textDelimiter;
    const std::string_view eol = settings.eol.empty() ? std::string_view("\r\n") : settings.eol;
    const std::size_t maxFields = settings.maxFields;

    std::vector<PlainRow> rows;
    std::size_t i = 0;
    // Near the end substr returns fewer bytes, so half a row end there compares unequal and counts
    // as ordinary text.
    auto atRowEnd = [&] { return t.substr(i, eol.size()) == eol; };
    while (i < t.size()) {
        PlainRow row;
        for (;;) {
            PlainCell cell;
            cell.quoted = i < t.size() && t[i] == qd;
            if (cell.quoted) {
                for (++i;; ++i) {
                    if (i == t.size()) {
                        row.unclosedQuote = true;
                        break;
                    }
                    if (t[i] != qd) {
                        cell.text += t[i];
                    } else if (i + 1 < t.size() && t[i + 1] == qd) {
                        cell.text += qd;
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
            }
            // Unquoted, or after the closing quote: up to the delimiter or the row end.
            while (i < t.size() && t[i] != fd && !atRowEnd()) cell.text += t[i++];
            ++row.fieldCount;
            // Fields past the limit are still scanned and counted: with maxFields 2, "a,b,c" keeps
            // two cells and has fieldCount 3.
            if (maxFields == 0 || row.fieldCount <= maxFields) {
                cell.value = plainValue(cell.text, cell.quoted, settings.parseNumbers);
                row.cells.push_back(std::move(cell));
            }
            if (i == t.size() || t[i] != fd) break;
            ++i;  // the delimiter: a field follows, an empty one at the very end
        }
        rows.push_back(std::move(row));
        // Short of the text's end, the inner loop stops only at a row end, so this skips exactly
        // that.
        if (i < t.size()) i += eol.size();
    }
    return rows;
}

}  // namespace csv
