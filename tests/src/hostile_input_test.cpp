// Damaged, hostile and failing input through the real import and export: each ends with
// a clear message, and what was stored before is still there byte for byte.
// POSIX only: a full disk is a file-size limit, a read-only folder a file mode.
#if !defined(_WIN32)
#include <QDir>
#include <QFileDevice>

#include "datasets/import_pipeline.h"
#include "import_test_support.h"
#include "operations/file_exporter.h"
#include "support/file_size_limit.h"
#include "support/patience.h"
#include "support/permissions.h"
#include "support/wait_for.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace import_test;
using testsupport::FileSizeLimit;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QByteArray kHeader =
    "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,BeesScore,"
    "ResponseTime,ResponseTimeType\r\n";
const QByteArray kGoodRow =
    "1,A lot,Hill School,7,Ann,,Lee,Female,2,2024-07-01T09:15:00Z,Submitted\r\n";
// Good rows that differ from kGoodRow and each other: none is skipped as already stored.
const QByteArray kGoodRow2 =
    "2,A lot,Hill School,7,Ann,,Lee,Female,2,2024-07-01T09:15:00Z,Submitted\r\n";
const QByteArray kGoodRow3 =
    "3,A lot,Hill School,7,Ann,,Lee,Female,2,2024-07-01T09:15:00Z,Submitted\r\n";

class HostileImportTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        importRows({dataset_test::answerRow("4", "A lot", 2),
                    dataset_test::answerRow("5", "Not at all", 1, 1)});
        m_before = storedBytes();
        ASSERT_FALSE(m_before.isEmpty());
    }

    QString boxPath() const { return m_dir.filePath("surveyresponses.box"); }
    QByteArray storedBytes() const { return readAll(boxPath()); }

    QByteArray m_before;  // the data file before the hostile input
};

QByteArray repeated(const QByteArray& row, int times) {
    QByteArray out;
    out.reserve(row.size() * times);
    for (int i = 0; i < times; ++i) out += row;
    return out;
}

