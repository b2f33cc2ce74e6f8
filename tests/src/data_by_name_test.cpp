// The averaged-by-name dataset: what one student's record holds, how rows group into
// students, and the operation that writes the records.
#include "datasets/data_by_name.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "dataset_test_support.h"
#include "datasets/data_by_name_aggregated.h"
#include "datasets/dataset_state.h"
#include "support/patience.h"
#include "support/wait_for.h"

namespace {

using dataset_test::makeRows;
using dataset_test::RowSpec;

// The record of the only student among the rows.
store::Value recordOf(const std::vector<RowSpec>& specs) {
    // The check is EXPECT rather than ASSERT because an ASSERT can only be used in a function that
    // returns void. An empty dataset therefore fails the test but still returns, as a default
    // value, without calling front() on an empty vector.
    const AveragedDataset ds = buildAveragedDataByName(makeRows(specs));
    EXPECT_EQ(ds.records.size(), 1u);
    return ds.records.empty() ? store::Value() : ds.records.front().second;
}

// Gives a scale answer to a question. The scale as the cases below use it: "Not at all" 0.1, "A
// little bit" 1, "Quite a bit" 2, "A lot" 3.
RowSpec answer(const char* question, const char* text) {
    return dataset_test::answerRow(question, text);
}
// A row of question 1. The number of responses and the three bands are counted from these rows
// alone, so a test adds one for each response it needs. Passing nullopt gives a response without a
// score.
RowSpec response(std::optional<std::int64_t> bees) {
    return dataset_test::answerRow("1", "Yes", bees);
}

// One input and the part of the record it is about. Keys that a case does not list are not checked
// by it, so a new record key needs its own entry to be covered.
struct AverageCase {
    const char* name;
    std::vector<RowSpec> rows;
    // Expected values, kind included: an integer 0 is not a double 0.0.
    std::vector<std::pair<const char*, store::Value>> expected;
};

TEST(AveragedRecord, CasesOfAveragingBandingAndCounting) {
    // A score below -1 is low, above 3 is high, and both limits are moderate. In the band limits
    // case -2 is low, -1 and 3 are moderate and 4 is high, hence 25, 50 and 25 percent, and the
    // average is (-1 + 3 - 2 + 4) / 4 = 1.0. The thirds are the doubles that come from dividing
    // first and multiplying by 100 afterwards; 100.0 / 3 differs in its last digit.
    const std::vector<AverageCase> cases = {
        {"unanswered measures average to 0.0",
         {answer("7", "A lot")},
         {{"Enjoy School", 3.0}, {"Exercise", 0.0}, {"Sleep", 0.0}, {"Family", 0.0}}},
        {"no BEES score at all",
         {answer("7", "A lot"), response(std::nullopt)},
         {{"BEES", 0.0}, {"BEES_cat", "mod"}, {"Number of Responses", std::int64_t{1}}}},
        {"Not at all scores 0.1",
         {answer("10", "Not at all"), answer("10", "A lot")},
         {{"Sleep", 1.55}}},
        {"each scale answer",
         {answer("9", "A little bit"), answer("9", "Quite a bit"), answer("11", "A lot")},
         {{"Focus", 1.5}, {"Friends", 3.0}}},
        {"Family is question 13, not 14",
         {answer("13", "Quite a bit"), answer("14", "A lot")},
         {{"Family", 2.0}}},
        {"trailing space and other letter case are left out",
         {answer("8", "A lot "), answer("8", "a lot"), answer("8", "A Little Bit"),
          answer("8", "Quite a bit")},
         {{"Exercise", 2.0}}},
        {"only unscorable answers", {answer("12", "Often")}, {{"Students", 0.0}}},
        {"band limits of single scores",
         {response(-1), response(3), response(-2), response(4)},
         {{"Number of Responses", std::int64_t{4}},
          {"num_low", std::int64_t{1}},
          {"num_mod", std::int64_t{2}},
          {"num_high", std::int64_t{1}},
          {"prop_low", 25.0},
          {"prop_mod", 50.0},
          {"prop_high", 25.0},
          {"BEES", 1.0},
          {"BEES_cat", "mod"}}},
        {"one low of three",
         {response(-5), response(0), response(1)},
         {{"prop_low", 33.33333333333333}, {"prop_mod", 66.66666666666666}}},
        {"a response without BEES counts in no band",
         {response(std::nullopt), response(-3)},
         {{"Number of Responses", std::int64_t{2}},
          {"num_low", std::int64_t{1}},
          {"prop_low", 50.0},
          {"num_mod", std::int64_t{0}},
          {"prop_mod", 0.0},
          {"BEES", -3.0},
          {"BEES_cat", "low"}}},
        {"no question 1 rows",
         {answer("7", "A lot")},
         {{"Number of Responses", std::int64_t{0}},
          {"num_low", std::int64_t{0}},
          {"num_mod", std::int64_t{0}},
          {"num_high", std::int64_t{0}},
          {"prop_low", 0.0},
          {"prop_mod", 0.0},
          {"prop_high", 0.0}}},
        {"BEES average of every row that carries a score, whatever its question",
         [] {
             // The scores on questions 7 and 8 enter the average, (4 + 4 - 2) / 3 = 2.0, but these
             // rows are not responses. That is why num_high stays 0 although two rows score 4.
             RowSpec a = answer("7", "A lot");
             a.bees = 4;
             RowSpec b = answer("8", "A lot");
             b.bees = 4;
             return std::vector<RowSpec>{a, b, response(-2)};
         }(),
         {{"BEES", 2.0}, {"BEES_cat", "mod"}, {"num_high", std::int64_t{0}}}},
        {"average of exactly -1 is moderate",
         {response(-1), response(-1)},
         {{"BEES", -1.0}, {"BEES_cat", "mod"}}},
        {"average of exactly 3 is moderate", {response(2), response(4)}, {{"BEES_cat", "mod"}}},
        {"average just below -1 is low", {response(-1), response(-2)}, {{"BEES_cat", "low"}}},
        {"average just above 3 is high", {response(3), response(4)}, {{"BEES_cat", "high"}}},
    };
    for (const AverageCase& c : cases) {
        // Adds the case name to a failure message, as all cases share the checks below.
        SCOPED_TRACE(c.name);
        const store::Value record = recordOf(c.rows);
        for (const auto& [key, want] : c.expected) {
            const store::Value* got = record.find(key);
            // A missing key ends the whole test here, later cases included, since the next lines
            // dereference the pointer.
            ASSERT_NE(got, nullptr) << key;
            EXPECT_EQ(got->kind(), want.kind()) << key;
            EXPECT_TRUE(*got == want) << key;
        }
    }
}

// The three rows differ in the details they carry, so the record shows which row each detail was
// taken from. First and last mean import order here, not answer time.
TEST(AveragedRecord, HasTheTwentyFiveKeysInOrderWithDetailsOfFirstAndLastImportedRow) {
    RowSpec first = answer("7", "A lot");
    first.minute = 90;  // imported first, answered later
    // A detail the first row lacks must come out as a none value under its key, so the record
    // keeps its full set of keys.
    first.school = std::nullopt;
    RowSpec last = response(2);
    last.minute = 5;
    last.yearGroup = QStringLiteral("9");  // details come from the first row only
    last.sex = QStringLiteral("Male");
    RowSpec middle = answer("8", "A lot");
    // The middle name is part of the full name that groups rows. All three rows need it, or they
    // would split into two students and recordOf would fail.
    for (RowSpec* s : {&first, &middle, &last}) s->middle = QStringLiteral("May");
    const store::Value record = recordOf({first, middle, last});

    const store::Map& map = record.asMap();
    // Equal sizes are needed before the loop, which uses one index for both lists.
    ASSERT_EQ(map.size(), kAveragedRecordKeys.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].first.asText(), kAveragedRecordKeys[i]) << i;
    }
    EXPECT_TRUE(record.find("School")->isNone());
    EXPECT_EQ(record.find("Year Group")->asText(), "7");
    EXPECT_EQ(record.find("First Name")->asText(), "Ann");
    EXPECT_EQ(record.find("Middle Name")->asText(), "May");
    EXPECT_EQ(record.find("Last Name")->asText(), "Lee");
    EXPECT_EQ(record.find("Sex")->asText(), "Female");
    EXPECT_EQ(record.find("Response Time Type")->asText(), "Submitted");
    // Times are compared in microseconds: seconds times 1,000,000, and a minute is 60,000,000.
    // Ninety minutes are 5,400,000,000, more than 32 bits hold, hence the LL suffixes.
    const std::int64_t base = 1709629200LL * 1000000LL;
    EXPECT_EQ(record.find("Response Time First")->asDateTime(),
              (store::DateTime{base + 90 * 60000000LL, true}));
    // The last imported row was answered at minute 5, so the "last" time is earlier than the
    // "first" one at minute 90. Sorting by time would swap the two values.
    EXPECT_EQ(record.find("Response Time Last")->asDateTime(),
              (store::DateTime{base + 5 * 60000000LL, true}));
}

