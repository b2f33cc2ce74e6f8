// What an import and an export tell the user, through the data management screen in the
// real window: duplicates skipped and counted, one summary per file and a closing line,
// the failed rows behind "Details", and where an export went.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_startup.h"
#include "dataset_test_support.h"
#include "datasets/import_summary.h"
#include "datasets/raw_data.h"
#include "operations/app_store.h"
#include "screens/data_management_page.h"
#include "student_test_support.h"
#include "support/patience.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QByteArray kHeader =
    "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,BeesScore,ResponseTime,"
    "ResponseTimeType";

// Data row i: a different question and minute for every i.
QByteArray row(int i) {
    return QByteArray::number(i) + ",A lot,Hill School,7,Ann,,Lee,Female,2,2024-03-01T09:" +
           QByteArray::number(10 + i % 50).rightJustified(2, '0') + ":" +
           QByteArray::number(i / 50 % 60).rightJustified(2, '0') + "Z,Submitted";
}

// A file of the header and rows first..last.
QByteArray rows(int first, int last) {
    QByteArray text = kHeader;
    for (int i = first; i <= last; ++i) text += "\r\n" + row(i);
    return text;
}

class Picker : public ui::FilePicker {
public:
    Picker() { ui::setFilePicker(this); }
    ~Picker() override { ui::setFilePicker(nullptr); }
    std::optional<QList<ui::PickedFile>> pickFiles(QWidget*, const QString&) override {
        return files;
    }
    QList<ui::PickedFile> files;
};

class ImportFeedback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_window = dataset_test::showWindowOnNewStore(m_dir.path());
        ASSERT_NE(m_window, nullptr);
        m_page = new DataManagementPage;
        m_window->pageStack()->push(m_page);
        ui::setFolderOpener([this](const QString& folder) { m_openedFolders << folder; });
    }
    void TearDown() override {
        ui::setFolderOpener({});
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        appStore().closeAll();
        ui::MessageBarHost::setDisplayMs(ui::MessageBarHost::kDisplayMs);
    }

    ui::MessageBarHost* host() const { return ui::MessageBarHost::of(m_window.get()); }
    QStringList messages() const { return host()->history(); }
    static bool waitFor(const std::function<bool()>& done, int ms = kHangAfterMs) {
        return student_test::waitUntil(done, ms);
    }
    void click(const QString& text) {
        for (QPushButton* b : m_page->findChildren<QPushButton*>()) {
            if (b->text() == text) return b->click();
        }
        FAIL() << "no button " << text.toStdString();
    }
    // Imports the files through the button; the messages of this import, row bars left out.
    QStringList importFiles(const QList<ui::PickedFile>& files) {
        m_picker.files = files;
        const qsizetype before = messages().size();
        bool finished = false;
        importData(m_page, [&finished](qint64) { finished = true; });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        QStringList out;
        for (const QString& m : messages().mid(before))
            if (!m.startsWith("Failed to import data for row")) out << m;
        return out;
    }
    static QStringList keysOfStoredRows() {
        QStringList out;
        for (const store::Value& v : surveyBox().values())
            out << v.ifRecord<SurveyResponse>()->questionId();
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_window;
    DataManagementPage* m_page = nullptr;
    Picker m_picker;
    dataset_test::RecordingFileSaver m_saver;
    QStringList m_openedFolders;
};

