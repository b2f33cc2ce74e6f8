/*
 * Checks how an export reaches the disk and how file dialogs are replaced in tests. The saver
 * tests point a DownloadsFileSaver at a temporary folder through a callable, save bytes, and then
 * read the folder back to compare content, replacement and leftovers. Failures are expected as
 * std::runtime_error with a non-empty text. The last test installs doubles for saver and picker,
 * uses them through ui::fileSaver() and ui::filePicker(), and checks that the system ones return
 * once the doubles are gone.
 */
#include "ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "support/dialog_doubles.h"

namespace {

// The marker keeps a missing file from looking like an empty one when the result is compared.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A fatal assertion needs a void function and leaves only this helper; the calling test
    // carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(DownloadsFileSaverTest, WritesAndReplacesTheNamedFile) {
    QTemporaryDir dir;
    ui::DownloadsFileSaver saver([&] { return dir.path(); });
    const QString expected = QDir(dir.path()).filePath("raw_data.csv");
    // The old content is longer than the new, so overwriting without truncating would leave a tail
    // that the byte comparison catches.
    writeFile(expected, "an older and much longer export that must disappear entirely");

    // CRLF line ends, a quoted comma and a two-byte UTF-8 character would each show up a text
    // conversion on the way to disk.
    const QByteArray bytes("Question ID,Answer\r\n7,\"A, lot\"\r\n\xc3\xa9");
    const QString path = saver.save("raw_data", bytes, "csv", "text/csv");
    EXPECT_EQ(QDir::fromNativeSeparators(path), expected);
    EXPECT_EQ(readAll(expected), bytes);
    // Nothing but the file itself is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"raw_data.csv"}));
}

TEST(DownloadsFileSaverTest, CreatesAMissingDownloadsFolder) {
    QTemporaryDir dir;
    // Neither "home" nor "Downloads" exists yet, so the whole path has to be created, not just its
    // last folder.
    const QString downloads = dir.filePath("home/Downloads");
    ui::DownloadsFileSaver saver([&] { return downloads; });
    saver.save("low_bees_students", "x", "csv", "text/csv");
    EXPECT_EQ(readAll(downloads + "/low_bees_students.csv"), "x");
}

TEST(DownloadsFileSaverTest, Failures) {
    QTemporaryDir dir;
    // A plain file in the place of a parent folder makes creating "plain/Downloads" fail.
    writeFile(dir.filePath("plain"), "a file where a folder should be");
    struct Case {
        const char* name;
        QString folder;
        QString baseName;
        std::string message;  // empty: any text
    };
    const Case cases[] = {
        {"no Downloads folder", QString(), "raw_data",
         "Exception: The path was found null or empty"},
        {"folder cannot be created", dir.filePath("plain/Downloads"), "raw_data", ""},
        {"name is a path", dir.path(), "../escape", ""},
        {"empty name", dir.path(), "", ""},
    };
    for (const Case& c : cases) {
        ui::DownloadsFileSaver saver([&] { return c.folder; });
        try {
            saver.save(c.baseName, "data", "csv", "text/csv");
            // Reached only when save returns normally, so a silent success counts as a failure of
            // the case.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.what(), c.message) << c.name;
            }
            EXPECT_STRNE(e.what(), "") << c.name;
        }
    }
    // "../escape" with "csv" would land beside the temporary folder, so that is where the stray
    // file is looked for.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath("../escape.csv")));
}

TEST(FileDialogSeamTest, InstalledDoublesReplaceTheSystemOnesWhileTheyLive) {
    {
        testsupport::Installed<testsupport::RecordingSaver> saver;
        testsupport::Installed<testsupport::FakeFilePicker> picker;
        picker.queueFile("a.csv", "1");
        EXPECT_EQ(ui::fileSaver().save("x", "png bytes", "png", "image/png"), "/downloads/x.png");
        EXPECT_EQ(saver.written["x.png"], "png bytes");
        const auto picked = ui::filePicker().pickFiles(nullptr, "csv");
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(picked->first().name, "a.csv");
        // Only one file was queued and the first pick used it up, so the second reports a cancel
        // as an empty optional. Its extension is still recorded, hence two "csv" entries.
        EXPECT_FALSE(ui::filePicker().pickFiles(nullptr, "csv").has_value());  // cancelled
        EXPECT_EQ(picker.extensions, (QStringList{"csv", "csv"}));
    }
    EXPECT_NE(dynamic_cast<ui::DownloadsFileSaver*>(&ui::fileSaver()), nullptr);
    EXPECT_NE(dynamic_cast<ui::SystemFilePicker*>(&ui::filePicker()), nullptr);
}

}  // namespace
