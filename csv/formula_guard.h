#pragma once
// The formula guard of every CSV export. Names and answers are typed by students, and a
// spreadsheet runs a cell that starts with '=', '+', '-', '@', a tab or a CR as a formula:
// the writer puts kFormulaGuard in front of every text field that starts so (appendField,
// Writer::addText, a std::string Field), the common defence. Numbers are never guarded, nor
// is the text form of a value that is no text (appendValueField). The import takes the
// guard off again (withoutFormulaGuard), so that an export reads back as it was written.

#include <cstddef>
#include <string>
#include <string_view>

namespace csv {

inline constexpr char kFormulaGuard = '\'';

constexpr bool startsFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

// A cell's text as the writer was given it: without its first character when that is the
// guard and a formula starts after it. (A typed text "'=x" therefore reads as "=x".)
constexpr std::string_view withoutFormulaGuard(std::string_view cell) {
    if (cell.size() >= 2 && cell.front() == kFormulaGuard && startsFormula(cell.substr(1)))
        cell.remove_prefix(1);
    return cell;
}

// At most the bytes of a text field of `size` bytes: guarded, quoted, every byte a quote.
constexpr std::size_t maxTextFieldBytes(std::size_t size) { return 2 * size + 3; }

// The text field as appendField writes it, at `p`, which has room for
// maxTextFieldBytes(text.size()) bytes; returns the end.
char* putTextField(char* p, std::string_view text);

// Appends the text form of a value that is no text (a date and time, an integer too large
// for 64 bits): quoted when needed, never guarded.
void appendValueField(std::string& out, std::string_view text);

}  // namespace csv
