// The data management screen driven through its real buttons in the real window, on a
// store in a temporary directory. The confirmation is answered by a preset answer.
#include "screens/data_management_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

#include "app/app_startup.h"
#include "dataset_test_support.h"
#include "operations/app_store.h"
#include "screens/average_by_name_page.h"
#include "screens/home_page.h"
#include "student_test_support.h"
#include "support/dialog_doubles.h"
#include "support/patience.h"
#include "tables/show_data_page.h"
#include "ui/dialogs.h"
#include "ui/message_bar.h"
#include "ui/note_panel.h"
#include "ui/page_stack.h"

// Lets GoogleTest print a QString as text. It is found by argument-dependent lookup, so it has to
// be in the global namespace like QString itself and not in the unnamed one below.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Searches all descendants for an exact label and gives null when there is none, so callers check
// the result before clicking.
QPushButton* button(const QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A survey file of `rows` valid rows (plus one that fails when `withBadRow`).
QByteArray surveyFile(int rows, bool withBadRow = false) {
    // The header has no line end, and each row brings its own "\r\n" in front. The number of
    // "\r\n" therefore equals the number of data rows.
    QByteArray text =
        "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,"
        "BeesScore,ResponseTime,ResponseTimeType";
    for (int i = 0; i < rows; ++i) {
        // Fourteen rows in sequence make one student with questions 1 to 14: rows 0 to 13 are
        // Ann0, row 14 is question 1 of Ann1. A file of 3 rows thus has a single student.
        text += "\r\n" + QByteArray::number(i % 14 + 1) + ",A lot,Hill School,7,Ann" +
                QByteArray::number(i / 14) + ",,Lee,Female,2,2024-03-01T09:15:00Z,Submitted";
    }
    // The date format is what makes this row fail; its other columns are filled like those of the
    // valid rows.
    if (withBadRow) text += "\r\n1,A lot,Hill School,7,Bad,,Row,Male,2,01/03/2024,Submitted";
    return text;
}

// Each test starts on the data management screen of a new window over an empty store. File picker,
// file saver and dialogs are replaced by doubles, so no system dialog waits for a user.
class DataManagementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_window = dataset_test::showWindowOnNewStore(m_dir.path());
        ASSERT_NE(m_window, nullptr);
        // The screen is reached through the button on the first screen, so m_page is the one the
        // window itself created and put on its stack.
        QPushButton* open = button(stack()->top(), QStringLiteral("Data Management"));
        ASSERT_NE(open, nullptr);
        open->click();
        m_page = qobject_cast<DataManagementPage*>(stack()->top());
        ASSERT_NE(m_page, nullptr);
    }
    void TearDown() override {
        // The order matters: first the window goes, then the objects waiting for deleteLater, then
        // the boxes they may still use are closed. The directory is removed last, when the fixture
        // is destroyed.
        m_window.reset();
        // Nothing runs the event loop here, so pending deleteLater calls are carried out by
        // sending their events directly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        appStore().closeAll();
        // The display time is static and would otherwise carry over into later tests of the same
        // process.
        ui::MessageBarHost::setDisplayMs(ui::MessageBarHost::kDisplayMs);
    }

    ui::PageStack* stack() const { return m_window->pageStack(); }
    // The history keeps messages that are no longer shown, so tests can compare the whole sequence
    // or the part after a noted position.
    QStringList messages() const { return ui::MessageBarHost::of(m_window.get())->history(); }
    // Presses a button of the screen on top at that moment, which need not be m_page.
    void click(const QString& text) {
        QPushButton* b = button(stack()->top(), text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        b->click();
    }
    // Runs the event loop until `done` holds.
    bool waitForMessage(const QString& text) {
        return waitFor([&] { return messages().contains(text); });
    }
    // Data files are named after the box in lower case. QFileInfo also gives 0 for a file that
    // does not exist.
    qint64 dataFileSize(const char* box) const {
        return QFileInfo(m_dir.filePath(QString::fromLatin1(box).toLower() + ".box")).size();
    }

    // Declared before the window so that it is destroyed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_window;
    DataManagementPage* m_page = nullptr;
    testsupport::Installed<testsupport::FakeFilePicker> m_picker;
    testsupport::Installed<testsupport::RecordingSaver> m_saver;
    // Records what was asked and replies with its answer member. That starts as a refusal, so a
    // test that wants a confirmation sets it to true first.
    testsupport::Installed<testsupport::PresetDialogs> m_dialogs;
};

