#pragma once
// The reader's rules read plainly, one byte at a time: the reference that the fast reader
// (csv.h: readRows, readCompleteRows, forEachRowView, parse) is held to by the tests and
// the fuzz target. Shares none of the fast reader's code but the reading of a cell's
// number (numbers.h). Slow and holding every row at once: not for reading files.
//
// The rules, for any ReaderSettings:
// - Rows end at the row end (settings.eol, "\r\n" when empty), the first place where its
//   bytes stand whole outside a quoted part; any other line break is an ordinary byte. A
//   final row end starts no further row; an empty text has no rows; an empty line inside
//   the text is a row of one empty field.
// - Fields end at the field delimiter, which wins over a row end that starts with it.
// - A field that begins with the text delimiter is quoted: it runs to the next text
//   delimiter that is not doubled (a doubled one stands for one), and whatever follows up
//   to the field's end still belongs to it, quotes as ordinary bytes. A quote that never
//   closes takes the rest of the text. A text delimiter anywhere else is ordinary.
// - A delimiter at the very end of the text opens one more, empty field.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv.h"

namespace csv {

struct PlainCell {
    std::string text;     // CellView::text: quotes undone
    bool quoted = false;  // CellView::quoted
    Cell value;           // the cell parse() delivers, numbers read as settings.parseNumbers says
};

struct PlainRow {
    std::vector<PlainCell> cells;  // RowView::cells: at most settings.maxFields (0: all)
    std::size_t fieldCount = 0;    // RowView::fieldCount
    bool unclosedQuote = false;    // RowView::unclosedQuote
};

std::vector<PlainRow> readRowsPlain(std::string_view text, const ReaderSettings& settings);

}  // namespace csv
