#include "csv/csv.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "base/simd.h"
#include "csv/formula_guard.h"
#ifdef KORVELA_SSE2
#include <emmintrin.h>
#endif

namespace csv {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits with an optional '-', no leading zero and no "-0", few enough to fit in
// 64 bits: such a text is the shortest form of the integer it reads as.
bool isPlainInteger(std::string_view s) {
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 18) return false;
    if (digits.front() == '0' && (digits.size() > 1 || digits.size() != s.size())) return false;
    for (const char c : digits)
        if (!isDigit(c)) return false;
    return true;
}

Cell makeCell(std::string&& text, bool quoted, bool parseNumbers) {
    if (parseNumbers && !quoted && !text.empty()) {
        if (const std::optional<Number> n = readCellNumber(text)) {
            if (const auto* i = std::get_if<std::int64_t>(&*n)) return *i;
            return std::get<double>(*n);
        }
    }
    return Cell(std::move(text));
}

}  // namespace

std::vector<Row> parse(std::string_view text, const ReaderSettings& settings) {
    std::vector<Row> rows;
    forEachRow(text, settings, [&rows](Row& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

void forEachRow(std::string_view text, const ReaderSettings& settings,
                const std::function<bool(Row& row)>& onRow) {
    Row row;
    forEachRowView(text, settings, [&](std::span<const CellView> cells) {
        row.clear();
        row.reserve(cells.size());
        for (const CellView& c : cells) row.push_back(toCell(c, settings.parseNumbers));
        return onRow(row);
    });
}

Cell toCell(const CellView& cell, bool parseNumbers) {
    return makeCell(std::string(cell.text), cell.quoted, parseNumbers);
}

std::string_view numberCellTextView(const CellView& cell, std::string& scratch) {
    if (cell.quoted || cell.text.empty()) return cell.text;
    if (isPlainInteger(cell.text)) return cell.text;  // already its own shortest form
    const std::optional<Number> n = readCellNumber(cell.text);
    if (!n) return cell.text;
    if (const auto* i = std::get_if<std::int64_t>(&*n)) {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *i);
        scratch.assign(buf, end);
        return scratch;
    }
    scratch = formatDouble(std::get<double>(*n));
    return scratch;
}

void forEachRowView(std::string_view text, const ReaderSettings& settings,
                    const std::function<bool(std::span<const CellView> cells)>& onRow) {
    readRows(text, settings, [&onRow](const RowView& row) { return onRow(row.cells); });
}

void readRows(std::string_view text, const ReaderSettings& settings,
              const std::function<bool(const RowView& row)>& onRow) {
    readCompleteRows(text, settings, true, onRow);
}

namespace {

// Finds the bytes that may end an unquoted field (the field delimiter and the row end's first
// byte) a block of 64 bytes at a time: one mask of where they lie serves every field in the
// block, where a search per field would load and compare its bytes again.
class FieldEndFinder {
public:
    FieldEndFinder(char fieldDelimiter, char rowEnd, const char* begin, const char* end)
        : m_fd(fieldDelimiter),
          m_eol0(rowEnd),
#ifdef KORVELA_SSE2
          m_fds(_mm_set1_epi8(fieldDelimiter)),
          m_eol0s(_mm_set1_epi8(rowEnd)),
#endif
          m_block(begin),
          m_blockEnd(begin),
          m_end(end) {
    }

    // The first such byte at or after p (never before the last one asked for), or the end.
    const char* next(const char* p) {
        for (;;) {
            if (p < m_blockEnd) {
                const std::uint64_t ahead = m_bits >> static_cast<unsigned>(p - m_block);
                if (ahead) return p + std::countr_zero(ahead);
                p = m_blockEnd;
            }
            if (p == m_end) return p;
            load(p);
        }
    }

private:
    // The block from p: 64 bytes, or what is left of the text.
    void load(const char* p) {
        m_block = p;
        m_bits = 0;
        if (m_end - p >= 64) {
            m_blockEnd = p + 64;
#ifdef KORVELA_SSE2
            auto hits = [&](int k) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi8(bytes, m_fds), _mm_cmpeq_epi8(bytes, m_eol0s))))};
            };
            m_bits = hits(0) | hits(1) << 16 | hits(2) << 32 | hits(3) << 48;
            return;
#endif
        } else {
            m_blockEnd = m_end;
        }
        for (const char* q = p; q < m_blockEnd; ++q)
            if (*q == m_fd || *q == m_eol0) m_bits |= std::uint64_t{1} << (q - p);
    }

    const char m_fd;
    const char m_eol0;
