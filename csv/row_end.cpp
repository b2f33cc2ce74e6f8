#include "csv/row_end.h"

namespace csv {

std::string_view rowEndOf(std::string_view text) {
    RowEndFinder finder;
    finder.add(text);
    return finder.rowEnd();
}

void RowEndFinder::add(std::string_view piece) {
    if (piece.empty()) return;
    // A CR LF holds an LF: only a piece with one can settle anything.
    if (!m_crLf && piece.find('\n') != std::string_view::npos) {
        m_lf = true;
        m_crLf = (m_previous == '\r' && piece.front() == '\n') ||
                 piece.find(kCrLf) != std::string_view::npos;
    }
    m_previous = piece.back();
}

}  // namespace csv
