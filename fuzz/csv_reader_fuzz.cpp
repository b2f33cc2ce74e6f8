// Fuzzes the CSV reader. The first three bytes choose the reader settings (field delimiter,
// text delimiter, flags: bit 0 rows end in LF instead of CR LF, bit 1 numbers are parsed,
// bits 4-7 after how many rows a second reading stops); the rest is the text.
//
// Checks that the reader gives the rows of the plain one (csv_plain.h), whole and in pieces,
// with and without a cell limit; that the view reader, forEachRow and parse() agree, that
// stopping early keeps the rows before, that cellTextView is cellText(toCell), and that writing
// what was read and reading it back gives the same texts and the same numbers. The text also goes
// through the UTF-8 check, which must judge it as the plain check does.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "base/utf8_plain.h"
#include "csv/csv.h"
#include "csv/csv_plain.h"
#include "csv/formula_guard.h"
#include "fuzz_check.h"

namespace {

using fuzzcheck::check;

struct ViewCell {
    std::string text;
    bool quoted = false;
};
using ViewRow = std::vector<ViewCell>;

bool sameCell(const csv::Cell& a, const csv::Cell& b) {
    if (a.index() != b.index()) return false;
    if (auto d = std::get_if<double>(&a)) {
        const double e = std::get<double>(b);
        if (std::isnan(*d)) return std::isnan(e);
        return *d == e && std::signbit(*d) == std::signbit(e);
    }
    return a == b;
}

std::vector<ViewRow> viewRows(std::string_view text, const csv::ReaderSettings& settings) {
    std::vector<ViewRow> rows;
    std::string scratch;
    csv::forEachRowView(text, settings, [&](std::span<const csv::CellView> cells) {
        check(!cells.empty(), "a row has at least one cell");
        ViewRow row;
        for (const csv::CellView& c : cells) {
            // The text form without building the cell is the cell's text.
            const std::string_view fast = csv::cellTextView(c, scratch);
            check(fast == csv::cellText(csv::toCell(c, true)), "cellTextView == cellText(toCell)");
            row.push_back({std::string(c.text), c.quoted});
        }
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

// Texts written with csv::write read back unchanged (numbers off) but for the formula guard,
// which the import's withoutFormulaGuard takes off again; unless the last row is one empty
// field: that row is an empty last line, which starts no row.
void checkTextRoundTrip(const std::vector<ViewRow>& rows) {
    if (rows.empty()) return;
    if (rows.back().size() == 1 && rows.back()[0].text.empty()) return;
    std::vector<csv::OutRow> out;
    for (const ViewRow& r : rows) {
        csv::OutRow o;
        for (const ViewCell& c : r) o.emplace_back(c.text);
        out.push_back(std::move(o));
    }
    csv::ReaderSettings plain;
    plain.parseNumbers = false;
    const std::vector<csv::Row> back = csv::parse(csv::write(out), plain);
    check(back.size() == rows.size(), "written rows read back: row count");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        check(back[i].size() == rows[i].size(), "written rows read back: cell count");
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            const std::string& given = rows[i][j].text;
            const std::string& text = std::get<std::string>(back[i][j]);
            check(text == (csv::startsFormula(given) ? csv::kFormulaGuard + given : given),
                  "written rows read back: cell text");
            // A given text that looks guarded itself ("'=x") is the one that does not return.
            if (csv::withoutFormulaGuard(given) == given)
                check(csv::withoutFormulaGuard(text) == given,
                      "written rows read back: the text given");
        }
    }
}

// A number written by the writer reads back as the same number.
void checkNumberRoundTrip(const csv::Cell& cell) {
    csv::Field f;
    if (auto i = std::get_if<std::int64_t>(&cell))
        f = *i;
    else if (auto d = std::get_if<double>(&cell))
        f = *d;
    else
        return;
    const std::vector<csv::Row> back = csv::parse(csv::write({{f}}));
    check(back.size() == 1 && back[0].size() == 1, "a written number is one cell");
    check(sameCell(back[0][0], cell), "a written number reads back as the same number");
}

// What readRows (or readCompleteRows fed `piece` bytes at a time, when not 0) delivers is
// what the plain reader gives: the same rows, cells, field counts and unclosed quotes.
void checkAgainstPlain(std::string_view text, const csv::ReaderSettings& settings,
                       std::size_t piece) {
    const std::vector<csv::PlainRow> plain = csv::readRowsPlain(text, settings);
    std::size_t index = 0;
    auto onRow = [&](const csv::RowView& row) {
        check(index < plain.size(), "plain reader: no extra rows");
        const csv::PlainRow& want = plain[index++];
        check(row.fieldCount == want.fieldCount, "plain reader: field count");
        check(row.unclosedQuote == want.unclosedQuote, "plain reader: unclosed quote");
        check(row.cells.size() == want.cells.size(), "plain reader: cell count");
        for (std::size_t j = 0; j < row.cells.size(); ++j) {
            check(row.cells[j].text == want.cells[j].text, "plain reader: cell text");
            check(row.cells[j].quoted == want.cells[j].quoted, "plain reader: quoted");
        }
        return true;
    };
    if (piece == 0) {
        csv::readRows(text, settings, onRow);
    } else {
        std::string buffer;
        for (std::size_t pos = 0;;) {
            buffer.append(text.substr(pos, piece));
            pos = std::min(text.size(), pos + piece);
            const bool last = pos == text.size();
            const std::size_t read = csv::readCompleteRows(buffer, settings, last, onRow);
            check(read <= buffer.size(), "in pieces: no more read than given");
            buffer.erase(0, read);
            if (last) break;
        }
    }
    check(index == plain.size(), "plain reader: every row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    csv::ReaderSettings settings;
    settings.fieldDelimiter = static_cast<char>(data[0]);
    settings.textDelimiter = static_cast<char>(data[1]);
    settings.eol = (data[2] & 1) ? "\n" : "\r\n";
    settings.parseNumbers = (data[2] & 2) != 0;
    const std::size_t stopAfter = (data[2] >> 4) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    check(base::isValidUtf8(text) == base::isValidUtf8Plain(text),
          "the UTF-8 check judges as the plain one");

    checkAgainstPlain(text, settings, 0);
    checkAgainstPlain(text, settings, (data[2] >> 4) + 1);

    const std::vector<ViewRow> views = viewRows(text, settings);
    check(text.empty() == views.empty(), "only an empty text has no rows");

    const std::vector<csv::Row> rows = csv::parse(text, settings);
    check(rows.size() == views.size(), "parse() and forEachRowView: row count");
    const std::vector<csv::PlainRow> plain = csv::readRowsPlain(text, settings);
    check(plain.size() == rows.size(), "parse() and the plain reader: row count");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        check(plain[i].cells.size() == rows[i].size(), "parse() and the plain reader: cells");
        for (std::size_t j = 0; j < rows[i].size(); ++j)
            check(sameCell(rows[i][j], plain[i].cells[j].value),
                  "parse() and the plain reader: the cell's value");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        check(rows[i].size() == views[i].size(), "parse() and forEachRowView: cell count");
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            const csv::CellView v{views[i][j].text, views[i][j].quoted};
            check(sameCell(rows[i][j], csv::toCell(v, settings.parseNumbers)),
                  "parse() cell == toCell(view)");
            if (!settings.parseNumbers) {
                check(std::holds_alternative<std::string>(rows[i][j]), "numbers off: only texts");
            }
            checkNumberRoundTrip(rows[i][j]);
            (void)csv::readInteger(views[i][j].text);
        }
    }

    // With a cell limit the same rows come, cut to the limit, each with its true field
    // count; only the last row can hold a quote that never closes.
    csv::ReaderSettings limited = settings;
    limited.maxFields = (data[2] >> 2 & 3) + 1;
    checkAgainstPlain(text, limited, 0);
    std::size_t index = 0;
    csv::readRows(text, limited, [&](const csv::RowView& row) {
        check(index < views.size(), "limited: no extra rows");
        const ViewRow& full = views[index];
        check(row.fieldCount == full.size(), "limited: the true field count");
        check(row.cells.size() == std::min(full.size(), limited.maxFields), "limited: cells cut");
        for (std::size_t j = 0; j < row.cells.size(); ++j)
            check(row.cells[j].text == full[j].text, "limited: the same cells");
        check(!row.unclosedQuote || index + 1 == views.size(), "an unclosed quote ends the text");
        ++index;
        return true;
    });
    check(index == views.size(), "limited: every row");

    // forEachRow stops when told and has handed over the rows before in full.
    std::size_t seen = 0;
    csv::forEachRow(text, settings, [&](csv::Row& row) {
        check(seen < rows.size() && row.size() == rows[seen].size(), "forEachRow row");
        ++seen;
        return seen < stopAfter;
    });
    check(seen == std::min(stopAfter, rows.size()), "forEachRow stops when told");

    checkTextRoundTrip(views);

    // Any double's text form reads back as the same double.
    if (size >= 11) {
        double d;
        std::memcpy(&d, data + size - 8, sizeof d);
        const csv::Cell cell = csv::toCell(csv::CellView{csv::formatDouble(d), false});
        check(sameCell(cell, csv::Cell(d)), "formatDouble reads back");
    }
    return 0;
}
