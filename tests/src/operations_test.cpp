// Operations through the real screens in the real window: writers queue in the order
// started, Clear All Data wins over what runs and what waits, and work outlives its screen.
// A gate on the runner's batch boundaries holds a writer where a case needs it, so no case
// depends on timing.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <future>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "operations_test_support.h"

namespace {

using namespace optest;

// One case: what the user does, then what the boxes hold and which messages were shown.
struct Case {
    const char* name;
    std::function<void(optest::OperationsFixture&)> act;
    std::size_t surveyRows;
    std::size_t averagedRecords;
    QStringList aggregatedKeys;
    QStringList messages;            // every message bar shown after the data were set up
    std::vector<ops::Kind> writers;  // the writers that ran, in order
};

class OperationsTest : public OperationsFixture, public ::testing::WithParamInterface<Case> {};

QStringList keysOf(const store::Box& box) {
    QStringList out;
    for (const store::Key& k : box.keys()) out << QString::fromStdString(k.asText());
    return out;
}

// Boundaries of an import: 1 opens the box, 2 stores the first piece, 3 the second, ...
// Of a build: 1 checks the boxes, 2 writes the first batch, the last one comes before its
// closing message.
const std::vector<Case> kCases = {
    {"ClearDuringAnImport",
     [](OperationsFixture& t) {
         t.gate().holdAt(ops::Kind::Import, 4);  // two of four students stored
         t.import("New", 4);
         ASSERT_TRUE(t.gate().waitHeld());
         EXPECT_EQ(surveyBox().length(), 6u + 6u);  // the clear has something to undo
         // One indicator, determinate: bytes read of the file's size.
         auto* bar = t.m_dataPage->findChild<QProgressBar*>(QStringLiteral("ActivityProgress"));
         auto* text = t.m_dataPage->findChild<QLabel*>(QStringLiteral("ActivityText"));
         ASSERT_TRUE(bar && text);
         EXPECT_TRUE(waitFor([&] {
             return text->text() == QString::fromUtf8("Importing\u2026 6 rows stored");
         })) << text->text().toStdString();
         EXPECT_GT(bar->maximum(), 0);
         EXPECT_GT(bar->value(), 0);
         EXPECT_LT(bar->value(), bar->maximum());
         t.clearAll();
         t.gate().release();
         ASSERT_TRUE(t.waitForMessage(QStringLiteral("All data cleared.")));
     },
     0,
     0,
     {},
     {kClearing, QStringLiteral("The import was stopped because all data was cleared."),
      QStringLiteral("All data cleared.")},
     {ops::Kind::Import, ops::Kind::Clear}},

    {"ClearDuringAnAveragedBuild",
     [](OperationsFixture& t) {
         t.import("New", 3);
         ASSERT_TRUE(t.waitForMessage(importedText(3)));
         t.gate().holdAt(ops::Kind::AveragedBuild, 2);  // built, nothing written yet
         t.openAverages();
         t.click(QStringLiteral("Create Averaged Data (by Name)"));
         ASSERT_TRUE(t.gate().waitHeld());
         t.back();  // to "Clear All Data": the build's own messages are no longer shown
         t.clearAll();
         t.gate().release();
         ASSERT_TRUE(t.waitForMessage(QStringLiteral("All data cleared.")));
     },
     0,
     0,
     {},
     // The stop is reported though its screen was left: the user is told wherever they are.
     {importedText(3), kClearing,
      QStringLiteral("Creating averaged data was stopped because all data was cleared."),
      QStringLiteral("All data cleared.")},
     {ops::Kind::Import, ops::Kind::AveragedBuild, ops::Kind::Clear}},

    {"ClearWhileAnAggregationWaits",
     [](OperationsFixture& t) {
         t.gate().holdAt(ops::Kind::Import, 2);
         t.import("New", 2);
         ASSERT_TRUE(t.gate().waitHeld());
         t.openAverages();
         t.click(QStringLiteral("Create Aggregated Data (by year & sex)"));
         t.back();
         t.clearAll();
         t.gate().release();
         ASSERT_TRUE(t.waitForMessage(QStringLiteral("All data cleared.")));
     },
     0,
     0,
     {},
     {QString::fromUtf8("Waiting for the import to finish\u2026"), kClearing,
      QStringLiteral("Creating aggregated data was stopped because all data was cleared."),
      QStringLiteral("The import was stopped because all data was cleared."),
      QStringLiteral("All data cleared.")},
     {ops::Kind::Import, ops::Kind::Clear}},

    {"AggregationPressedDuringAnAveragedBuild",
     [](OperationsFixture& t) {
         t.import("New", 3);  // year group 7 besides the old 9
         ASSERT_TRUE(t.waitForMessage(importedText(3)));
         t.gate().holdAt(ops::Kind::AveragedBuild, 2);
         t.openAverages();
         t.click(QStringLiteral("Create Averaged Data (by Name)"));
         ASSERT_TRUE(t.gate().waitHeld());
         t.click(QStringLiteral("Create Aggregated Data (by year & sex)"));
         t.gate().release();
         ASSERT_TRUE(
             t.waitForMessage(QStringLiteral("Aggregated data (by year) created successfully!")));
     },
     15,
     5,
     {"7", "9"},
     {importedText(3), QString::fromUtf8("Waiting for the averaged data to be created\u2026"),
      QStringLiteral("Averaged data (by name) created successfully!"),
      QStringLiteral("Aggregated data (by year) created successfully!")},
     {ops::Kind::Import, ops::Kind::AveragedBuild, ops::Kind::Aggregation}},

    {"TwoImportsOneAfterTheOther",
     [](OperationsFixture& t) {
         t.gate().holdAt(ops::Kind::Import, 3);  // one piece of the first import stored
         t.import("First", 2);
         ASSERT_TRUE(t.gate().waitHeld());
         t.import("Second", 2);
         t.gate().release();
         ASSERT_TRUE(waitFor([&] { return t.newMessages().count(importedText(2)) == 2; }));
         // The second file's rows follow the first file's, not in between.
         QStringList names;
         for (const store::Value& v : surveyBox().values())
             names << *v.ifRecord<SurveyResponse>()->firstName();
         EXPECT_EQ(names.mid(6),
                   (QStringList{"First0", "First0", "First0", "First1", "First1", "First1",
                                "Second0", "Second0", "Second0", "Second1", "Second1", "Second1"}));
     },
     18,
     2,
     {"9"},
     {QString::fromUtf8("Waiting for the import to finish\u2026"), importedText(2),
      importedText(2)},
     {ops::Kind::Import}},

    {"ABuildWhoseScreenIsLeftAtOnce",
     [](OperationsFixture& t) {
         t.import("New", 3);
         ASSERT_TRUE(t.waitForMessage(importedText(3)));
         t.openAverages();
         t.click(QStringLiteral("Create Averaged Data (by Name)"));
         t.back();
         ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
     },
     15,
     5,
     {"9"},
     {importedText(3)},
     {ops::Kind::Import, ops::Kind::AveragedBuild}},
};

TEST_P(OperationsTest, BoxesAndMessagesAfterwards) {
    const Case& c = GetParam();
    // Builds the gate first so that it sees every writer of the case.
    gate();
    c.act(*this);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    EXPECT_EQ(surveyBox().length(), c.surveyRows);
    EXPECT_EQ(dynamicBox(boxes::kAveragedDataName).length(), c.averagedRecords);
    EXPECT_EQ(keysOf(dynamicBox(boxes::kAggregatedDataName)), c.aggregatedKeys);
    EXPECT_EQ(newMessages(), c.messages);
    EXPECT_EQ(gate().writersSeen(), c.writers);
}

INSTANTIATE_TEST_SUITE_P(Operations, OperationsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace

#ifdef Q_OS_LINUX
// Work on the pool runs below the window's thread, so that a busy machine serves the window
// first; the window's thread itself keeps its place.
TEST(OperationThreads, PoolWorkRunsBelowTheWindowsThread) {
    const auto niceness = [] {
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    const int window = niceness();
    if (window >= 15) GTEST_SKIP() << "the tests run at niceness " << window;
    std::promise<int> worker;
    ops::runOnPool([&] { worker.set_value(niceness()); });
    EXPECT_GT(worker.get_future().get(), window);
    EXPECT_EQ(niceness(), window);
}
#endif