TEST_F(HostileImportTest, HostileFilesGiveClearMessagesAndLoseNothing) {
    // A file over the size limit is refused before it is read: a sparse file costs no disk.
    const QString hugePath = m_dir.filePath("huge.csv");
    {
        QFile huge(hugePath);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64{1} << 30));
    }
    QByteArray wide = "q1";
    for (int i = 1; i < 100'000; ++i) wide += ",A lot";
    wide += "\r\n";
    const QByteArray giantDate =
        "2,A lot,S,7,Ann,,Lee,Female,1," + QByteArray(1 << 20, 'x') + ",T\r\n";
    const QByteArray oddBytes =
        "1,A lot,Hill" + QByteArray(1, '\0') + "School,7,A\xFFnn,,Lee,Female,2,2024-07-01,S\r\n";
    // A failed row's text is cut to 300 characters, the last one "…".
    auto shown = [](const QString& full) { return full.left(299) + QChar(0x2026); };

    struct Case {
        const char* name;
        ui::PickedFile file;
        QStringList messages;  // a kept summary's file lines and closing in its place
        qsizetype rowsAdded;
        QString noteOf;  // the files a kept summary names; none after a clean import
    };
    const std::vector<Case> cases = {
        {"a file of 1 GB",
         {"huge.csv", {}, hugePath},
         {"Error processing file \"huge.csv\": The file is 1024 MB; files over 512 MB cannot be "
          "imported.",
          "Imported 0 new rows; 1 file failed."},
         0,
         "huge.csv"},
        {"ten million tiny rows",
         {"tiny.csv", kHeader + repeated("x\r\n", 10'000'000), {}},
         {"Error processing file \"tiny.csv\": None of its 10000000 rows could be imported: each "
          "has fewer than 11 fields or no response time.",
          "Imported 0 new rows; 10,000,000 rows were skipped (fewer than 11 fields or no response "
          "time); 1 file failed."},
         0,
         "tiny.csv"},
        {"NUL bytes and bytes that are not UTF-8",
         {"bytes.csv", kHeader + oddBytes, {}},
         {"Imported 1 row: 1 student on 1 Jul 2024."},
         1,
         {}},
        {"a row of 100,000 fields between good rows",
         {"wide.csv", kHeader + kGoodRow + wide + kGoodRow2, {}},
         {"Failed to import data for row 3 of \"wide.csv\": " +
              shown("[q1" + QString(", A lot").repeated(100)),
          "wide.csv: 3 rows: 2 imported, 1 failed.",
          "Imported 2 new rows; 1 row failed.\n1 row of wide.csv failed (row 3): The row has "
          "100000 fields; at most 10000 can be read. Check that the file is the survey "
          "platform's export."},
         2,
         "wide.csv"},
        {"a quoted field that never closes",
         {"open.csv",
          kHeader + kGoodRow3 + "2,\"A lot,S,7,Ann,,Lee,Female,1,2024-07-01,T\r\n" + kGoodRow,
          {}},
         {"Error processing file \"open.csv\": A quoted field that begins in row 3 never closes, "
          "so "
          "the rest of the file could not be read. Before that: 1 row imported.",
          "Imported 1 new row; 1 file failed."},
         1,
         "open.csv"},
        {"a date cell of a megabyte",
         {"date.csv", kHeader + giantDate, {}},
         {"Failed to import data for row 2 of \"date.csv\": " +
              shown("[2, A lot, S, 7, Ann, , Lee, Female, 1, " + QString(400, 'x')),
          "date.csv: 1 row: 0 imported, 1 failed.",
          // The error, and so the time it names, is cut to 300 characters.
          "Imported 0 new rows; 1 row failed.\n1 row of date.csv failed (row 2): The response "
          "time " +
              shown("Invalid date format: " + QString(400, 'x')).mid(21) +
              " is not in the survey platform's format, e.g. 2024-02-05T09:06:00Z. Import the "
              "platform's original export."},
         0,
         "date.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete ui::MessageBarHost::of(m_page);
        const qsizetype before = static_cast<qsizetype>(surveyBox().length());
        const QByteArray bytesBefore = storedBytes();
        m_picker.files = QList<ui::PickedFile>{c.file};
        runImport();
        EXPECT_EQ(dataset_test::summaryOpened(messages(), c.noteOf), c.messages)
            << messages().join(" | ").left(2000).toStdString();
        EXPECT_EQ(static_cast<qsizetype>(surveyBox().length()), before + c.rowsAdded);
        // What was stored stays, byte for byte; new rows only ever follow it.
        EXPECT_TRUE(storedBytes().startsWith(bytesBefore));
        if (c.rowsAdded == 0) {
            EXPECT_EQ(storedBytes(), bytesBefore);
        }
    }

    // The odd bytes survive a restart: NUL kept, the byte 0xFF read as one character.
    reopenStore();
    bool found = false;
    for (const store::Value& v : surveyBox().values()) {
        const auto* r = v.ifRecord<SurveyResponse>();
        if (r->school() == QStringLiteral("Hill") + QChar(0) + QStringLiteral("School")) {
            found = true;
            EXPECT_EQ(r->firstName(), QStringLiteral("A") + QChar(0xFF) + QStringLiteral("nn"));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(storedBytes().startsWith(m_before));
}

// Millions of bad rows: five bars, a count, and a log that lists only the first thousand.
TEST_F(HostileImportTest, MillionsOfFailedRowsAreCountedNotKept) {
    const QByteArray bad = "q,A lot,S,7,Ann,,Lee,Female,1,not a date,T\r\n";
    m_picker.files = QList<ui::PickedFile>{{"bad.csv", kHeader + repeated(bad, 1'000'000), {}}};
    runImport();
    const QStringList m = dataset_test::summaryOpened(messages(), "bad.csv");
    ASSERT_EQ(m.size(), 7);
    EXPECT_EQ(m[0],
              "Failed to import data for row 2 of \"bad.csv\": [q, A lot, S, 7, Ann, , Lee, "
              "Female, 1, not a date, T]");
    EXPECT_EQ(m[5], "bad.csv: 1,000,000 rows: 0 imported, 1,000,000 failed.");
    // One line for the million rows of one kind, not a million.
    EXPECT_EQ(m[6],
              "Imported 0 new rows; 1,000,000 rows failed.\n1,000,000 rows of bad.csv failed (rows "
              "2, 3, 4, \u2026): The response time not a date is not in the survey platform's "
              "format, e.g. 2024-02-05T09:06:00Z. Import the platform's original export.");
    const QStringList lines = log();
    ASSERT_EQ(lines.size(), 1001);
    EXPECT_EQ(lines.last(),
              "Import failed for 999000 more rows, not listed: only the first 1000 failed rows of "
              "a file are kept.");
    EXPECT_EQ(storedBytes(), m_before);
}

// A full disk in the middle of an import: the import stops with the system's reason, and
// the data file is exactly what it was.
TEST_F(HostileImportTest, AFullDiskStopsTheImportAndLeavesTheFileAsItWas) {
    m_picker.files = fixtureFiles({"second.csv", "cases.csv"});
    {
        FileSizeLimit limit(static_cast<rlim_t>(m_before.size() + 100));
        ASSERT_TRUE(limit.active());
        runImport();
    }
    const QStringList m = dataset_test::summaryOpened(messages(), "second.csv and cases.csv");
    ASSERT_EQ(m.size(), 3);
    EXPECT_TRUE(m[0].startsWith("Failed to import data: ")) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains("File too large")) << m[0].toStdString();
    EXPECT_EQ(m[1], "second.csv: the import stopped in this file, after 0 rows imported.");
    EXPECT_EQ(m[2], "Imported 0 new rows before the import stopped; the rest was not imported.");
    EXPECT_EQ(storedBytes(), m_before);
    reopenStore();
    EXPECT_EQ(surveyBox().length(), 2u);

    // With room again, the same files import in full.
    delete ui::MessageBarHost::of(m_page);
    m_picker.files = fixtureFiles({"second.csv"});
    runImport();
    EXPECT_EQ(messages(), QStringList{"Imported 2 rows: 1 student on 3 Jul 2024."});
    EXPECT_EQ(surveyBox().length(), 4u);
}

// At the store's limit the import stops: the rows up to it are kept, no later file is read.
TEST_F(HostileImportTest, TheImportStopsAtTheStoresLimit) {
    rawdata::setStoredResponsesLimit(3);
    m_picker.files = fixtureFiles({"second.csv", "cases.csv"});
    runImport();
    rawdata::setStoredResponsesLimit(rawdata::kMaxStoredResponses);
    EXPECT_EQ(
        dataset_test::summaryOpened(messages(), "second.csv and cases.csv"),
        (QStringList{"The import stopped: Korvela holds at most 3 survey responses, and that "
                     "limit has been reached.",
                     "second.csv: the import stopped in this file, after 1 row imported.",
                     "Imported 1 new row before the import stopped; the rest was not imported."}));
    EXPECT_EQ(surveyBox().length(), 3u);
    EXPECT_TRUE(storedBytes().startsWith(m_before));
}

// The raw export into a Downloads folder that is missing, blocked, read-only or full.
class DownloadsTest : public HostileImportTest {
protected:
    // The system's saver, except that, with `modesBind`, its writes, on whatever thread they
    // run, are refused what file modes forbid also when the tests run as root.
    class ModesBindingSaver : public ui::DownloadsFileSaver {
    public:
        ModesBindingSaver(Location location, bool modesBind)
            : DownloadsFileSaver(std::move(location)), m_modesBind(modesBind) {}
        // Both ways of writing (whole bytes, and pieces) go through this one.
        WritePieces prepareWritePieces(const QString& baseName, const QString& extension,
                                       const QString& mimeType) override {
            WritePieces write =
                DownloadsFileSaver::prepareWritePieces(baseName, extension, mimeType);
            if (!m_modesBind) return write;
            return [write](const Pieces& pieces) {
                testsupport::PermissionsEnforced enforced;
                return write(pieces);
            };
        }

    private:
        bool m_modesBind;
    };
    // Runs the raw export into `folder` and returns its message.
    QString exportInto(const QString& folder, bool modesBind = false) {
        m_saver.emplace([folder] { return folder; }, modesBind);  // the one before goes first
        delete ui::MessageBarHost::of(m_page);
        bool done = false;
        exportRawData(m_page, [&done] { done = true; });
        waitFor([&] { return done; });
        EXPECT_TRUE(done);
        return messages().isEmpty() ? QString() : messages().last();
    }
    std::optional<testsupport::Installed<ModesBindingSaver>> m_saver;
};

TEST_F(DownloadsTest, AMissingFolderIsCreatedAndABlockedOneIsReported) {
    const QString missing = m_dir.filePath("home/Downloads");
    // The message names the file the real saver wrote, by its full native path.
    EXPECT_EQ(exportInto(missing), "Raw data exported successfully!\n" +
                                       QDir::toNativeSeparators(missing + "/raw_data.csv"));
    EXPECT_TRUE(readAll(missing + "/raw_data.csv").startsWith("\xEF\xBB\xBFQuestionId,Answer,"));

    ASSERT_TRUE(writeFile(m_dir.filePath("plain"), "not a folder"));
    const QString blocked = m_dir.filePath("plain/Downloads");
    EXPECT_EQ(exportInto(blocked), "Failed to export data: Could not create the folder " + blocked);
    EXPECT_EQ(readAll(m_dir.filePath("plain")), "not a folder");
}

// A read-only or full Downloads folder: the message gives the reason, and an earlier
// export of the same name is left whole.
TEST_F(DownloadsTest, AnUnwritableFolderKeepsTheEarlierFile) {
    const QString folder = m_dir.filePath("Downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString earlier = folder + "/raw_data.csv";
    const QByteArray earlierBytes = "an earlier export";
    ASSERT_TRUE(writeFile(earlier, earlierBytes));

    {
        FileSizeLimit limit(8);
        ASSERT_TRUE(limit.active());
        const QString m = exportInto(folder);
        EXPECT_TRUE(
            m.startsWith("Failed to export data: Could not write " + earlier + ": only 8 of "))
            << m.toStdString();
        EXPECT_TRUE(m.endsWith(" bytes could be written; the disk may be full")) << m.toStdString();
    }
    EXPECT_EQ(readAll(earlier), earlierBytes);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"raw_data.csv"});

    const auto mode = QFile::permissions(folder);
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        testsupport::PermissionsEnforced enforced;
        if (enforced.effective()) {
            const QString m = exportInto(folder, true);
            EXPECT_EQ(m,
                      "Failed to export data: Could not write " + earlier + ": Permission denied");
        } else {
            ADD_FAILURE() << "file modes cannot be made to bind this process";
        }
    }
    QFile::setPermissions(folder, mode);
    EXPECT_EQ(readAll(earlier), earlierBytes);
}

}  // namespace

#endif  // _WIN32