#ifdef KORVELA_SSE2
    const __m128i m_fds;
    const __m128i m_eol0s;
#endif
    const char* m_block;     // the block's first byte
    const char* m_blockEnd;  // past its last
    const char* const m_end;
    std::uint64_t m_bits = 0;  // bit i: the byte at m_block + i may end a field
};

// Reads the rows of readCompleteRows one step per member: a plain cell, a quoted field, the
// end of a row. A row's cells are views of the text, except those whose quotes had to be
// undone: they are built in m_arena, and their views made once the row is complete (the
// arena may move meanwhile).
class RowScanner {
public:
    RowScanner(std::string_view text, const ReaderSettings& settings, bool last,
               const std::function<bool(const RowView& row)>& onRow)
        : m_text(text),
          m_fd(settings.fieldDelimiter),
          m_qd(settings.textDelimiter),
          m_eol(settings.eol.empty() ? std::string_view("\r\n") : settings.eol),
          m_p(text.data()),
          m_end(text.data() + text.size()),
          m_ends(m_fd, m_eol.front(), m_p, m_end),
          m_maxFields(settings.maxFields ? settings.maxFields
                                         : std::numeric_limits<std::size_t>::max()),
          m_room(std::min(m_maxFields, m_cells.size())),
          m_last(last),
          m_onRow(onRow) {}

    // The bytes read: up to the end of the last row delivered.
    std::size_t run() {
        const char* rowStart = m_p;
        while (true) {
            const Stop stop = m_p < m_end && *m_p == m_qd ? quotedField() : cell();
            if (stop == Stop::AtDelimiter) {
                ++m_p;
                continue;
            }
            if (stop == Stop::AtTextEnd) {
                // Without its row end the row may go on in the text that follows.
                if (!m_last) return offset(rowStart);
                rowEnd();
                break;
            }
            m_p += m_eol.size();
            rowStart = m_p;
            if (!rowEnd()) break;
            if (m_p == m_end) break;  // a final row end starts no further row
        }
        return offset(m_p);
    }

private:
    // What ended a field.
    enum class Stop { AtDelimiter, AtRowEnd, AtTextEnd };

    struct ArenaCell {
        std::size_t index;
        std::size_t offset;
        std::size_t size;
    };

    std::size_t offset(const char* q) const { return static_cast<std::size_t>(q - m_text.data()); }

    // Whether the row end starts at q, whose byte is its first.
    bool restOfEol(const char* q) const {
        if (m_eol.size() == 1) return true;
        if (static_cast<std::size_t>(m_end - q) < m_eol.size() || q[1] != m_eol[1]) return false;
        return m_eol.size() == 2 || std::memcmp(q + 2, m_eol.data() + 2, m_eol.size() - 2) == 0;
    }

    // Moves to the next delimiter or row end, or to the end of the text, and says which.
    Stop skipToFieldEnd() {
        for (;;) {
            m_p = m_ends.next(m_p);
            if (m_p == m_end) return Stop::AtTextEnd;
            if (*m_p == m_fd) return Stop::AtDelimiter;
            if (restOfEol(m_p)) return Stop::AtRowEnd;
            ++m_p;  // the row end's first byte alone is an ordinary one
        }
    }

    // An unquoted cell, up to its delimiter or row end. Inline for the common one, that a
    // delimiter or the row end ends at once.
    Stop cell() {
        const char* begin = m_p;
        m_p = m_ends.next(m_p);
        const Stop stop = m_p == m_end     ? Stop::AtTextEnd
                          : *m_p == m_fd   ? Stop::AtDelimiter
                          : restOfEol(m_p) ? Stop::AtRowEnd
                                           : skipToFieldEnd();
        addCell(begin, m_p, false);
        return stop;
    }