TEST_F(ImportFeedback, DuplicatesAreSkippedAndEveryFileIsSummed) {
    const QByteArray dirty = kHeader + "\r\n" + row(1) + "\r\n" + row(2) +
                             "\r\n3,A lot,S,7,Ann,,Lee,Female,2,01/03/2024,Submitted"  // fails
                             "\r\n4,A lot,S,7,Ann,,Lee,Female,2,2024-03-01"            // ten fields
                             "\r\n"                                                    // blank line
                             "\r\n5,A lot,S,7,Ann,,Lee,Female,2,  ,Submitted"          // no time
                             "\r\n" +
                             row(1);  // repeat
    struct Case {
        const char* name;
        QList<ui::PickedFile> files;
        QStringList messages;
        QStringList stored;  // question ids in the box afterwards
    };
    const std::vector<Case> cases = {
        {"a file", {{"a.csv", rows(1, 3)}}, {"Data imported successfully!"}, {"1", "2", "3"}},
        {"the same file again stores nothing and says so",
         {{"a.csv", rows(1, 3)}},
         {"a.csv: 3 rows: 0 imported, 3 already stored.",
          "Imported 0 new rows; 3 rows were already stored."},
         {"1", "2", "3"}},
        {"two overlapping files in one import",
         {{"b.csv", rows(4, 6)}, {"c.csv", rows(5, 8)}},
         {"b.csv: 3 rows imported.", "c.csv: 4 rows: 2 imported, 2 already stored.",
          "Imported 5 new rows; 2 rows were already stored."},
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"a dirty file's summary adds up to its seven data rows",
         {{"dirty.csv", dirty}},
         {"dirty.csv: 7 rows: 0 imported, 3 already stored, 1 failed, 3 skipped (fewer than 11 "
          "fields or no response time).",
          "Imported 0 new rows; 3 rows were already stored; 1 row failed; 3 rows were skipped "
          "(fewer than 11 fields or no response time)."},
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        // Files without data rows say so; with every other row in, the import succeeded.
        {"header-only and empty files say so",
         {{"head.csv", kHeader}, {"empty.csv", ""}, {"d.csv", rows(9, 9)}},
         {"head.csv holds only a header row: nothing to import.", "CSV file is empty: empty.csv",
          "Data imported successfully!"},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"an empty file beside rows already stored is in the sum-up",
         {{"empty.csv", ""}, {"d.csv", rows(9, 9)}},
         {"CSV file is empty: empty.csv", "d.csv: 1 row: 0 imported, 1 already stored.",
          "Imported 0 new rows; 1 row was already stored; 1 file held no data rows."},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importFiles(c.files), c.messages);
        EXPECT_EQ(keysOfStoredRows(), c.stored);
    }
    // Nothing is stored twice across a restart either: the fingerprints come from the box.
    appStore().closeAll();
    ASSERT_FALSE(openStore(m_dir.path()).has_value());
    EXPECT_EQ(importFiles({{"all.csv", rows(1, 10)}}),
              (QStringList{"all.csv: 10 rows: 1 imported, 9 already stored.",
                           "Imported 1 new row; 9 rows were already stored."}));
    EXPECT_EQ(surveyBox().length(), 10u);
}

// In a new session the stored rows are read before the first file's rows can be checked,
// and the file is parsed meanwhile. When they cannot be read, the import says so and stores
// nothing, and the parser, held up by the pieces waiting for the check, is stopped. Once the
// rows can be read, the same file goes in, and a second file after it.
TEST_F(ImportFeedback, AStoreThatCannotBeReadStopsTheFileParsedMeanwhile) {
    ASSERT_EQ(importFiles({{"a.csv", rows(1, 3)}}), QStringList{"Data imported successfully!"});
    appStore().closeAll();
    auto fs = std::make_shared<storetest::FaultyFileSystem>();
    fs->faults->pathSuffix = "surveyresponses.box";
    appStore().setFileSystem(fs);
    ASSERT_FALSE(openStore(m_dir.path()).has_value());
    appStore().setFileSystem(store::nativeFileSystem());
    fs->faults->readsFail = true;     // the box is open; its records are read when needed
    rawdata::setImportBatchSize(10);  // small pieces: the parser fills what may wait
    const QStringList failed = importFiles({{"b.csv", rows(1, 2000)}});
    rawdata::setImportBatchSize(rawdata::kBatchSize);
    ASSERT_FALSE(failed.isEmpty());
    EXPECT_TRUE(failed.front().startsWith("Failed to import data: "))
        << failed.front().toStdString();
    fs->faults->readsFail = false;
    EXPECT_EQ(surveyBox().length(), 3u);
    EXPECT_EQ(importFiles({{"b.csv", rows(1, 2000)}, {"c.csv", rows(1999, 2002)}}),
              (QStringList{"b.csv: 2,000 rows: 1,997 imported, 3 already stored.",
                           "c.csv: 4 rows: 2 imported, 2 already stored.",
                           "Imported 1,999 new rows; 5 rows were already stored."}));
    EXPECT_EQ(surveyBox().length(), 2002u);
}

// A file whose import stopped part-way (here a full disk after the first batch) is whole,
// and once, in the box after it is imported again.
TEST_F(ImportFeedback, AFileStoppedPartWayIsWholeOnceAfterItIsImportedAgain) {
    const int total = 2 * rawdata::kBatchSize + 2000;
    surveyBox().close();
    appStore().setFileSystem(dataset_test::failingWrites("surveyresponses", 1));
    appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
    appStore().setFileSystem(store::nativeFileSystem());
    const QStringList first = importFiles({{"big.csv", rows(1, total)}});
    ASSERT_EQ(first.size(), 3) << first.join(" | ").toStdString();
    EXPECT_TRUE(first[0].startsWith("Failed to import data: ")) << first[0].toStdString();
    EXPECT_EQ(first[1], "big.csv: the import stopped in this file, after 5,000 rows imported.");
    EXPECT_EQ(first[2],
              "Imported 5,000 new rows before the import stopped; the rest was not imported.");
    ASSERT_EQ(surveyBox().length(), std::size_t(rawdata::kBatchSize));

    // Room again (the box reopened): the same file goes in whole, nothing twice.
    surveyBox().close();
    appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
    EXPECT_EQ(importFiles({{"big.csv", rows(1, total)}}),
              (QStringList{"big.csv: 12,000 rows: 7,000 imported, 5,000 already stored.",
                           "Imported 7,000 new rows; 5,000 rows were already stored."}));
    QStringList expected;
    for (int i = 1; i <= total; ++i) expected << QString::number(i);
    EXPECT_EQ(keysOfStoredRows(), expected);
}

// Failed-row bars show while the import runs, at most five, each naming its file and row;
// when it ends they give way to the summary at once, and "Details" lists every failed row.
TEST_F(ImportFeedback, RowBarsGiveWayToTheSummaryAndDetailsListEveryFailedRow) {
    ui::MessageBarHost::setDisplayMs(600000);  // no bar ends by itself in this test
    QByteArray bad = kHeader;
    for (int i = 0; i < 7; ++i)
        bad += "\r\nq" + QByteArray::number(i) + ",A,S,7,A,,B,M,1,not a date,T";
    bad += "\r\n" + row(1);
    m_picker.files = {{"bad.csv", bad}};
    bool finished = false;
    importData(m_page, [&finished](qint64) { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }));

    QStringList rowBars;
    for (const QString& m : messages())
        if (m.startsWith("Failed to import data for row")) rowBars << m;
    ASSERT_EQ(rowBars.size(), 5);
    EXPECT_EQ(rowBars[0],
              "Failed to import data for row 2 of \"bad.csv\": [q0, A, S, 7, A, , B, M, 1, not a "
              "date, T]");
    EXPECT_EQ(rowBars[4],
              "Failed to import data for row 6 of \"bad.csv\": [q4, A, S, 7, A, , B, M, 1, not a "
              "date, T]");
    EXPECT_EQ(host()->currentText(), "bad.csv: 8 rows: 1 imported, 7 failed.");
    EXPECT_EQ(host()->pendingTexts(), QStringList{"Imported 1 new row; 7 rows failed."});

    host()->dismiss();
    EXPECT_EQ(host()->currentText(), "Imported 1 new row; 7 rows failed.");
    EXPECT_EQ(host()->currentActionLabel(), "Details");
    host()->triggerAction();
    auto* list = m_window->findChild<QListWidget*>("ImportDetailsList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->item(0)->text(),
              "\"bad.csv\", row 2: Invalid date format: not a date\n[q0, A, S, 7, A, , B, M, 1, "
              "not a date, T]");
    EXPECT_EQ(list->item(6)->text().section('\n', 0, 0),
              "\"bad.csv\", row 8: Invalid date format: not a date");
    list->window()->close();
}