// The key is first, middle and last name joined by single spaces and then trimmed at both ends. A
// missing middle name leaves two spaces inside, as in "Zoe  Ng", while a name with only its last
// part shrinks to "Solo".
TEST(AveragedDataset, GroupsRowsByExactFullNameInOrderOfFirstAppearance) {
    auto named = [](const char* first, std::optional<QString> middle, const char* last) {
        // Each row is a response to question 1, so "Number of Responses" tells how many rows were
        // merged into a student.
        RowSpec s = response(1);
        s.first = QString::fromUtf8(first);
        s.middle = std::move(middle);
        s.last = QString::fromUtf8(last);
        return s;
    };
    const std::vector<RowSpec> rows = {
        named("Zoe", std::nullopt, "Ng"),
        named("Anna", std::nullopt, "Smith"),
        named("Anna", QStringLiteral(""), "Smith"),  // empty middle name: same student
        named("anna", std::nullopt, "Smith"),        // other letter case: another student
        named(" Zoe", std::nullopt, "Ng "),          // ends trimmed: same as the first
        named("Anna", QStringLiteral("Marie"), "Smith"),
        named("", std::nullopt, "Solo"),
    };
    const AveragedDataset ds = buildAveragedDataByName(makeRows(rows));
    std::vector<std::string> keys;
    for (const auto& [key, record] : ds.records) keys.push_back(key.asText());
    // Seven rows give five students. A later row of a known student joins the existing record and
    // does not move it, so Zoe stays in front.
    EXPECT_EQ(keys, (std::vector<std::string>{"Zoe  Ng", "Anna  Smith", "anna  Smith",
                                              "Anna Marie Smith", "Solo"}));
    // Zoe has the first and the fifth row, Anna without a middle name the second and the third.
    EXPECT_EQ(ds.records[0].second.find("Number of Responses")->asInteger(), 2);
    EXPECT_EQ(ds.records[1].second.find("Number of Responses")->asInteger(), 2);
    EXPECT_EQ(ds.tooLongNames, 0);
}