    // A quoted field: runs to the closing quote ("" stands for one quote), then whatever
    // follows up to the delimiter still belongs to it; an unclosed quote takes the rest.
    Stop quotedField() {
        ++m_p;
        const char* begin = m_p;
        const std::size_t arenaOffset = m_arena.size();
        bool copied = false;
        auto copyUpTo = [&](const char* from, const char* to) {
            if (!copied) {
                m_arena.append(begin, from);
                copied = true;
            }
            m_arena.append(from, to);
        };
        while (m_p < m_end) {
            const char* q = static_cast<const char*>(
                std::memchr(m_p, m_qd, static_cast<std::size_t>(m_end - m_p)));
            if (!q) break;
            if (q + 1 < m_end && q[1] == m_qd) {  // doubled quote
                copyUpTo(m_p, q + 1);
                m_p = q + 2;
                continue;
            }
            if (copied) m_arena.append(m_p, q);
            const char* closing = q;
            m_p = q + 1;
            const char* rest = m_p;
            const Stop stop = skipToFieldEnd();
            if (m_p != rest) {
                if (!copied) m_arena.append(begin, closing);
                copied = true;
                m_arena.append(rest, m_p);
            }
            if (copied)
                addArenaCell(arenaOffset);
            else
                addCell(begin, closing, true);
            return stop;
        }
        // Unclosed.
        m_unclosed = true;
        if (copied) {
            m_arena.append(m_p, m_end);
            addArenaCell(arenaOffset);
        } else {
            addCell(begin, m_end, true);
        }
        m_p = m_end;
        return Stop::AtTextEnd;
    }

    // Hands the row over and starts the next; false when the reading stops.
    bool rowEnd() {
        for (const ArenaCell& a : m_arenaCells)
            m_cells[a.index].text = std::string_view(m_arena).substr(a.offset, a.size);
        const bool more = m_onRow(
            RowView{std::span<const CellView>(m_cells.data(), std::min(m_fieldCount, m_maxFields)),
                    m_fieldCount, m_unclosed});
        m_arenaCells.clear();
        m_arena.clear();
        m_fieldCount = 0;
        return more;
    }

    // Whether the field now counted has its cell; makes room for it.
    bool delivered() {
        if (m_fieldCount >= m_maxFields) return false;
        m_cells.resize(2 * m_cells.size());
        m_room = std::min(m_maxFields, m_cells.size());
        return true;
    }

    void addCell(const char* begin, const char* cellEnd, bool quoted) {
        if (m_fieldCount < m_room || delivered())
            m_cells[m_fieldCount] = {
                std::string_view(begin, static_cast<std::size_t>(cellEnd - begin)), quoted};
        ++m_fieldCount;
    }

    // The arena's bytes from `arenaOffset` on are the cell's text.
    void addArenaCell(std::size_t arenaOffset) {
        if (m_fieldCount < m_room || delivered()) {
            m_arenaCells.push_back({m_fieldCount, arenaOffset, m_arena.size() - arenaOffset});
            m_cells[m_fieldCount] = {std::string_view(), true};
        } else {
            m_arena.resize(arenaOffset);  // an undelivered cell keeps no copy
        }
        ++m_fieldCount;
    }

    const std::string_view m_text;
    const char m_fd;
    const char m_qd;
    const std::string_view m_eol;
    const char* m_p;  // the next byte to read
    const char* const m_end;
    FieldEndFinder m_ends;
    std::vector<CellView> m_cells = std::vector<CellView>(16);
    std::vector<ArenaCell> m_arenaCells;
    std::string m_arena;
    const std::size_t m_maxFields;
    // Field k of a row is delivered as m_cells[k] while k < m_maxFields.
    std::size_t m_fieldCount = 0;
    std::size_t m_room;  // cells that may be set at once
    bool m_unclosed = false;
    const bool m_last;
    const std::function<bool(const RowView& row)>& m_onRow;
};

}  // namespace