// Every export names the file it wrote and offers to open its folder; the file starts with
// the byte-order mark; importing it again changes nothing.
TEST_F(ImportFeedback, TheRawExportNamesItsFileAndImportsBackUnchanged) {
    const QByteArray quotedName =
        "\r\n1,\"Zo\xC3\xAB, \"\"Z\"\"\",S,7,Zo\xC3\xAB,,Lee,Female,,2024-03-01T09:15:00,T";
    ASSERT_EQ(importFiles({{"a.csv", rows(1, 3) + quotedName}}),
              QStringList{"Data imported successfully!"});
    const std::vector<store::Value> before = surveyBox().values();

    ui::MessageBarHost::setDisplayMs(600000);
    click("Export Raw Data");
    ASSERT_TRUE(waitFor([&] { return host()->currentText().startsWith("Raw data exported"); }));
    EXPECT_EQ(host()->currentText(), "Raw data exported successfully!\n/downloads/raw_data.csv");
    EXPECT_EQ(host()->currentActionLabel(), "Open folder");
    host()->triggerAction();
    EXPECT_EQ(m_openedFolders, QStringList{"/downloads"});
    const QByteArray written = m_saver.written["raw_data.csv"];
    ASSERT_TRUE(written.startsWith("\xEF\xBB\xBFQuestionId,Answer,"));
    ui::MessageBarHost::setDisplayMs(1);

    EXPECT_EQ(importFiles({{"raw_data.csv", written}}),
              (QStringList{"raw_data.csv: 4 rows: 0 imported, 4 already stored.",
                           "Imported 0 new rows; 4 rows were already stored."}));
    const std::vector<store::Value> after = surveyBox().values();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].asRecord(), before[i].asRecord()) << i;  // the same records, untouched
}