// The limit is 255 bytes of the whole key in UTF-8, not characters of one name part. With no
// middle name, "  Lee" adds 5 bytes to the first name: 400 + 5 and 251 + 5 are too long, 250 + 5
// just fits.
TEST(AveragedDataset, LeavesOutStudentsWhoseKeyExceedsTheStoreLimit) {
    RowSpec longName = response(1);
    longName.first = QString(200, u'é');  // 400 bytes in UTF-8
    RowSpec edge = response(1);
    edge.first = QString(251, u'x');  // "x...x  Lee" is exactly 256 bytes
    RowSpec fits = response(1);
    fits.first = QString(250, u'x');  // 255 bytes
    const AveragedDataset ds =
        buildAveragedDataByName(makeRows({longName, edge, fits, response(2)}));
    // The two students left out are counted, while the ones that fit are still built and keep
    // their order.
    EXPECT_EQ(ds.tooLongNames, 2);
    ASSERT_EQ(ds.records.size(), 2u);
    EXPECT_EQ(ds.records[0].first.asText().size(), 255u);
    EXPECT_EQ(ds.records[1].first.asText(), "Ann  Lee");
}

TEST(AveragedDataset, NoRowsNoRecords) { EXPECT_TRUE(buildAveragedDataByName({}).records.empty()); }

