#pragma once
// Which row end a text's rows have. Files saved on Windows end their rows with CR LF, and a
// CR LF anywhere settles it; a text that has LF but no CR LF at all was saved elsewhere and
// ends its rows with LF. A text without either has one row, and CR LF is as good as any.

#include <string_view>

namespace csv {

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kLf = "\n";

// The row end of a whole text: kCrLf, unless the text has no CR LF and has an LF, then kLf.
std::string_view rowEndOf(std::string_view text);

// The same over a text read piece after piece (a CR LF may be split between two pieces),
// without keeping the pieces.
class RowEndFinder {
public:
    void add(std::string_view piece);
    // Whether no later piece can change rowEnd() (a CR LF was seen).
    bool decided() const { return m_crLf; }
    // Of the pieces added so far.
    std::string_view rowEnd() const { return m_lf && !m_crLf ? kLf : kCrLf; }

private:
    bool m_crLf = false;
    bool m_lf = false;
    char m_previous = 0;  // the last byte of the pieces so far
};

}  // namespace csv