TEST(ImportMessages, ClosingLinesAddUp) {
    struct Case {
        const char* name;
        std::vector<FileImportCounts> files;
        bool stopped;
        QStringList summaries;
        QString closing;
    };
    const auto counts = [](const char* name, qint64 imported, qint64 alreadyStored, qint64 failed,
                           qint64 skipped) {
        FileImportCounts c;
        c.name = QString::fromLatin1(name);
        c.imported = imported;
        c.alreadyStored = alreadyStored;
        c.failed = failed;
        c.skipped = skipped;
        return c;
    };
    const FileImportCounts big = counts("big.csv", 2800, 0, 0, 0);
    const FileImportCounts again = counts("big.csv", 0, 2800, 0, 0);
    const FileImportCounts dirty = counts("d.csv", 2789, 0, 7, 4);
    FileImportCounts broken = counts("x.csv", 1, 0, 0, 0);
    broken.error =
        "A quoted field that begins in row 3 never closes, so the rest of the file could not be "
        "read.";
    const FileImportCounts one = counts("one.csv", 1, 1, 1, 1);
    const std::vector<Case> cases = {
        {"clean", {big, big}, false, {}, "Data imported successfully!"},
        {"all already stored",
         {again},
         false,
         {"big.csv: 2,800 rows: 0 imported, 2,800 already stored."},
         "Imported 0 new rows; 2,800 rows were already stored."},
        {"dirty",
         {dirty},
         false,
         {"d.csv: 2,800 rows: 2,789 imported, 7 failed, 4 skipped (fewer than 11 fields or no "
          "response time)."},
         "Imported 2,789 new rows; 7 rows failed; 4 rows were skipped (fewer than 11 fields or no "
         "response time)."},
        {"singular",
         {one},
         false,
         {"one.csv: 4 rows: 1 imported, 1 already stored, 1 failed, 1 skipped (fewer than 11 "
          "fields or no response time)."},
         "Imported 1 new row; 1 row was already stored; 1 row failed; 1 row was skipped (fewer "
         "than 11 fields or no response time)."},
        {"a file error after a row",
         {broken},
         false,
         {"Error processing file \"x.csv\": A quoted field that begins in row 3 never closes, so "
          "the "
          "rest of the file could not be read. Before that: 1 row imported."},
         "Imported 1 new row; 1 file failed."},
        {"a header-only file beside clean ones",
         {big, counts("head.csv", 0, 0, 0, 0)},
         false,
         {"head.csv holds only a header row: nothing to import."},
         "Data imported successfully!"},
        {"stopped",
         {big},
         true,
         {"big.csv: 2,800 rows imported."},
         "Imported 2,800 new rows before the import stopped; the rest was not imported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportMessages m = importMessages(c.files, c.stopped);
        EXPECT_EQ(m.fileSummaries, c.summaries);
        EXPECT_EQ(m.closing, c.closing);
    }
}

}  // namespace
