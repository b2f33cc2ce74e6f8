#pragma once
// CSV reading and writing with the settings the product needs. Free of Qt.
// Text is UTF-8 throughout.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "csv/numbers.h"

namespace csv {

// ---- Reading -------------------------------------------------------------------------

// A parsed cell: text, or a number when the cell was not quoted and its text reads as one
// (readCellNumber in numbers.h: an integer, decimal or 0x hex, or failing that a
// floating-point number, NaN and Infinity included; white space at both ends aside).
using Cell = std::variant<std::string, std::int64_t, double>;
using Row = std::vector<Cell>;

struct ReaderSettings {
    char fieldDelimiter = ',';
    char textDelimiter = '"';
    std::string eol = "\r\n";  // the only row end; other line breaks are ordinary characters
    bool parseNumbers = true;
    // Cells kept per row; the fields after them are read past but not delivered, so a
    // hostile row cannot make one row's cells take unbounded memory. 0: no limit.
    std::size_t maxFields = 0;
};

// Lenient: malformed quoting is never an error. A final row end does not start a further
// row; an empty line inside the text is a row of one empty field.
std::vector<Row> parse(std::string_view text, const ReaderSettings& settings = {});

// The same rows handed one by one to `onRow`, without holding them all; the callback may
// move from the row it is given. Returning false stops the reading.
void forEachRow(std::string_view text, const ReaderSettings& settings,
                const std::function<bool(Row& row)>& onRow);

// A cell as it stands in the text, before number parsing: a view into the text, or into
// the reader's buffer when quotes had to be undone. Valid only during the callback.
struct CellView {
    std::string_view text;
    bool quoted = false;  // the cell began with the text delimiter
};

// The rows as views, without copying cells: the fastest way through a large file.
// Returning false stops the reading.
void forEachRowView(std::string_view text, const ReaderSettings& settings,
                    const std::function<bool(std::span<const CellView> cells)>& onRow);

// A row as readRows() delivers it.
struct RowView {
    std::span<const CellView> cells;  // at most settings.maxFields cells
    std::size_t fieldCount = 0;       // fields in the row, also those not delivered
    // The row's last field opened a quote that never closes: it ran to the end of the text.
    bool unclosedQuote = false;
};

// forEachRowView with what the reader learned about each row. Returning false stops.
void readRows(std::string_view text, const ReaderSettings& settings,
              const std::function<bool(const RowView& row)>& onRow);

// readRows over the first part of a longer text, for reading a file piece by piece: a row
// is delivered only once its row end lies in `text`; the row still open at its end is left
// for the next call, which passes it again followed by more of the file (its last call
// passes `last`, and then it reads as readRows). Returns the bytes read: up to the end of
// the last row delivered, its row end included (less than text.size() when a row is open
// there or onRow returned false). Feeding a file this way gives the rows readRows gives.
std::size_t readCompleteRows(std::string_view text, const ReaderSettings& settings, bool last,
                             const std::function<bool(const RowView& row)>& onRow);

// The cell parse() would deliver for a view.
Cell toCell(const CellView& cell, bool parseNumbers = true);
// cellTextView() for any cell; called by it for those that may read as numbers.
std::string_view numberCellTextView(const CellView& cell, std::string& scratch);
// The same cell's text (cellText(toCell(cell))) without building the cell: the view itself
// unless the cell reads as a number, whose shortest form is then put in `scratch`.
inline std::string_view cellTextView(const CellView& cell, std::string& scratch) {
    // Inline for the common cell, a text that starts with a letter: no number starts so but
    // "NaN" and "Infinity" (a name such as "Noah" or "Isla" is neither), nor a cell with
    // white space to trim.
    if (cell.quoted || cell.text.empty()) return cell.text;
    const char c = cell.text.front();
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
        if ((c != 'N' && c != 'I') || cell.text.size() < 2 ||
            cell.text[1] != (c == 'N' ? 'a' : 'n'))
            return cell.text;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
        return cell.text;
    }
    // And for a small count (a question's number, a year group): one or two digits without
    // a leading zero are their own shortest form.
    const std::size_t n = cell.text.size();
    if (c >= '1' && c <= '9' && (n == 1 || (n == 2 && cell.text[1] >= '0' && cell.text[1] <= '9')))
        return cell.text;
    return numberCellTextView(cell, scratch);
}

// A cell's text: text unchanged, integers as plain decimal, doubles in the shortest
// round-trip form with at least one digit after the point (1.5, 2.0).
std::string cellText(const Cell& cell);

// ---- Writing -------------------------------------------------------------------------

struct Null {};
// A value to write: null is written as "null".
using Field = std::variant<Null, std::string, std::int64_t, double>;
using OutRow = std::vector<Field>;

// Shortest text that reads back as the same double; whole values end in ".0";
// magnitudes >= 1e21 or < 1e-6 use exponent form (1e-7, 1e+21).
std::string formatDouble(double v);
std::string fieldText(const Field& f);

// Whether a field's text must be quoted: it holds ',', '"', CR or LF.
bool needsQuotes(std::string_view text);
// Appends one text field to `out` as write() and Writer write a text: guarded (formula_guard.h)
// and, when it holds ',', '"', CR or LF, quoted with quotes doubled.
void appendField(std::string& out, std::string_view text);
// The quoted form of `text` (quotes around it, each quote in it doubled) written at `p`,
// which has room for 2 * size + 2 bytes; returns the end.
char* putQuoted(char* p, std::string_view text);

// Fields joined by ","; texts guarded (formula_guard.h); a field holding ',', '"', CR or LF
// quoted with quotes doubled; rows joined by CR LF, none after the last row.
std::string write(const std::vector<OutRow>& rows);

// Incremental form of write() for large exports. Either add whole rows, or start a row
// with beginRow() and add its fields one by one (no copies of the field texts).
class Writer {
public:
    void addRow(const OutRow& row);
    void addRow(std::initializer_list<Field> row) { addRow(OutRow(row)); }

    void beginRow();
    void addText(std::string_view text);
    void addNull();
    // Starts a field whose text the caller appends to the returned text; only for texts
    // that never need quotes (no ',', '"', CR or LF), such as dates written by the caller.
    std::string& addUnquoted();
    void addInteger(std::int64_t v);
    void addDouble(double v);

    void reserve(std::size_t bytes) { m_text.reserve(bytes); }
    const std::string& text() const { return m_text; }
    std::string take() { return std::move(m_text); }

private:
    void separate() {
        if (m_rowFields++ > 0) m_text += ',';
    }
    std::string m_text;
    bool m_first = true;
    std::size_t m_rowFields = 0;
};

}  // namespace csv
