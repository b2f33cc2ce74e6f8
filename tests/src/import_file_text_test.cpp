// A file chosen for import read piece by piece: whatever the pieces' size, the text and the
// row end are those of reading the whole file at once.
#include "datasets/import_file_text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "datasets/import_pipeline.h"
#include "datasets/raw_data.h"

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The whole text as the pieces deliver it, each consumed up to its last full line: what is
// left over comes again, before the next piece.
std::string readAllInPieces(const rawdata::ImportFileText& file) {
    std::string text;
    std::uint64_t lastRead = 0;
    file.read([&](std::string_view t, bool last, std::uint64_t bytesRead) -> std::size_t {
        EXPECT_GE(bytesRead, lastRead);
        lastRead = bytesRead;
        const std::size_t used = last ? t.size() : t.rfind('\n') + 1;  // npos + 1 == 0
        text.append(t.substr(0, used));
        return used;
    });
    EXPECT_EQ(lastRead, file.size());
    return text;
}

TEST(ImportFileText, ReadsAsTheWholeFileReads) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool utf8;
    };
    const QByteArray accents =
        "Zo\xC3\xAB,Garc\xC3\xAD"
        "a,\xE2\x82\xAC,\xF0\x9F\x98\x80\r\n";
    const Case cases[] = {
        {"UTF-8 with CR LF and characters of two to four bytes", "a,b\r\n" + accents + accents,
         true},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "a,b\r\n" +
             accents,
         true},
        {"LF alone", "a,b\nc,d\n\xC3\xA9\n", true},
        {"CR LF once among LFs", "a\nb\r\nc\n", true},
        {"Windows-1252",
         "Zo\xEB,\x80,\x93quote\x94\r\nGarc\xED"
         "a,x\r\n",
         false},
        {"the mark before bytes that are no UTF-8 is Windows-1252 too", "\xEF\xBB\xBF\xE9\r\n",
         false},
        {"a character cut at the end is no UTF-8", "a,\xC3\xA9\r\nb,\xC3", false},
        {"empty", "", true},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("in.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, c.bytes));
        const std::string whole = rawdata::decodeText(c.bytes);
        const std::string eol = rawdata::readerSettings(whole).eol;
        for (std::size_t piece : {1, 2, 3, 5, 7, 4096}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
            const rawdata::ImportFileText file(path, piece);
            EXPECT_EQ(file.isUtf8(), c.utf8);
            EXPECT_EQ(file.rowEnd(), eol);
            EXPECT_EQ(file.size(), static_cast<std::uint64_t>(c.bytes.size()));
            EXPECT_EQ(readAllInPieces(file), whole);
        }
    }
}

// A file that stops reading as it did when it was opened (another program rewrote it) is
// refused rather than stored as text it is not; so is a missing one.
TEST(ImportFileText, AFileThatChangedOrIsMissingIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("in.csv");
    ASSERT_TRUE(writeFile(path, "a,b\r\n" + QByteArray(64, 'x') + "\r\n"));
    const rawdata::ImportFileText file(path, 8);
    bool rewritten = false;
    try {
        file.read([&](std::string_view, bool, std::uint64_t) -> std::size_t {
            if (!rewritten) rewritten = writeFile(path, QByteArray(80, '\xFF'));
            return 0;
        });
        ADD_FAILURE() << "a changed file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not read " + path.toStdString() + ": the file changed while it was read.");
    }
    EXPECT_TRUE(rewritten);
    EXPECT_THROW(rawdata::ImportFileText(dir.filePath("missing.csv")), std::runtime_error);
}

TEST(ImportFileText, ThePrefixOfWholeCharacters) {
    struct Case {
        std::string bytes;
        std::size_t prefix;
    };
    const Case cases[] = {
        {"", 0},
        {"ab", 2},
        {"a\xC3", 1},
        {"a\xC3\xA9", 3},
        {"a\xE2\x82", 1},
        {"a\xE2\x82\xAC", 4},
        {"\xF0\x9F\x98", 0},
        {"\xF0\x9F\x98\x80", 4},
        {"a\xFF", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rawdata::completeUtf8Prefix(c.bytes), c.prefix) << c.bytes;
}

}  // namespace