TEST_F(DataManagementTest, ShowsItsButtonsInOrderWithTheDestructiveOneRed) {
    QStringList texts;
    // The buttons are compared as one list, so an added, missing or moved button fails the test.
    for (QPushButton* b : m_page->findChildren<QPushButton*>()) texts << b->text();
    EXPECT_EQ(texts, (QStringList{"Import Raw Data", "Show Raw Data", "Export Raw Data",
                                  "Average (by Name)", "Import History",
                                  "Delete Survey Data Before\u2026", "Clear All Data"}));
    EXPECT_EQ(button(m_page, "Clear All Data")->property("buttonKind").toString(), "danger");
    EXPECT_EQ(button(m_page, "Delete Survey Data Before\u2026")->property("buttonKind").toString(),
              "danger");
    EXPECT_EQ(m_page->title(), "Data Management");
    EXPECT_TRUE(m_page->isBackVisible());
}

TEST_F(DataManagementTest, ImportShowExportAndClearThroughTheButtons) {
    // A file large enough for several store batches, with one failing row.
    m_picker.queueFile(QStringLiteral("survey.csv"), surveyFile(12000, true));
    click("Import Raw Data");
    auto* activity = m_page->findChild<QWidget*>(QStringLiteral("Activity"));
    auto* activityText = m_page->findChild<QLabel*>(QStringLiteral("ActivityText"));
    ASSERT_TRUE(activity && activityText);
    EXPECT_TRUE(activity->isVisible());  // shown while the file is read and stored
    EXPECT_TRUE(activityText->text().startsWith(QString::fromUtf8("Importing\u2026")));
    // With a failed row the summary is kept in the screen's own notes, named by its file.
    ui::NotePanel* notes = ui::NotePanel::of(m_page);
    ASSERT_NE(notes, nullptr);
    // The import runs in the background, so the note appears only while the event loop is turning.
    ASSERT_TRUE(waitFor([&] { return !notes->texts().isEmpty(); }));
    const QStringList note = notes->texts().first().split(u'\n');
    // The lines are indexed below, so the count has to be right first.
    ASSERT_EQ(note.size(), 4) << notes->texts().first().toStdString();
    EXPECT_TRUE(note[0].startsWith("Import of survey.csv at ")) << note[0].toStdString();
    EXPECT_EQ(note[1], "survey.csv: 12,001 rows: 12,000 imported, 1 failed.");
    // The failing row is the 12,001st data row. The header counts as row 1, which makes it row
    // 12,002 in the message.
    EXPECT_EQ(note.mid(2).join(u'\n'),
              "Imported 12,000 new rows; 1 row failed.\n1 row of survey.csv failed (row 12,002): "
              "The response time 01/03/2024 is not in the survey platform's format, e.g. "
              "2024-03-01T00:00:00Z. Was the file re-saved by a spreadsheet? Import the "
              "platform's original export.");
    EXPECT_TRUE(waitFor([&] { return !activity->isVisible(); }));
    EXPECT_EQ(surveyBox().length(), 12000u);

    click("Show Raw Data");
    auto* table = qobject_cast<ShowDataPage*>(stack()->top());
    ASSERT_NE(table, nullptr);
    // The screen has no table until its rows are loaded, so the pointer is waited for before the
    // model is read.
    ASSERT_TRUE(waitFor([&] { return table->table() != nullptr; }));
    EXPECT_EQ(table->model()->rowCount(), 12000);
    stack()->pop();
    ASSERT_EQ(stack()->top(), m_page);

    click("Export Raw Data");
    ASSERT_TRUE(waitForMessage("Raw data exported successfully!\n/downloads/raw_data.csv"));
    // The export has 12,001 lines with the header, and line ends stand between them and not after
    // the last: 12,000 in all.
    EXPECT_EQ(m_saver.files[QStringLiteral("raw_data.csv")].count("\r\n"), 12000);

    // Refused, the clear changes nothing and says nothing.
    const qsizetype before = messages().size();
    click("Clear All Data");
    EXPECT_EQ(messages().size(), before);
    EXPECT_EQ(surveyBox().length(), 12000u);
    // The dialog was asked exactly once; the reference below needs that entry to exist.
    ASSERT_EQ(m_dialogs.asked.size(), 1u);
    const ui::Confirmation& asked = m_dialogs.asked[0];
    EXPECT_EQ(asked.title, "Clear all data?");
    EXPECT_EQ(asked.text, QString::fromUtf8(
                              "This will permanently delete:\n\u2022 All imported raw data\n\u2022 "
                              "All averaged/aggregated data\n\nThis action cannot be undone."));
    EXPECT_EQ(asked.action, "Yes, clear everything");
    // Its own look: Cancel, Escape and Enter with the focus where it starts, on Cancel,
    // refuse (tests/ui shows it of the real dialog).
    EXPECT_EQ(asked.defaultButton, ui::DefaultButton::Focused);
    EXPECT_FALSE(asked.wrapText);
    EXPECT_EQ(asked.objectName, "ClearAllDataDialog");
    {
        // Builds the real dialog from the recorded request without showing it, so its labels,
        // buttons and focus are checked too and not just the data passed to the double.
        std::unique_ptr<QDialog> dialog(ui::SystemDialogs::makeConfirmation(m_page, asked));
        EXPECT_EQ(dialog->windowTitle(), "Clear all data?");
        QStringList texts;
        for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
        EXPECT_TRUE(texts.contains(asked.text)) << texts.join(" | ").toStdString();
        QStringList buttons;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            buttons << b->text() + "/" + b->property("buttonKind").toString();
        // Each entry joins a button's label and its kind, which checks order and look together.
        // The harmless choice comes first.
        EXPECT_EQ(buttons, (QStringList{"Cancel/text", "Yes, clear everything/dialogDanger"}));
        EXPECT_EQ(dialog->focusWidget(), button(dialog.get(), "Cancel"));
    }

    // Puts one entry straight into each derived box, without a build, so that there is something
    // there for the clear to remove.
    dynamicBox(boxes::kAveragedDataName).put(store::Key::text("Ann  Lee"), store::Value(1.0));
    dynamicBox(boxes::kAggregatedDataName).put(store::Key::text("7"), store::Value(2.0));
    // Read before the clear, when the last key can still be seen. The first key of the next import
    // must be this one.
    const std::uint32_t firstAfterClear = surveyBox().keys().back().asInteger() + 1;
    m_dialogs.answer = true;
    click("Clear All Data");
    ASSERT_TRUE(waitForMessage("All data cleared."));
    // One question for the refusal and one for this click.
    EXPECT_EQ(m_dialogs.asked.size(), 2u);
    // Starts at the position noted before the refused click, so it also shows that the refusal
    // added no message.
    EXPECT_EQ(messages().mid(before),
              (QStringList{QString::fromUtf8("Clearing data\u2026"), "All data cleared."}));
    for (const char* box : {boxes::kSurveyResponses, boxes::kAveragedDataName,
                            boxes::kAveragedDataCode, boxes::kAggregatedDataName}) {
        // The file itself has to be empty, not just the box in memory, as deleted data must not
        // stay on the disk.
        EXPECT_EQ(dataFileSize(box), 0) << box;
    }
    EXPECT_TRUE(surveyBox().isEmpty());
    EXPECT_TRUE(dynamicBox(boxes::kAveragedDataName).isEmpty());

    // After clearing: the table is empty, the export holds the header alone, and the next
    // import goes on after the keys used before.
    click("Show Raw Data");
    auto* empty = qobject_cast<ShowDataPage*>(stack()->top());
    // An empty result creates no table, so the end of loading is what can be waited for here.
    ASSERT_TRUE(waitFor([&] { return !empty->isLoading(); }));
    auto* label = empty->findChild<QLabel*>(QStringLiteral("EmptyText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "No survey data yet. Import a CSV file under Data Management.");
    stack()->pop();
    // Drops the first export, or the wait below would be satisfied at once by the old file.
    m_saver.files.clear();
    click("Export Raw Data");
    ASSERT_TRUE(waitFor([&] { return m_saver.files.count(QStringLiteral("raw_data.csv")) == 1; }));
    EXPECT_FALSE(m_saver.files[QStringLiteral("raw_data.csv")].contains("\r\n"));

    m_picker.queueFile(QStringLiteral("survey.csv"), surveyFile(3));
    click("Import Raw Data");
    // All three rows are of Ann0, hence one student. Without a failed row the summary is an
    // ordinary message and not a note on the screen.
    ASSERT_TRUE(
        waitFor([&] { return messages().last() == "Imported 3 rows: 1 student on 1 Mar 2024."; }));
    // Keys used before the clear are never handed out again.
    EXPECT_EQ(surveyBox().keys().front(), store::Key::integer(firstAfterClear));
    // Three rows take three consecutive keys, so the last one is the first plus 2.
    EXPECT_EQ(surveyBox().keys().back(), store::Key::integer(firstAfterClear + 2));
}

TEST_F(DataManagementTest, AFailedClearingIsReportedWithItsError) {
    // surveyResponses open untyped: the reset's typed request for it is refused.
    surveyBox().close();
    appStore().openBox(boxes::kSurveyResponses);
    // Gives this box an entry, so that finding it empty at the end proves something.
    dynamicBox(boxes::kAveragedDataName).put(store::Key::text("Ann  Lee"), store::Value(1.0));
    m_dialogs.answer = true;
    click("Clear All Data");
    // Two messages are expected, the progress text and the outcome, and both are indexed below.
    ASSERT_TRUE(waitFor([&] { return messages().size() >= 2; }));
    EXPECT_EQ(messages()[0], QString::fromUtf8("Clearing data\u2026"));
    EXPECT_TRUE(messages()[1].startsWith("Error clearing data: ")) << messages()[1].toStdString();
    EXPECT_GT(messages()[1].size(), QStringLiteral("Error clearing data: ").size());
    EXPECT_FALSE(messages().contains("All data cleared."));
    // The other boxes were still emptied.
    EXPECT_TRUE(dynamicBox(boxes::kAveragedDataName).isEmpty());
}

TEST_F(DataManagementTest, OpensTheAveragedHubAndReturnsHomeAlone) {
    click("Average (by Name)");
    EXPECT_NE(qobject_cast<AverageByNamePage*>(stack()->top()), nullptr);
    stack()->pop();
    ASSERT_EQ(stack()->top(), m_page);

    QToolButton* home = nullptr;
    // The home button shows no text to search for, so it is found by its accessible name.
    for (QToolButton* b : m_page->findChildren<QToolButton*>())
        if (b->accessibleName() == "Home") home = b;
    ASSERT_NE(home, nullptr);
    home->click();
    // One click goes back to the bottom of the stack, where the home screen is the single page
    // left.
    EXPECT_EQ(stack()->depth(), 1);
    EXPECT_NE(qobject_cast<HomePage*>(stack()->top()), nullptr);
    EXPECT_FALSE(stack()->top()->isBackVisible());
}

}  // namespace
