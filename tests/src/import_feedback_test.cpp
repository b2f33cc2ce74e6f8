// What an import and an export tell the user, through the data management screen in the
// real window: duplicates skipped and counted, one summary per file and a closing line,
// the failed rows behind "Details", and where an export went.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_startup.h"
#include "dataset_test_support.h"
#include "datasets/import_summary.h"
#include "datasets/raw_data.h"
#include "operations/app_store.h"
#include "screens/average_by_name_page.h"
#include "screens/data_management_page.h"
#include "student_test_support.h"
#include "support/patience.h"
#include "ui/message_bar.h"
#include "ui/note_panel.h"
#include "ui/page_stack.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QPushButton* visibleButton(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
}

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
    void click(const QString& text) {
        for (QPushButton* b : m_page->findChildren<QPushButton*>()) {
            if (b->text() == text) return b->click();
        }
        FAIL() << "no button " << text.toStdString();
    }
    ui::NotePanel* notes() const { return ui::NotePanel::of(m_page); }
    // Imports the files through the button; the messages of this import, row bars left out,
    // then the file lines and the closing of the note it left on the screen, if any (its
    // heading checked).
    QStringList importFiles(const QList<ui::PickedFile>& files) {
        m_picker.files = files;
        const qsizetype before = messages().size();
        while (!notes()->texts().isEmpty()) notes()->closeNewest();
        bool finished = false;
        importData(m_page, [&finished](qint64) { finished = true; });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        QStringList out;
        for (const QString& m : messages().mid(before))
            if (!m.startsWith("Failed to import data for row")) out << m;
        // The note is posted after the writer ends; it has come once the bars have.
        QCoreApplication::processEvents();
        if (!notes()->texts().isEmpty()) {
            const dataset_test::KeptSummary kept =
                dataset_test::keptSummary(notes()->texts().first());
            QStringList names;
            for (const ui::PickedFile& f : files) names << f.name;
            EXPECT_EQ(kept.files, names.size() == 1 ? names[0]
                                                    : names.mid(0, names.size() - 1).join(", ") +
                                                          " and " + names.last())
                << notes()->texts().first().toStdString();
            out << kept.fileLines << kept.closing;
        }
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
    testsupport::Installed<testsupport::FakeFilePicker> m_picker;
    testsupport::Installed<testsupport::RecordingSaver> m_saver;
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
        {"a file",
         {{"a.csv", rows(1, 3)}},
         {"Imported 3 rows: 1 student on 1 Mar 2024."},
         {"1", "2", "3"}},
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
          "(fewer than 11 fields or no response time).\n1 row of dirty.csv failed (row 4): The "
          "response time 01/03/2024 is not in the survey platform's format, e.g. "
          "2024-03-01T00:00:00Z. Was the file re-saved by a spreadsheet? Import the platform's "
          "original export."},
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        // Files without data rows say so; with every other row in, the import succeeded.
        {"header-only and empty files say so",
         {{"head.csv", kHeader}, {"empty.csv", ""}, {"d.csv", rows(9, 9)}},
         {"head.csv holds only a header row: nothing to import.", "CSV file is empty: empty.csv",
          "Imported 1 row: 1 student on 1 Mar 2024."},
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
    ASSERT_EQ(importFiles({{"a.csv", rows(1, 3)}}),
              QStringList{"Imported 3 rows: 1 student on 1 Mar 2024."});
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
// when it ends they give way to the summary kept on the screen, and "Details" lists every
// failed row.
TEST_F(ImportFeedback, RowBarsGiveWayToTheSummaryAndDetailsListEveryFailedRow) {
    ui::MessageBarHost::setDisplayMs(600000);  // no bar ends by itself in this test
    QByteArray bad = kHeader;
    for (int i = 0; i < 7; ++i)
        bad += "\r\nq" + QByteArray::number(i) + ",A,S,7,A,,B,M,1,not a date,T";
    bad += "\r\n" + row(1);
    m_picker.files = testsupport::FakeFilePicker::file("bad.csv", bad);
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
    // The seven failures are one kind: one line for them, with what to do.
    const QString closing =
        "Imported 1 new row; 7 rows failed.\n7 rows of bad.csv failed (rows 2, 3, 4, \u2026): The "
        "response time not a date is not in the survey platform's format, e.g. "
        "2024-02-05T09:06:00Z. Import the platform's original export.";
    // The row bars are gone; the summary is kept on the screen, named by its file and time.
    EXPECT_TRUE(waitFor([&] { return !notes()->texts().isEmpty(); }));
    EXPECT_TRUE(host()->shownTexts().isEmpty());
    ASSERT_EQ(notes()->texts().size(), 1);
    const QStringList note = notes()->texts().first().split('\n');
    ASSERT_GE(note.size(), 2);
    EXPECT_TRUE(QRegularExpression("^Import of bad\\.csv at \\d{1,2}:\\d\\d:\\d\\d [AP]M$")
                    .match(note[0])
                    .hasMatch())
        << note[0].toStdString();
    EXPECT_EQ(note.mid(1).join('\n'), "bad.csv: 8 rows: 1 imported, 7 failed.\n" + closing);
    // Something to read: it stays until closed, also after its Details were opened.
    auto* details = visibleButton(notes(), "Details");
    ASSERT_NE(details, nullptr);
    details->click();
    EXPECT_EQ(notes()->texts().size(), 1);
    auto* list = m_window->findChild<QListWidget*>("ImportDetailsList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->item(0)->text(),
              "\"bad.csv\", row 2: Invalid date format: not a date\n[q0, A, S, 7, A, , B, M, 1, "
              "not a date, T]");
    EXPECT_EQ(list->item(6)->text().section('\n', 0, 0),
              "\"bad.csv\", row 8: Invalid date format: not a date");
    list->window()->close();
    auto* close = visibleButton(notes(), "Close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    close->click();
    EXPECT_TRUE(notes()->texts().isEmpty());
}

// A file re-saved by a spreadsheet fails on every row for one reason: the summary says it
// once, with the count, the first rows and what to do, and stays on the screen.
TEST_F(ImportFeedback, FailuresOfOneKindAreOneLineThatSaysWhatToDo) {
    ui::MessageBarHost::setDisplayMs(600000);
    QByteArray resaved = kHeader;
    for (int i = 0; i < 2800; ++i)
        resaved += "\r\n" + QByteArray::number(i) + ",A lot,S,7,Ann,,Lee,Female,2,5/02/2024 9:06,T";
    resaved += "\r\n1,A,S,7,Ann,,Lee,Female,2,2024-02-05T09:06:00Z,T,";
    for (int i = 0; i < 10'001; ++i) resaved += ",";  // one row too wide to read
    const QStringList shown = importFiles({{"export.csv", resaved}});
    const QString closing =
        "Imported 0 new rows; 2,801 rows failed.\n"
        "2,800 rows of export.csv failed (rows 2, 3, 4, \u2026): The response time 5/02/2024 9:06 "
        "is not in the survey platform's format, e.g. 2024-02-05T09:06:00Z. Was the file re-saved "
        "by a spreadsheet? Import the platform's original export.\n"
        // Past the first thousand failed rows of a file only the kind is kept.
        "1 row of export.csv failed: The rows have more fields than can be read. Check that the "
        "file is the survey platform's export.";
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), closing);
    EXPECT_EQ(surveyBox().length(), 0u);
    EXPECT_EQ(notes()->texts().size(), 1);
}

// The header decides whether a file is a survey export. Another kind of file is named as
// such at once and nothing of it is stored; every file whose header names the answer
// columns (in any letter case or spacing), or that starts with an answer row, imports.
TEST_F(ImportFeedback, AFileThatIsNoSurveyExportIsNamedAndNothingOfItIsStored) {
    const QByteArray data = "\r\n" + row(1) + "\r\n" + row(2);
    QByteArray semicolonRow = row(4);
    semicolonRow.replace(',', ';');
    const QString semicolons =
        "class_list.csv separates its columns with semicolons: re-export it from the survey "
        "platform, or save it with commas.";
    struct Case {
        const char* name;
        QByteArray header;
        QStringList messages;
        std::size_t stored;
    };
    const Case cases[] = {
        // As a spreadsheet set to a European locale saves it: said so, nothing stored.
        {"a file saved with semicolons",
         QByteArray(kHeader).replace(',', ';') + "\r\n" + semicolonRow,
         {semicolons, "Imported 0 new rows; 1 file failed."},
         0},
        {"the same without its header",
         semicolonRow,
         {semicolons, "Imported 0 new rows; 1 file failed."},
         0},
        {"a few semicolon columns that name an answer column",
         "Name;Answer;Year",
         {semicolons, "Imported 0 new rows; 1 file failed."},
         0},
        {"a class list",
         "Name,Class,Year Group,Teacher",
         {"class_list.csv is not a survey export: the columns QuestionId, Answer, \u2026 are "
          "missing.",
          "Imported 0 new rows; 1 file failed."},
         0},
        {"another report, with a byte-order mark",
         "\xEF\xBB\xBFYear Group,Sex,Low,Mod,High",
         {"class_list.csv is not a survey export: the columns QuestionId, Answer, \u2026 are "
          "missing.",
          "Imported 0 new rows; 1 file failed."},
         0},
        {"the expected names in lower case",
         "questionid,answer,school,yeargroup,firstname,middlename,lastname,sex,beesscore,"
         "responsetime,responsetimetype",
         {"Imported 2 rows: 1 student on 1 Mar 2024."},
         2},
        {"names written with spaces",
         "Question ID,Answer,School,Year Group,First Name",
         {"class_list.csv: 2 rows: 0 imported, 2 already stored.",
          "Imported 0 new rows; 2 rows were already stored."},
         2},
        {"a one-cell header, as ever",
         "h",
         {"class_list.csv: 2 rows: 0 imported, 2 already stored.",
          "Imported 0 new rows; 2 rows were already stored."},
         2},
        {"an answer row in place of the header",
         row(3),
         {"class_list.csv: 2 rows: 0 imported, 2 already stored.",
          "Imported 0 new rows; 2 rows were already stored."},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = c.header.contains(';') ? "\r\n" + semicolonRow : data;
        EXPECT_EQ(importFiles({{"class_list.csv", c.header + body}}), c.messages);
        EXPECT_EQ(surveyBox().length(), c.stored);
    }
}

// Every export names the file it wrote and offers to open its folder; the file starts with
// the byte-order mark; importing it again changes nothing.
TEST_F(ImportFeedback, TheRawExportNamesItsFileAndImportsBackUnchanged) {
    const QByteArray quotedName =
        "\r\n1,\"Zo\xC3\xAB, \"\"Z\"\"\",S,7,Zo\xC3\xAB,,Lee,Female,,2024-03-01T09:15:00,T";
    ASSERT_EQ(importFiles({{"a.csv", rows(1, 3) + quotedName}}),
              QStringList{"Imported 4 rows: 2 students on 1 Mar 2024."});
    const std::vector<store::Value> before = surveyBox().values();

    ui::MessageBarHost::setDisplayMs(600000);
    click("Export Raw Data");
    ASSERT_TRUE(waitFor([&] { return host()->currentText().startsWith("Raw data exported"); }));
    EXPECT_EQ(host()->currentText(), "Raw data exported successfully!\n/downloads/raw_data.csv");
    EXPECT_EQ(host()->currentActionLabel(), "Open folder");
    host()->triggerAction();
    // The folder as the system names it: on Windows the rooted path gains the current drive.
    EXPECT_EQ(m_openedFolders,
              QStringList{QFileInfo(QStringLiteral("/downloads/raw_data.csv")).absolutePath()});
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

// A clean import says what it added: rows, students (compared as the charts compare
// names), the days they were given on and the dates they span.
TEST(ImportMessages, ACleanImportSaysWhatItAdded) {
    const auto rowOf = [](const char* first, const char* last, std::int64_t micros, bool utc) {
        SurveyResponseFields f;
        f.questionId = QStringLiteral("1");
        f.answer = QStringLiteral("A lot");
        f.firstName = QString::fromUtf8(first);
        f.lastName = QString::fromUtf8(last);
        f.responseTime = store::DateTime{micros, utc};
        f.responseTimeType = QStringLiteral("T");
        return std::make_shared<const SurveyResponse>(f);
    };
    constexpr std::int64_t kDay = 86'400'000'000;
    const std::int64_t feb5 =
        QDateTime(QDate(2024, 2, 5), QTime(9, 6), Qt::UTC).toMSecsSinceEpoch() * 1000;
    const std::int64_t jul19 =
        QDateTime(QDate(2024, 7, 19), QTime(23, 59), Qt::UTC).toMSecsSinceEpoch() * 1000;
    ImportTally tally;
    tally.add(rowOf("Ann", "Lee", feb5, true));
    tally.add(rowOf(" ann ", "LEE", feb5 + 60'000'000, true));         // the same student
    tally.add(rowOf("Ben", "Ode", feb5 + 5 * 3'600'000'000LL, true));  // that afternoon
    tally.add(rowOf("Ben", "Ode", feb5 + kDay, true));
    tally.add(rowOf("Ben", "Ode", jul19, true));
    const ImportTally::Span span = tally.span();
    EXPECT_EQ(span.students, 2);
    EXPECT_EQ(span.days, 3);
    EXPECT_EQ(cleanImportText(420'000, span),
              "Imported 420,000 rows: 2 students on 3 days from 5 Feb to 19 Jul 2024.");
    ImportTally::Span years = span;
    years.first = QDate(2023, 12, 1);
    EXPECT_EQ(cleanImportText(1, years),
              "Imported 1 row: 2 students on 3 days from 1 Dec 2023 to 19 Jul 2024.");
    ImportTally::Span oneDay{1, 1, QDate(2024, 3, 1), QDate(2024, 3, 1)};
    EXPECT_EQ(cleanImportText(2, oneDay), "Imported 2 rows: 1 student on 1 Mar 2024.");
    // Only a clean import that stored rows says so; one with anything held back sums up.
    FileImportCounts clean;
    clean.name = "a.csv";
    clean.imported = 2;
    EXPECT_EQ(importMessages({clean}, false, oneDay).closing,
              "Imported 2 rows: 1 student on 1 Mar 2024.");
    FileImportCounts failed = clean;
    failed.failed = 1;
    EXPECT_EQ(importMessages({failed}, false, oneDay).closing,
              "Imported 2 new rows; 1 row failed.");
    EXPECT_FALSE(importMessages({failed}, false, oneDay).clean);
}

// One line per kind of failure and file: its count, its first rows and what to do.
TEST(ImportMessages, FailuresAreGroupedByKind) {
    using rawdata::RowFailure;
    std::vector<FailureGroup> groups;
    const auto failed = [&](const char* file, RowFailure kind, std::uint64_t row,
                            const char* error) {
        addFailure(groups, QString::fromLatin1(file), {kind, row, 11, "[...]", error});
    };
    failed("a.csv", RowFailure::ResponseTime, 2, "Invalid date format: 31/12/2023 23:59:30");
    failed("a.csv", RowFailure::ResponseTime, 5, "Invalid date format: 1/1/2024");
    failed("a.csv", RowFailure::Other, 7, "The store refused it.");
    failed("b.csv", RowFailure::ResponseTime, 3, "Invalid date format: March 1st");
    failed("a.csv", RowFailure::Other, 9, "Something else.");
    addUnlistedFailures(groups, "a.csv", RowFailure::ResponseTime, 1000);
    addUnlistedFailures(groups, "a.csv", RowFailure::Other, 4);
    QStringList lines;
    for (const FailureGroup& g : groups) lines << failureGroupText(g);
    EXPECT_EQ(lines,
              QStringList({"1,002 rows of a.csv failed (rows 2, 5, \u2026): The response time "
                           "31/12/2023 23:59:30 is not in the survey platform's format, e.g. "
                           "2023-12-31T23:59:30Z. Was the file re-saved by a spreadsheet? Import "
                           "the platform's original export.",
                           "1 row of a.csv failed (row 7): The store refused it.",
                           "1 row of b.csv failed (row 3): The response time March 1st is not in "
                           "the survey platform's format, e.g. 2024-02-05T09:06:00Z. Import the "
                           "platform's original export.",
                           "1 row of a.csv failed (row 9): Something else.",
                           "4 rows of a.csv failed: The rows could not be stored (not listed: "
                           "only the first rows of a file are kept)."}));
}

}  // namespace

namespace {

// An import with a failed row, then the two dataset builds, then an export: each message
// shows the moment its work ends, on top, once and in order; the import's summary stays on
// the data management screen and covers nothing of the next screen.
TEST_F(ImportFeedback, EachMessageShowsOnceInOrderWhenItsWorkEnds) {
    ui::MessageBarHost::setDisplayMs(600000);  // no bar ends by itself in this test
    const QByteArray file =
        rows(1, 3) + "\r\n9,A lot,S,7,Ann,,Lee,Female,2,01/03/2024,Submitted";  // one fails
    const QStringList imported = importFiles({{"class_list.csv", file}});
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_EQ(notes()->texts().size(), 1);
    const qsizetype before = messages().size();

    // Every bar is on top of the others when it shows: nothing waits behind an older one.
    QStringList seen;
    QObject::connect(host(), &ui::MessageBarHost::messageShown, host(), [&](const QString& t) {
        EXPECT_EQ(host()->currentText(), t);
        seen << t;
    });
    auto* average = new AverageByNamePage;
    m_window->pageStack()->push(average);
    EXPECT_FALSE(notes()->isVisible());  // the note stayed with its screen
    const struct {
        const char* button;
        const char* message;
    } steps[] = {
        {"Create Averaged Data (by Name)", "Averaged data (by name) created successfully!"},
        {"Create Aggregated Data (by year & sex)",
         "Aggregated data (by year) created successfully!"},
        {"Export Aggregated Data (by year & sex)",
         "Aggregated data (by name) exported successfully!"},
    };
    QStringList expected;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        QPushButton* button = visibleButton(average, step.button);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(waitFor([&] {
            return !seen.isEmpty() && seen.last().startsWith(QString::fromUtf8(step.message));
        }));
        expected << seen.last();
        // Shown at once, above any bar still standing.
        EXPECT_EQ(host()->currentText(), seen.last());
    }
    EXPECT_EQ(messages().mid(before), expected);
    EXPECT_EQ(seen, expected);

    // Back on the data management screen the bars of the other screen are gone, and the
    // import's summary is where it was.
    m_window->pageStack()->pop();
    EXPECT_TRUE(host()->shownTexts().isEmpty());
    EXPECT_TRUE(notes()->isVisible());
    EXPECT_TRUE(notes()->texts().first().startsWith("Import of class_list.csv at "));
}

}  // namespace