// ---- The operation on the program's store ------------------------------------------------

const QString kCreated = QStringLiteral("Averaged data (by name) created successfully!");
// Just the start of the failure message, to be matched with startsWith. The success message above
// is compared as a whole.
const QString kCreateFailed = QStringLiteral("Failed to create averaged data: ");

// The tests put survey rows in the store with importRows, start the operation from m_page, and
// then read the averaged box. Both the closing message and the stored records are checked, since
// either could be right without the other.
class CreateAveragedData : public dataset_test::StoreTest {
protected:
    // Starts the operation from the screen and waits for its closing message. The run
    // before may have posted its message before it left the runner: one that started then
    // would wait behind it, so it starts once the runner is idle.
    QString run() {
        EXPECT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
        const QString closing = runUntilMessage([this] { createAveragedDataByName(m_page); });
        // Not fatal, because run() has to return a string. The caller's own comparison then fails
        // on the empty text as well.
        EXPECT_FALSE(closing.isEmpty()) << "no closing message";
        return closing;
    }
    // Looks the box up on each call instead of keeping a reference, as some tests reopen the box
    // under the same name halfway through.
    static store::Box& averaged() { return dynamicBox(boxes::kAveragedDataName); }
    // The box hands its keys out in sorted order, not in the order of writing, so expected lists
    // are alphabetical.
    static std::vector<std::string> storedKeys() {
        std::vector<std::string> keys;
        for (const store::Key& k : averaged().keys()) keys.push_back(k.asText());
        return keys;
    }
    // Varies the first name only. The last name stays "Lee", so the key of student "Zed" is "Zed
    // Lee" with two spaces.
    static RowSpec student(const QString& first, const char* question, const char* answerText) {
        RowSpec s = answer(question, answerText);
        s.first = first;
        return s;
    }
};

TEST_F(CreateAveragedData, WritesTheRecordsOfAllStudentsUnderTheirFullNames) {
    // Zed's two rows are apart, with Amy's between them, and Zed comes first, so the test covers
    // both the grouping and the sorted keys.
    importRows({student(QStringLiteral("Zed"), "7", "A lot"),
                student(QStringLiteral("Amy"), "7", "Not at all"),
                student(QStringLiteral("Zed"), "7", "Not at all")});
    EXPECT_EQ(run(), kCreated);
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"Amy  Lee", "Zed  Lee"}));
    const auto zed = averaged().get(store::Key::text("Zed  Lee"));
    ASSERT_TRUE(zed.has_value());
    // (3 + 0.1) / 2 = 1.55, from "A lot" and "Not at all".
    EXPECT_EQ(zed->find("Enjoy School")->asDouble(), 1.55);
    // A first build replaces nothing, so no frame in the file is out of date.
    EXPECT_EQ(averaged().deletedCount(), 0u);
}

// A student whose rows are all gone keeps no averaged record: the box holds exactly the
// students that have rows.
TEST_F(CreateAveragedData, RerunReplacesRecordsOfImportedStudentsAndDropsVanishedOnes) {
    importRows({student(QStringLiteral("Amy"), "7", "A lot"),
                student(QStringLiteral("Cat"), "7", "A lot")});
    run();
    // Without this, Amy's old row would still count and give (3 + 2) / 2 = 2.5, and Cat would not
    // vanish.
    surveyBox().clear();
    importRows({student(QStringLiteral("Amy"), "7", "Quite a bit"),
                student(QStringLiteral("Bob"), "8", "A little bit")});
    EXPECT_EQ(run(), kCreated);

    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"Amy  Lee", "Bob  Lee"}));
    EXPECT_EQ(averaged().get(store::Key::text("Amy  Lee"))->find("Enjoy School")->asDouble(), 2.0);
    EXPECT_EQ(averaged().deletedCount(), 0u);  // compacted: no frame of Cat is left

    // Again without new rows: the same records.
    const std::vector<store::Value> before = averaged().values();
    // With the survey rows unchanged, a second build must give equal values in the same order.
    run();
    EXPECT_EQ(averaged().values(), before);
}

