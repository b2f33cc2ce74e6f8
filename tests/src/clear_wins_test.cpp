// What a confirmed Clear All Data promises beyond the boxes it empties: closing the window
// finishes it first, nothing read after it shows the cleared rows, failures reach the user
// wherever they are, and no failure or late message leaves stale state behind. Writers are
// held at their batch boundaries by the gate, so no case depends on timing.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>

#include "datasets/survey_deletion.h"
#include "operations/operation_runner.h"
#include "operations_test_support.h"
#include "support/faulty_file_system.h"

namespace {

using namespace optest;

class ClearWinsTest : public OperationsFixture {
public:
    // How many rows a reader started now finds in surveyResponses.
    std::shared_ptr<std::optional<std::size_t>> countRows() {
        auto seen = std::make_shared<std::optional<std::size_t>>();
        ops::runner().read<std::size_t>(
            m_window.get(), boxes::kSurveyResponses, surveyResponseType(),
            [](const std::vector<store::Value>& values) { return values.size(); },
            [seen](std::size_t n) { *seen = n; },
            [](const QString& error) { ADD_FAILURE() << error.toStdString(); });
        return seen;
    }
    std::size_t rowsReadNow() {
        const auto seen = countRows();
        EXPECT_TRUE(waitFor([&] { return seen->has_value(); }));
        return seen->value_or(0);
    }
};

// Closing while the clear waits behind a running import: the window stays and says why,
// the import stops at its next batch, a build started after the clear never runs, and the
// window closes once every box is empty.
TEST_F(ClearWinsTest, ClosingTheWindowFinishesAConfirmedClearFirst) {
    gate().holdAt(ops::Kind::Import, 4);
    import("New", 4);
    ASSERT_TRUE(gate().waitHeld());
    clearAll();
    openAverages();
    click(QStringLiteral("Create Averaged Data (by Name)"));  // queued behind the clear

    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_TRUE(waitForMessage(QString::fromUtf8(MyApp::kClosingAfterClearText)));
    EXPECT_FALSE(m_window->close());  // asking again changes nothing

    gate().release();
    ASSERT_TRUE(waitFor([&] { return !m_window->isVisible(); }));
    EXPECT_EQ(surveyBox().length(), 0u);
    EXPECT_EQ(dynamicBox(boxes::kAveragedDataName).length(), 0u);
    EXPECT_EQ(dynamicBox(boxes::kAggregatedDataName).length(), 0u);
    EXPECT_EQ(gate().writersSeen(), (std::vector<ops::Kind>{ops::Kind::Import, ops::Kind::Clear}));
    EXPECT_TRUE(newMessages().contains(
        QStringLiteral("The import was stopped because all data was cleared.")));
    EXPECT_FALSE(ops::runner().clearPending());
}

// A confirmed deletion is finished as a clear is: closing waits for it and says so, and a
// reader started while it runs reads the rows it leaves, not those it deletes.
TEST_F(ClearWinsTest, ClosingOrReadingDuringAConfirmedDeletionWaitsForIt) {
    ASSERT_EQ(rowsReadNow(), 6u);
    gate().holdAt(ops::Kind::Deletion, 1);
    RowSelection all;
    all.match = [](const SurveyResponse&) { return true; };
    startSurveyDeletion(m_window.get(), std::move(all), [](const DeletionOutcome& o) {
        return QStringLiteral("Deleted %1.").arg(o.rows);
    });
    ASSERT_TRUE(gate().waitHeld());
    const auto seen = countRows();
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_TRUE(waitForMessage(QString::fromUtf8(MyApp::kClosingAfterDeletionText)));

    gate().release();
    ASSERT_TRUE(waitFor([&] { return !m_window->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return seen->has_value(); }));
    EXPECT_EQ(seen->value_or(99), 0u);
    EXPECT_EQ(surveyBox().length(), 0u);
    EXPECT_FALSE(ops::runner().erasurePending());
}

TEST_F(ClearWinsTest, ClosingWithoutAClearClosesAtOnce) {
    gate().holdAt(ops::Kind::Import, 2);
    import("New", 2);
    ASSERT_TRUE(gate().waitHeld());
    EXPECT_TRUE(m_window->close());
    EXPECT_FALSE(m_window->isVisible());
    gate().release();
}

// A reader started while the clear still waits for the running writer's next batch reads
// the boxes as the clear leaves them, not the rows from before it.
TEST_F(ClearWinsTest, AReaderStartedAfterTheClearSeesTheClearedStore) {
    ASSERT_EQ(rowsReadNow(), 6u);
    gate().holdAt(ops::Kind::Import, 4);
    import("New", 4);
    ASSERT_TRUE(gate().waitHeld());
    clearAll();
    const auto seen = countRows();
    gate().release();
    ASSERT_TRUE(waitFor([&] { return seen->has_value(); }));
    EXPECT_EQ(**seen, 0u);
    // The raw export, started the same way, writes the header line only.
    testsupport::Installed<testsupport::RecordingSaver> saver;
    import("Later", 2);
    ASSERT_TRUE(waitForMessage(importedText(2)));
    m_gate.reset();  // boundaries are counted afresh
    gate().holdAt(ops::Kind::Import, 3);
    import("More", 2);
    ASSERT_TRUE(gate().waitHeld());
    clearAll();
    click(QStringLiteral("Export Raw Data"));
    gate().release();
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    ASSERT_TRUE(waitFor([&] { return saver.files.count(QStringLiteral("raw_data.csv")) > 0; }));
    EXPECT_EQ(saver.files[QStringLiteral("raw_data.csv")].count("\r\n"), 0)
        << saver.files[QStringLiteral("raw_data.csv")].toStdString();
}

// A failure of work whose screen the user has left is still shown, on the window.
TEST_F(ClearWinsTest, AFailureIsShownAfterItsScreenWasLeft) {
    gate().holdAt(ops::Kind::Import, 2);  // the box opened, nothing stored yet
    import("New", 2);
    ASSERT_TRUE(gate().waitHeld());
    back();  // home: the data management screen is gone
    rawdata::setBeforeStoreHook([] { throw std::runtime_error("Disk on fire"); });
    gate().release();
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    rawdata::setBeforeStoreHook({});
    EXPECT_TRUE(waitForMessage(QStringLiteral("Failed to import data: Disk on fire")))
        << newMessages().join(" | ").toStdString();
    // Its success messages keep the rule: not shown once the screen is left.
    EXPECT_FALSE(newMessages().contains(importedText(2)));
}

// A store write that fails after the rows were checked leaves no row taken for stored:
// importing the same file again stores every row.
TEST_F(ClearWinsTest, AFailedStoreWriteLeavesNoRowMarkedStored) {
    rawdata::setBeforeStoreHook([] { throw std::runtime_error("Disk on fire"); });
    import("New", 2);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Failed to import data: Disk on fire")));
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    rawdata::setBeforeStoreHook({});
    ASSERT_EQ(surveyBox().length(), 6u);
    m_before = messages().size();
    import("New", 2);
    ASSERT_TRUE(waitForMessage(importedText(2))) << newMessages().join(" | ").toStdString();
    EXPECT_EQ(surveyBox().length(), 12u);
}

// A snapshot whose copy failed is not taken for current: once the box can be read, readers
// see its rows as they are now, not the copy from before.
TEST_F(ClearWinsTest, ASnapshotThatFailedToCopyIsTakenAgain) {
    ASSERT_EQ(rowsReadNow(), 6u);  // a snapshot of six rows is kept
    ops::runner().startWriter(ops::Kind::Import, nullptr, [](ops::Writer& w) {
        w.commit([](store::Store&) {
            surveyBox().add(store::RecordPtr(dataset_test::makeRow(dataset_test::RowSpec{})));
        });
    });
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    // Opened again, the box's rows are read from its file when first needed, and cannot be.
    surveyBox().close();
    auto fs = std::make_shared<storetest::FaultyFileSystem>();
    fs->faults->pathSuffix = "surveyresponses.box";
    appStore().setFileSystem(fs);
    appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
    appStore().setFileSystem(store::nativeFileSystem());
    fs->faults->readsFail = true;
    bool failed = false;
    ops::runner().read<std::size_t>(
        m_window.get(), boxes::kSurveyResponses, surveyResponseType(),
        [](const std::vector<store::Value>& values) { return values.size(); },
        [](std::size_t) { ADD_FAILURE() << "the rows were read"; },
        [&](const QString&) { failed = true; });
    ASSERT_TRUE(waitFor([&] { return failed; }));
    fs->faults->readsFail = false;
    EXPECT_EQ(rowsReadNow(), 7u);
}

// Two writers back to back: the first one's end, handled late on the window's thread, does
// not hide the second, which still runs.
TEST_F(ClearWinsTest, TheIndicatorShowsTheSecondOfTwoWritersBackToBack) {
    gate().holdAt(ops::Kind::AveragedBuild, 1);
    std::promise<void> secondRuns;
    ops::runner().startWriter(ops::Kind::Import, nullptr, [](ops::Writer&) {});
    ops::runner().startWriter(ops::Kind::AveragedBuild, nullptr, [&](ops::Writer& w) {
        secondRuns.set_value();
        w.checkpoint();
    });
    // Without the event loop: the first writer's end is still queued for this thread.
    secondRuns.get_future().wait();
    ASSERT_TRUE(gate().waitHeld());
    QCoreApplication::processEvents();  // the first writer's end is handled now
    EXPECT_FALSE(ops::runner().isIdle());
    EXPECT_EQ(ops::runner().activity().running, ops::Kind::AveragedBuild);
    auto* text = m_dataPage->findChild<QLabel*>(QStringLiteral("ActivityText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString::fromUtf8("Creating averaged data\u2026"));
    gate().release();
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
}

// The clear lets go of every snapshot of the boxes it emptied.
TEST_F(ClearWinsTest, ClearingDropsTheSnapshotsOfTheClearedBoxes) {
    std::weak_ptr<const std::vector<store::Value>> kept;
    ops::runner().startWriter(ops::Kind::Import, nullptr, [&](ops::Writer& w) {
        kept = w.snapshot(boxes::kSurveyResponses, surveyResponseType());
    });
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    ASSERT_FALSE(kept.expired());  // the runner's cache holds it
    clearAll();
    ASSERT_TRUE(waitForMessage(QStringLiteral("All data cleared.")));
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    EXPECT_TRUE(kept.expired());
}

}  // namespace
