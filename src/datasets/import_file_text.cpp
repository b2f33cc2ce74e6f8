#include "datasets/import_file_text.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/large_memory.h"
#include "base/utf8.h"
#include "csv/row_end.h"
#include "datasets/import_limits.h"
#include "datasets/windows1252.h"

namespace rawdata {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::runtime_error fileError(const QString& text) { return std::runtime_error(text.toStdString()); }

// Opens the file for reading, refusing one over the size limit before reading any of it.
void openForImport(QFile& file, const QString& path) {
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxFileBytes)
        throw fileError(QStringLiteral("The file is %1 MB; files over %2 MB cannot be imported.")
                            .arg((file.size() + (1 << 20) - 1) >> 20)
                            .arg(kMaxFileBytes >> 20));
}

// Reads up to `size` bytes of the file into `to`; how many were read, 0 at the end.
std::size_t readInto(QFile& file, const QString& path, char* to, std::size_t size) {
    const qint64 n = file.read(to, static_cast<qint64>(size));
    if (n < 0)
        throw fileError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return static_cast<std::size_t>(n);
}

constexpr std::size_t kNotUtf8 = std::string_view::npos;

// How many of `bytes` are whole characters (all of them at the file's end), checked to be
// UTF-8; kNotUtf8 when they are not.
std::size_t checkedUtf8(std::string_view bytes, bool atEnd) {
    const std::size_t whole = atEnd ? bytes.size() : completeUtf8Prefix(bytes);
    return base::isValidUtf8(bytes.substr(0, whole)) ? whole : kNotUtf8;
}

// Bytes read from the file land behind those kept from before, in place: no piece is copied
// on its way to the reader. Grows (and so zero-fills) only when the kept bytes need it. Its
// megabyte comes in huge pages: a page fault for it, not one per 4 KB. The kept bytes are
// moved so that they end on a cache line: the kernel copies a file's bytes into memory that
// does not start on one several times slower.
class PieceBuffer {
public:
    char* data() { return m_bytes.data() + m_start; }
    std::size_t size() const { return m_size; }
    // Room for `n` more bytes after size(); where they go.
    char* room(std::size_t n) {
        if (m_bytes.size() < m_start + m_size + n) m_bytes.resize(m_start + m_size + n);
        return data() + m_size;
    }
    void grow(std::size_t n) { m_size += n; }
    // Drops the first `n` bytes.
    void dropFront(std::size_t n) {
        const std::size_t kept = m_size - n;
        const std::size_t from = m_start + n;
        if (m_bytes.size() < kept + kCacheLine) m_bytes.resize(kept + kCacheLine);
        const auto keptEnd = reinterpret_cast<std::uintptr_t>(m_bytes.data()) + kept;
        m_start = (kCacheLine - keptEnd % kCacheLine) % kCacheLine;
        std::memmove(m_bytes.data() + m_start, m_bytes.data() + from, kept);
        m_size = kept;
    }

private:
    static constexpr std::size_t kCacheLine = 64;
    std::vector<char, base::LargeAllocator<char>> m_bytes;
    std::size_t m_start = 0;  // where the kept bytes begin
    std::size_t m_size = 0;
};

}  // namespace

std::size_t completeUtf8Prefix(std::string_view bytes) {
    // The last character starts at most three bytes before the end.
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        const std::size_t length = c < 0x80             ? 1
                                   : (c & 0xE0) == 0xC0 ? 2
                                   : (c & 0xF0) == 0xE0 ? 3
                                   : (c & 0xF8) == 0xF0 ? 4
                                                        : 1;
        return length > back ? n - back : n;
    }
    return n;
}

ImportFileText::ImportFileText(QString path, std::size_t pieceBytes)
    : m_path(std::move(path)), m_pieceBytes(pieceBytes) {
    QFile file(m_path);
    openForImport(file, m_path);
    m_size = static_cast<std::uint64_t>(file.size());
    // One pass for what decides how every byte reads: whether all of them are UTF-8, and
    // whether any row ends with CR LF.
    m_byteOrderMark = file.peek(3) == QByteArray(kByteOrderMark.data(), 3);
    PieceBuffer buffer;  // an unfinished character of the last piece, then the new piece
    csv::RowEndFinder rowEnd;
    // Reading stops once neither question is open any more.
    while (m_utf8 || !rowEnd.decided()) {
        const std::size_t n = readInto(file, m_path, buffer.room(m_pieceBytes), m_pieceBytes);
        if (n == 0) break;
        const std::string_view bytes(buffer.data() + buffer.size(), n);
        buffer.grow(n);
        rowEnd.add(bytes);
        const std::size_t whole =
            m_utf8 ? checkedUtf8(std::string_view(buffer.data(), buffer.size()), false) : kNotUtf8;
        m_utf8 = whole != kNotUtf8;
        buffer.dropFront(m_utf8 ? whole : buffer.size());
    }
    m_utf8 = m_utf8 && buffer.size() == 0;
    m_byteOrderMark = m_byteOrderMark && m_utf8;
    m_rowEnd = std::string(rowEnd.rowEnd());
}

void ImportFileText::read(const Consume& consume) const {
    QFile file(m_path);
    openForImport(file, m_path);
    // The text not consumed yet, then (UTF-8) an unfinished character held back for the
    // next piece; the new piece is read in behind them.
    PieceBuffer buffer;
    std::size_t textEnd = 0;
    // Windows-1252: the piece's bytes, before they are decoded (huge pages, and so the start
    // of a cache line, for a piece of a megabyte).
    std::vector<char, base::LargeAllocator<char>> piece;
    std::uint64_t bytesRead = 0;
    std::size_t markLeft = m_byteOrderMark ? kByteOrderMark.size() : 0;  // still to drop
    auto changed = [this] {
        return fileError(
            QStringLiteral("Could not read %1: the file changed while it was read.").arg(m_path));
    };
    for (;;) {
        char* to = nullptr;
        if (m_utf8) {
            to = buffer.room(m_pieceBytes);
        } else {
            piece.resize(m_pieceBytes);
            to = piece.data();
        }
        const std::size_t n = readInto(file, m_path, to, m_pieceBytes);
        const bool more = n > 0;
        bytesRead += n;
        if (bytesRead > static_cast<std::uint64_t>(kMaxFileBytes)) throw changed();
        std::string_view bytes(to, n);
        std::size_t mark = 0;
        for (; markLeft > 0 && mark < bytes.size(); --markLeft, ++mark) {
            if (bytes[mark] != kByteOrderMark[kByteOrderMark.size() - markLeft]) throw changed();
        }
        bytes.remove_prefix(mark);
        if (m_utf8) {
            // Checked again: the pieces must still be what the first pass found.
            if (mark > 0) std::memmove(to, to + mark, bytes.size());
            buffer.grow(bytes.size());
            const std::size_t whole = checkedUtf8(
                std::string_view(buffer.data() + textEnd, buffer.size() - textEnd), !more);
            if (whole == kNotUtf8) throw changed();
            textEnd += whole;
        } else {
            const std::string decoded = decodeWindows1252(bytes);
            std::memcpy(buffer.room(decoded.size()), decoded.data(), decoded.size());
            buffer.grow(decoded.size());
            textEnd = buffer.size();
        }
        const std::size_t used =
            consume(std::string_view(buffer.data(), textEnd), !more, bytesRead);
        if (used == std::string_view::npos || !more) return;
        buffer.dropFront(used);
        textEnd -= used;
    }
}

}  // namespace rawdata