TEST_F(CreateAveragedData, RebuildingOneHundredStoredStudentsCompactsOnceAtTheSixtyFirst) {
    std::vector<RowSpec> rows;
    for (int i = 0; i < 100; ++i) {
        // Padding to three digits makes all names, and so all stored frames, equally long. The
        // size calculation at the end depends on that.
        rows.push_back(
            student(QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')), "7", "A lot"));
    }
    importRows(rows);
    run();
    EXPECT_EQ(averaged().deletedCount(), 0u);
    // Taken while the file holds just the 100 current frames, so one frame is a hundredth of it.
    const std::uint64_t firstSize = averaged().writeOffset();

    run();
    EXPECT_EQ(averaged().length(), 100u);
    // 61 replacements trigger one compaction; the other 39 stay counted.
    EXPECT_EQ(averaged().deletedCount(), 39u);
    // The file now holds 100 current frames and 39 replaced ones, 139 hundredths of the first
    // size. Multiplying comes before dividing, since 39 / 100 is 0 in integers.
    EXPECT_EQ(averaged().writeOffset(), firstSize + firstSize * 39 / 100);
}

TEST_F(CreateAveragedData, WithoutRowsWritesNothingAndStillSucceeds) {
    // Nothing to average is not an error: the normal success message appears and the box stays
    // empty.
    EXPECT_EQ(run(), kCreated);
    EXPECT_TRUE(averaged().isEmpty());
}

TEST_F(CreateAveragedData, StudentWithOverlongNameIsLeftOutWithOneMessage) {
    const RowSpec overlong = student(QString(300, u'x'), "7", "A lot");
    // The same overlong student has two rows. The message must say 1 student, so students are
    // counted and not rows.
    importRows({overlong, student(QStringLiteral("Amy"), "7", "A lot"), overlong});
    // The idle wait that run() would do is repeated here, because this test needs the full list of
    // messages and not the closing one alone.
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    EXPECT_EQ(runUntilClosing([this] { createAveragedDataByName(m_page); }, kCreated),
              (QStringList{
                  QStringLiteral("1 student was left out: the full name is longer than 255 bytes."),
                  kCreated}));
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"Amy  Lee"}));
}

TEST_F(CreateAveragedData, AFailedWriteIsReportedAndEarlierRecordsStay) {
    importRows({student(QStringLiteral("Amy"), "7", "A lot"),
                student(QStringLiteral("Bob"), "7", "A lot"),
                student(QStringLiteral("Cat"), "7", "A lot"),
                student(QStringLiteral("Dan"), "7", "A lot")});
    // Faults are set up after the import and for the averaged box alone. With the 2 passed here,
    // Amy and Bob are stored, the write of Cat fails and Dan is not reached.
    dataset_test::reopenBoxWith(boxes::kAveragedDataName,
                                dataset_test::failingWrites("averageddataname", 2));
    const QString closing = run();
    EXPECT_TRUE(closing.startsWith(kCreateFailed)) << closing.toStdString();
    EXPECT_GT(closing.size(), kCreateFailed.size());  // the error's own text follows
    EXPECT_FALSE(messages().contains(kCreated));
    // What was written before the failure is kept: the operation does not roll back.
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"Amy  Lee", "Bob  Lee"}));
}