std::size_t readCompleteRows(std::string_view text, const ReaderSettings& settings, bool last,
                             const std::function<bool(const RowView& row)>& onRow) {
    if (text.empty()) return 0;
    return RowScanner(text, settings, last, onRow).run();
}

std::string cellText(const Cell& cell) {
    if (auto s = std::get_if<std::string>(&cell)) return *s;
    if (auto i = std::get_if<std::int64_t>(&cell)) return std::to_string(*i);
    return formatDouble(std::get<double>(cell));
}

std::string formatDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    // The shortest round-trip digits come from the scientific form; the layout is ours, so
    // that large whole values end in zeros (9223372036854776000.0) rather than exact digits.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    std::string out;
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const auto ePos = s.find('e');
    std::string digits;
    for (char c : s.substr(0, ePos))
        if (c != '.') digits += c;
    // to_chars writes the exponent as a sign and at least two digits ("+21", "-07").
    const auto exp = static_cast<int>(readDecimalInteger(s.substr(ePos + 1)).value_or(0));
    const int n = static_cast<int>(digits.size());

    const double mag = std::fabs(v);
    if (mag >= 1e-6 && mag < 1e21) {
        if (exp >= n - 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exp - (n - 1)), '0');
            out += ".0";
        } else if (exp >= 0) {
            out.append(digits, 0, static_cast<std::size_t>(exp + 1));
            out += '.';
            out.append(digits, static_cast<std::size_t>(exp + 1));
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out += digits;
        }
        return out;
    }
    // Exponent form without padding of the exponent: 1e-7, 1.5e+22.
    out += digits.front();
    if (n > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(exp < 0 ? -exp : exp);
    return out;
}

std::string fieldText(const Field& f) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return "null";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else {
                return formatDouble(v);
            }
        },
        f);
}

// One pass over the bytes (find_first_of would search the four characters for each byte).
bool needsQuotes(std::string_view text) {
    for (const char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

char* putTextField(char* p, std::string_view text) {
    const bool quoted = needsQuotes(text);
    if (quoted) *p++ = '"';
    if (startsFormula(text)) *p++ = kFormulaGuard;
    if (!quoted) return std::copy(text.begin(), text.end(), p);
    for (const char c : text) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

void appendField(std::string& out, std::string_view text) {
    if (!startsFormula(text) && !needsQuotes(text)) {
        out += text;
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + maxTextFieldBytes(text.size()));
    out.resize(static_cast<std::size_t>(putTextField(out.data() + at, text) - out.data()));
}

void appendValueField(std::string& out, std::string_view text) {
    if (!needsQuotes(text)) {
        out += text;
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + 2 * text.size() + 2);
    out.resize(static_cast<std::size_t>(putQuoted(out.data() + at, text) - out.data()));
}

char* putQuoted(char* p, std::string_view text) {
    *p++ = '"';
    for (const char c : text) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

namespace {

void appendFieldValue(std::string& out, const Field& f) {
    if (auto s = std::get_if<std::string>(&f)) {
        appendField(out, *s);
    } else if (std::holds_alternative<Null>(f)) {
        out += "null";
    } else if (auto i = std::get_if<std::int64_t>(&f)) {
        char buf[24];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *i);
        out.append(buf, p);
    } else {
        out += formatDouble(std::get<double>(f));
    }
}

}  // namespace

void Writer::addRow(const OutRow& row) {
    beginRow();
    for (const Field& f : row) {
        separate();
        appendFieldValue(m_text, f);
    }
}

void Writer::beginRow() {
    if (!m_first) m_text += "\r\n";
    m_first = false;
    m_rowFields = 0;
}

void Writer::addText(std::string_view text) {
    separate();
    appendField(m_text, text);
}

std::string& Writer::addUnquoted() {
    separate();
    return m_text;
}

void Writer::addNull() {
    separate();
    m_text += "null";
}

void Writer::addInteger(std::int64_t v) {
    separate();
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    m_text.append(buf, p);
}

void Writer::addDouble(double v) {
    separate();
    m_text += formatDouble(v);
}

std::string write(const std::vector<OutRow>& rows) {
    Writer w;
    for (const OutRow& r : rows) w.addRow(r);
    return w.take();
}

}  // namespace csv
