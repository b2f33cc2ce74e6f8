#include "datasets/import_file_text.h"

#include <QFile>
#include <stdexcept>
#include <vector>

#include "datasets/raw_data.h"
#include "store/utf8.h"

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

// Reads the next piece into `piece` (resized to what was read); false at the end.
bool readPiece(QFile& file, const QString& path, std::vector<char>& piece, std::size_t size) {
    piece.resize(size);
    const qint64 n = file.read(piece.data(), static_cast<qint64>(size));
    if (n < 0)
        throw fileError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    piece.resize(static_cast<std::size_t>(n));
    return n > 0;
}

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
    std::vector<char> piece;
    std::string carry;  // the unfinished character at the end of the last piece
    bool crLf = false;
    bool lf = false;
    char previous = 0;
    while (readPiece(file, m_path, piece, m_pieceBytes)) {
        const std::string_view bytes(piece.data(), piece.size());
        if (!crLf && bytes.find('\n') != std::string_view::npos) {
            lf = true;
            crLf = (previous == '\r' && bytes.front() == '\n') ||
                   bytes.find("\r\n") != std::string_view::npos;
        }
        previous = bytes.back();
        if (m_utf8) {
            carry.append(bytes);
            const std::size_t whole = completeUtf8Prefix(carry);
            m_utf8 = store::isValidUtf8(std::string_view(carry).substr(0, whole));
            carry.erase(0, whole);
        }
    }
    m_utf8 = m_utf8 && carry.empty();
    m_byteOrderMark = m_byteOrderMark && m_utf8;
    if (lf && !crLf) m_rowEnd.assign(1, '\n');
}

void ImportFileText::read(const Consume& consume) const {
    QFile file(m_path);
    openForImport(file, m_path);
    std::vector<char> piece;
    std::string text;     // not consumed yet, then the new piece
    std::string pending;  // UTF-8: an unfinished character held back for the next piece
    std::uint64_t bytesRead = 0;
    std::size_t markLeft = m_byteOrderMark ? kByteOrderMark.size() : 0;  // still to drop
    auto changed = [this] {
        return fileError(
            QStringLiteral("Could not read %1: the file changed while it was read.").arg(m_path));
    };
    for (;;) {
        const bool more = readPiece(file, m_path, piece, m_pieceBytes);
        bytesRead += piece.size();
        if (bytesRead > static_cast<std::uint64_t>(kMaxFileBytes)) throw changed();
        std::string_view bytes(piece.data(), piece.size());
        for (; markLeft > 0 && !bytes.empty(); --markLeft, bytes.remove_prefix(1)) {
            if (bytes.front() != kByteOrderMark[kByteOrderMark.size() - markLeft]) throw changed();
        }
        if (m_utf8) {
            // Checked again: the pieces must still be what the first pass found.
            pending.append(bytes);
            const std::size_t whole = more ? completeUtf8Prefix(pending) : pending.size();
            const std::string_view checked = std::string_view(pending).substr(0, whole);
            if (!store::isValidUtf8(checked)) throw changed();
            text.append(checked);
            pending.erase(0, whole);
        } else {
            text.append(decodeWindows1252(bytes));
        }
        const std::size_t used = consume(text, !more, bytesRead);
        if (used == std::string_view::npos || !more) return;
        text.erase(0, used);
    }
}

}  // namespace rawdata