// Records are put in batches: every student is written, the last batch a part one.
TEST_F(CreateAveragedData, MoreStudentsThanOneBatchAreAllWritten) {
    std::vector<RowSpec> rows;
    // Four padded digits make text order equal to number order, so the first and last stored key
    // show that both ends of the range arrived.
    for (int i = 0; i < 1201; ++i)
        rows.push_back(
            student(QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')), "7", "A lot"));
    importRows(rows);
    EXPECT_EQ(run(), kCreated);
    const std::vector<std::string> keys = storedKeys();
    ASSERT_EQ(keys.size(), 1201u);
    EXPECT_EQ(keys.front(), "S0000  Lee");
    EXPECT_EQ(keys.back(), "S1200  Lee");
}

// A build whose records cannot be flushed to the device has failed, like one whose write
// failed: it says so wherever the user is once its screen was left, never that it was
// created, and its dataset stays out of date. The same for both datasets.
TEST_F(CreateAveragedData, AFailedFlushIsAFailureShownAfterTheScreenWasLeft) {
    struct Case {
        const char* box;
        const char* file;
        Dataset dataset;
        // A plain function pointer is enough, as the lambdas below capture nothing and convert to
        // it.
        void (*start)(QWidget*);
        QString failed;
        QString created;
    };
    const Case cases[] = {
        {boxes::kAveragedDataName, "averageddataname", Dataset::Averaged,
         [](QWidget* w) { createAveragedDataByName(w); }, kCreateFailed, kCreated},
        {boxes::kAggregatedDataName, "aggregateddataname", Dataset::Aggregated,
         [](QWidget* w) { createAggregatedDataByName(w); }, QStringLiteral("Aggregation failed: "),
         QStringLiteral("Aggregated data (by year) created successfully!")},
    };
    importRows({student(QStringLiteral("Amy"), "7", "A lot")});
    run();  // the averaged records the aggregation reads
    m_stack->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_stack.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        auto fs = std::make_shared<storetest::FaultyFileSystem>();
        // Limits the faults to the data file of the box under test, so the other boxes still flush
        // normally.
        fs->faults->pathSuffix = std::string(c.file) + ".box";
        dataset_test::reopenBoxWith(c.box, fs);
        // Set after reopening, so that opening the box is not what fails.
        fs->faults->syncsFail = true;
        // The setup run has already posted the success message of the averaged data. Searching
        // from this position on keeps that old message from failing the first case.
        const qsizetype before = messages().size();
        auto* started = new ui::Page(QStringLiteral("Average (by Name)"));
        m_stack->push(started);
        c.start(started);
        m_stack->pop();  // left before the build ends
        // The build has ended once the runner is idle, so what is checked below is its final
        // outcome.
        ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
        const QString failure = waitForMessage({c.failed});
        fs->faults->syncsFail = false;
        // The text has to be longer than the fixed prefix, which means the error's own words were
        // added.
        EXPECT_GT(failure.size(), c.failed.size()) << messages().join(u'|').toStdString();
        EXPECT_FALSE(messages().mid(before).contains(c.created));
        EXPECT_TRUE(DatasetState::instance().isOutOfDate(c.dataset));
    }
}

TEST_F(CreateAveragedData, BoxNotOpenIsReported) {
    // The operation then finds its target box closed and must end with a failure message instead
    // of leaving the user without an answer.
    averaged().close();
    const QString closing = run();
    EXPECT_TRUE(closing.startsWith(kCreateFailed)) << closing.toStdString();
}

TEST_F(CreateAveragedData, RecordsWrittenEvenWhenTheScreenWasClosedMeanwhile) {
    importRows({student(QStringLiteral("Amy"), "7", "A lot")});
    createAveragedDataByName(m_page);
    delete m_page;  // the screen is gone before the build ends
    // The pointer would dangle after the delete, and the fixture still holds it.
    m_page = nullptr;
    // Waits for the stored record instead of a message, so the test rests on the data alone. If
    // the wait runs out, the key comparison below fails.
    waitFor([&] { return !averaged().isEmpty(); });
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"Amy  Lee"}));
}

}  // namespace
