// Whether the derived datasets match the survey data: made out of date by imports and
// clears, current again by their builds, kept across a restart, and shown on the screens
// that read them with a button that rebuilds them.
#include "datasets/dataset_state.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <future>
#include <thread>

#include "dataset_test_support.h"
#include "datasets/app_reset.h"
#include "datasets/raw_data.h"
#include "operations/durable_files.h"
#include "screens/dataset_stale_bar.h"
#include "store/scripted_file_system.h"
#include "support/wait_for.h"
#include "tables/show_aggregated_data_page_by_name.h"
#include "tables/show_averaged_data_page_by_name.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The name a screen reader says.
QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

using dataset_test::StoreTest;

class DatasetStateTest : public StoreTest {
protected:
    // Imports students' rows through the real import.
    void importStudents(const QStringList& firstNames) {
        QByteArray text = "h";
        int minute = 0;
        for (const QString& name : firstNames)
            text += "\r\n1,A lot,S,7," + name.toUtf8() +
                    ",,Lee,Female,2,2024-03-01T09:" + QByteArray::number(10 + minute++) + ":00Z,T";
        m_picker.files = testsupport::FakeFilePicker::file(QStringLiteral("s.csv"), text);
        bool finished = false;
        importData(m_page, [&finished](qint64) { finished = true; });
        ASSERT_TRUE(waitFor([&] { return finished; }));
    }
    template <class P>
    P* open() {
        auto* page = new P;
        m_stack->push(page);
        // Its data load off the UI thread.
        EXPECT_TRUE(waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    static DatasetStaleBar* bar(ui::Page* page) { return page->findChild<DatasetStaleBar*>(); }
    static bool barShown(ui::Page* page) { return bar(page) && bar(page)->isVisibleTo(page); }
    // Presses the bar's "Rebuild" and waits until the screen was opened again in its place.
    template <class P>
    P* rebuild(P* page) {
        bar(page)->rebuildButton()->click();
        EXPECT_FALSE(bar(page)->rebuildButton()->isEnabled());
        EXPECT_TRUE(waitFor([&] { return m_stack->top() != page; }));
        P* fresh = qobject_cast<P*>(m_stack->top());
        // The fresh screen loads its data off the UI thread.
        if (fresh) {
            EXPECT_TRUE(waitFor([&] { return !fresh->isLoading(); }));
        }
        return fresh;
    }
    static bool outOfDate(Dataset d) { return DatasetState::instance().isOutOfDate(d); }
    QByteArray stateFile() const {
        QFile f(m_dir.filePath(QString::fromLatin1(DatasetState::kFileName)));
        return f.open(QIODevice::ReadOnly) ? f.readAll().simplified() : QByteArray();
    }

    testsupport::Installed<testsupport::FakeFilePicker> m_picker;
};

TEST_F(DatasetStateTest, AnImportMakesBothOutOfDateAndTheBarsRebuildThem) {
    importStudents({"Ann", "Ben"});
    EXPECT_TRUE(outOfDate(Dataset::Averaged));
    EXPECT_TRUE(outOfDate(Dataset::Aggregated));

    // Never built: the bar says so and its button is named as the Create button.
    auto* averaged = open<ShowAveragedDataPageByName>();
    ASSERT_TRUE(barShown(averaged));
    EXPECT_EQ(bar(averaged)->text(), "The averaged data is not built yet.");
    EXPECT_EQ(bar(averaged)->rebuildButton()->text(), "Create Averaged Data (by Name)");
    averaged = rebuild(averaged);
    ASSERT_NE(averaged, nullptr);
    EXPECT_EQ(averaged->records().size(), 2u);  // the new screen shows the rebuilt data
    EXPECT_FALSE(barShown(averaged));
    EXPECT_TRUE(messages().contains("Averaged data (by name) created successfully!"));
    EXPECT_FALSE(outOfDate(Dataset::Averaged));
    EXPECT_TRUE(outOfDate(Dataset::Aggregated));

    // Another import: the year-group bar rebuilds the averaged data first, then its own.
    importStudents({"Cy"});
    auto* aggregated = open<ShowAggregatedDataPageByName>();
    ASSERT_TRUE(barShown(aggregated));
    EXPECT_EQ(bar(aggregated)->text(), "The year-group data is not built yet.");
    EXPECT_EQ(bar(aggregated)->rebuildButton()->text(), "Create Aggregated Data (by year & sex)");
    // A screen reader says what the button reads, whatever it read before.
    EXPECT_EQ(accessibleName(bar(aggregated)->rebuildButton()),
              "Create Aggregated Data (by year & sex)");
    EXPECT_TRUE(barShown(averaged));  // the screen below follows the state as well
    EXPECT_EQ(bar(averaged)->text(),
              "The averaged data is out of date: survey data was imported or cleared after it was "
              "built.");
    EXPECT_EQ(bar(averaged)->rebuildButton()->text(), "Rebuild");
    EXPECT_EQ(accessibleName(bar(averaged)->rebuildButton()), "Rebuild");
    aggregated = rebuild(aggregated);
    EXPECT_TRUE(waitFor([&] { return messages().contains("Year-group data rebuilt"); }));
    ASSERT_NE(aggregated, nullptr);
    ASSERT_EQ(aggregated->records().size(), 1u);
    EXPECT_EQ(aggregated->records()[0].find("Year_Group_Num")->asInteger(), 3);
    EXPECT_FALSE(barShown(aggregated));
    EXPECT_FALSE(outOfDate(Dataset::Averaged));
    EXPECT_FALSE(outOfDate(Dataset::Aggregated));
}

TEST_F(DatasetStateTest, TheStateSurvivesARestart) {
    importStudents({"Ann"});
    EXPECT_EQ(stateFile(),
              "{ \"aggregatedAfterDeletion\": false, \"aggregatedOutOfDate\": true, "
              "\"averagedAfterDeletion\": false, \"averagedOutOfDate\": true }");
    DatasetState::instance().reload();
    EXPECT_TRUE(outOfDate(Dataset::Averaged));
    createDatasets();
    EXPECT_EQ(stateFile(),
              "{ \"aggregatedAfterDeletion\": false, \"aggregatedOutOfDate\": false, "
              "\"averagedAfterDeletion\": false, \"averagedOutOfDate\": false }");
    reopenStore();
    DatasetState::instance().reload();
    EXPECT_FALSE(outOfDate(Dataset::Averaged));
    EXPECT_FALSE(outOfDate(Dataset::Aggregated));
    EXPECT_FALSE(barShown(open<ShowAveragedDataPageByName>()));
}

// Data from before the state was kept: an empty dataset beside survey data is out of date,
// a filled one is taken as current.
TEST_F(DatasetStateTest, WithoutAStateFileOnlyAnEmptyDatasetIsOutOfDate) {
    importRows({dataset_test::RowSpec{}});  // straight into the box: no state file written
    DatasetState::instance().reload();
    EXPECT_TRUE(outOfDate(Dataset::Averaged));
    dynamicBox(boxes::kAveragedDataName)
        .put(store::Key::text("Ann  Lee"), store::Value(store::Map{}));
    DatasetState::instance().reload();
    EXPECT_FALSE(outOfDate(Dataset::Averaged));
    EXPECT_TRUE(outOfDate(Dataset::Aggregated));
}

// A build reads the survey data at its start: an import that lands before its writes end
// leaves the dataset out of date.
TEST_F(DatasetStateTest, AnImportDuringABuildLeavesTheDatasetOutOfDate) {
    DatasetState& state = DatasetState::instance();
    const std::uint64_t read = state.rawVersion();
    state.rawDataChanging();
    state.built(Dataset::Averaged, read);
    EXPECT_TRUE(state.isOutOfDate(Dataset::Averaged));
    state.built(Dataset::Averaged, state.rawVersion());
    EXPECT_FALSE(state.isOutOfDate(Dataset::Averaged));
    // The aggregation reflects what the averaged data was built from.
    state.rawDataChanging();
    state.built(Dataset::Aggregated, state.builtFrom(Dataset::Averaged));
    EXPECT_TRUE(state.isOutOfDate(Dataset::Aggregated));
}

TEST_F(DatasetStateTest, AfterAClearOnlyWhatCouldNotBeEmptiedIsOutOfDate) {
    importStudents({"Ann"});
    createDatasets();
    // Everything emptied: the empty datasets match the empty survey data; the screens say
    // where data comes from.
    ASSERT_FALSE(softClearStoreData().has_value());
    EXPECT_FALSE(outOfDate(Dataset::Averaged));
    EXPECT_FALSE(outOfDate(Dataset::Aggregated));
    auto* averaged = open<ShowAveragedDataPageByName>();
    EXPECT_FALSE(barShown(averaged));
    auto* empty = averaged->findChild<QLabel*>("EmptyText");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "No survey data yet. Import a CSV file under Data Management.");
    m_stack->pop();

    // The survey rows cannot be emptied (the box is open untyped), the datasets can: they no
    // longer match the rows that stay.
    importStudents({"Ann"});
    createDatasets();
    surveyBox().close();
    appStore().openBox(boxes::kSurveyResponses);
    ASSERT_TRUE(softClearStoreData().has_value());
    EXPECT_TRUE(outOfDate(Dataset::Averaged));
    EXPECT_TRUE(outOfDate(Dataset::Aggregated));
    EXPECT_TRUE(barShown(open<ShowAveragedDataPageByName>()));
    EXPECT_TRUE(barShown(open<ShowAggregatedDataPageByName>()));
}

// Screens read the state on the UI thread while a writer saves it, perhaps to a slow,
// redirected Documents folder: they get the new state at once, without waiting for the file.
TEST_F(DatasetStateTest, AReadDoesNotWaitForTheStateFileBeingWritten) {
    auto files = std::make_shared<storetest::ScriptedFileSystem>();
    std::promise<void> writing;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    files->onCall(
        "write", DatasetState::kFileName,
        [&writing, released] {
            writing.set_value();
            released.wait();
        },
        1);
    setAppFileSystem(files);
    struct Restore {
        ~Restore() { setAppFileSystem(nullptr); }
    } restore;
    ASSERT_FALSE(outOfDate(Dataset::Averaged));

    std::thread writer([] { DatasetState::instance().rawDataChanging(); });
    writing.get_future().wait();  // the writer is in the middle of the file
    auto read = std::async(std::launch::async, [] { return outOfDate(Dataset::Averaged); });
    const bool returned =
        read.wait_for(std::chrono::milliseconds(kHangAfterMs)) == std::future_status::ready;
    release.set_value();
    writer.join();
    ASSERT_TRUE(returned) << "the read waited for the file";
    EXPECT_TRUE(read.get());
    EXPECT_EQ(stateFile(),
              "{ \"aggregatedAfterDeletion\": false, \"aggregatedOutOfDate\": true, "
              "\"averagedAfterDeletion\": false, \"averagedOutOfDate\": true }");
}

}  // namespace
