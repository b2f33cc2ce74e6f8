#pragma once
// The text of a file chosen for import, read from disk piece by piece: a large file is never
// held whole, so an import needs little more memory than what it stores.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rawdata {

class ImportFileText {
public:
    // Opens the file and reads it through once to learn how its bytes read: as UTF-8 when
    // they all are (a leading byte-order mark dropped), else one character per byte as
    // Windows-1252 reads it; rows end with CR LF, or with LF alone when the file holds LF
    // but no CR LF. Throws std::runtime_error naming the file when it cannot be read or is
    // larger than kMaxFileBytes (then nothing of it is read).
    explicit ImportFileText(QString path, std::size_t pieceBytes = std::size_t{1} << 20);

    std::uint64_t size() const { return m_size; }
    bool isUtf8() const { return m_utf8; }
    const std::string& rowEnd() const { return m_rowEnd; }

    // What a piece's reader is handed: the text not consumed before, followed by the next
    // piece of the file as UTF-8; whether the file ends there; and how many of the file's
    // bytes have been read. It returns how many bytes of the text it consumed, or npos to
    // stop the reading.
    using Consume =
        std::function<std::size_t(std::string_view text, bool last, std::uint64_t fileBytesRead)>;
    // Reads the file from its start, piece after piece, into one buffer. Throws
    // std::runtime_error naming the file when it cannot be read, or when it no longer
    // reads as it did when opened (it changed meanwhile).
    void read(const Consume& consume) const;

private:
    QString m_path;
    std::size_t m_pieceBytes;
    std::uint64_t m_size = 0;
    bool m_utf8 = true;
    bool m_byteOrderMark = false;
    std::string m_rowEnd = "\r\n";
};

// Of UTF-8 bytes, the longest prefix that does not end inside a character: the rest may be
// completed by the bytes that follow.
std::size_t completeUtf8Prefix(std::string_view bytes);

}  // namespace rawdata
