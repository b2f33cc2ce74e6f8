// The aggregated-by-year-and-sex dataset: grouping by year group, the sex categories, the
// means and counts, and the operation that rebuilds the box.
#include "datasets/data_by_name_aggregated.h"

#include <gtest/gtest.h>

#include "dataset_test_support.h"
#include "support/patience.h"

namespace {

using Entries = std::vector<std::pair<const char*, store::Value>>;

// An averaged record as the averaged dataset holds it: every measure 1.0 unless given.
store::Value averaged(store::Value yearGroup, store::Value sex, const Entries& measures = {}) {
    store::Map m;
    // Has to stay the first entry: withoutYearGroup removes the year group by position, not by
    // key.
    m.emplace_back("Year Group", yearGroup);
    m.emplace_back("Sex", sex);
    for (const Measure& measure : kMeasures) {
        store::Value v = 1.0;
        // Replaces the default for the measures named by the test. A key that matches no
        // averagedKey is dropped without notice, so a misspelt one leaves the measure at 1.0.
        for (const auto& [key, given] : measures) {
            if (std::string_view(key) == measure.averagedKey) v = given;
        }
        m.emplace_back(measure.averagedKey, v);
    }
    return store::Value(std::move(m));
}
// The same without any "Year Group" key at all.
store::Value withoutYearGroup(store::Value sex) {
    store::Map m = averaged(store::Value(), std::move(sex)).asMap();
    // Takes the whole entry away, so the key is absent. That is a different input from a key whose
    // value is null, and the grouping must treat both alike.
    m.erase(m.begin());
    return store::Value(std::move(m));
}

// A default-constructed value is null; it stands for a null input and for a mean without any value
// behind it.
const store::Value kNull;

// One input and the part of its result that matters. Keys not listed in expected are not checked,
// so a case can stay with the rule it is about.
struct AggregationCase {
    const char* name;
    std::vector<store::Value> records;
    const char* yearGroup;  // the group whose record is checked
    Entries expected;       // kinds included: null, integers and doubles differ
};

// Means divide by the usable values, while the counts take in every record of the group. In "sex
// categories" the total is (1+2+4+6+8+9)/6 = 5.0, but M, null and an empty sex belong to neither
// side, so Male is 6.0 and Female (2+4)/2 = 3.0. In the Focus case 2 and " 2.5 " give 2.25 over
// two values, although the group has five students.
TEST(AggregatedRecord, CasesOfGroupingSplittingAndAveraging) {
    const std::vector<AggregationCase> cases = {
        {"female students only",
         {averaged("8", "Female", {{"BEES", 2.0}}), averaged("8", "female", {{"BEES", 4.0}})},
         "8",
         {{"BEES_Total", 3.0},
          {"BEES_Female", 3.0},
          {"BEES_Male", kNull},
          {"Enjoy_School_Male", kNull},
          {"Exercise_Male", kNull},
          {"Focus_Male", kNull},
          {"Sleep_Male", kNull},
          {"Friends_Male", kNull},
          {"Students_Male", kNull},
          {"Family_Male", kNull},
          {"Year_Group_Num", std::int64_t{2}},
          {"Male_Num", std::int64_t{0}},
          {"Female_Num", std::int64_t{2}}}},
        {"sex categories",
         {averaged("9", "M", {{"BEES", 1.0}}), averaged("9", " Female ", {{"BEES", 2.0}}),
          averaged("9", "FEMALE", {{"BEES", 4.0}}), averaged("9", "Male", {{"BEES", 6.0}}),
          averaged("9", kNull, {{"BEES", 8.0}}), averaged("9", "", {{"BEES", 9.0}})},
         "9",
         {{"BEES_Total", 5.0},
          {"BEES_Male", 6.0},
          {"BEES_Female", 3.0},
          {"Year_Group_Num", std::int64_t{6}},
          {"Male_Num", std::int64_t{1}},
          {"Female_Num", std::int64_t{2}}}},
        {"missing or null year group",
         {withoutYearGroup("Male"), averaged(kNull, "Female"), averaged(" Unknown ", "x")},
         "Unknown",
         {{"Year_Group", "Unknown"},
          {"Year_Group_Num", std::int64_t{3}},
          {"Male_Num", std::int64_t{1}},
          {"Female_Num", std::int64_t{1}}}},
        {"year groups are trimmed and compared exactly",
         {averaged("7", "Male"), averaged(" 7 ", "Male"), averaged("Year 7", "Male")},
         "7",
         {{"Year_Group", "7"}, {"Year_Group_Num", std::int64_t{2}}}},
        {"an unanswered measure enters as 0.0",
         {averaged("10", "Male", {{"Sleep", 0.0}}), averaged("10", "Male", {{"Sleep", 3.0}})},
         "10",
         {{"Sleep_Total", 1.5}, {"Sleep_Male", 1.5}, {"Sleep_Female", kNull}}},
        {"integers and decimal texts count, other values are left out",
         {averaged("11", "Female", {{"Focus", std::int64_t{2}}}),
          averaged("11", "Female", {{"Focus", " 2.5 "}}),
          averaged("11", "Female", {{"Focus", "abc"}}),
          averaged("11", "Female", {{"Focus", kNull}}),
          averaged("11", "Female", {{"Focus", true}})},
         "11",
         {{"Focus_Total", 2.25}, {"Focus_Female", 2.25}, {"Year_Group_Num", std::int64_t{5}}}},
        {"no value at all gives null, not 0.0",
         {averaged("12", "Male", {{"Family", "n/a"}})},
         "12",
         {{"Family_Total", kNull}, {"Family_Male", kNull}, {"BEES_Total", 1.0}}},
        {"means are summed in record order",
         {averaged("13", "Male", {{"Friends", 1.9}}), averaged("13", "Male", {{"Friends", 2.0}}),
          averaged("13", "Male", {{"Friends", 2.0}})},
         "13",
         {{"Friends_Total", (1.9 + 2.0 + 2.0) / 3}}},
    };
    for (const AggregationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto records = buildAggregatedDataByName(c.records);
        // Points into records, which must therefore live until the checks below are done.
        const store::Value* record = nullptr;
        for (const auto& [key, value] : records) {
            if (key.asText() == c.yearGroup) record = &value;
        }
        // Stops the whole test, not just this case, since the lookups below need a record.
        ASSERT_NE(record, nullptr) << c.yearGroup;
        for (const auto& [key, want] : c.expected) {
            const store::Value* got = record->find(key);
            // A null pointer means the key is absent. A mean without values must still have its
            // key, holding null, so the two are told apart here.
            ASSERT_NE(got, nullptr) << key;
            // Checked apart from equality, so a count that came out as 2.0 instead of the integer
            // 2 fails however the two compare.
            EXPECT_EQ(got->kind(), want.kind()) << key;
            // Doubles are compared exactly, without a tolerance. That is why the Friends case
            // spells out its sum: adding the same numbers in another order may change the last
            // digit.
            EXPECT_TRUE(*got == want) << key;
        }
    }
}

// The count is one year group, eight measures with three means (total, male, female), and three
// student counts: 1 + 24 + 3 = 28. Group 9 comes before 10 because it appears first; sorted as
// text, 10 would lead. The second record of 9 joins the existing group.
TEST(AggregatedRecord, HasTheTwentyEightKeysInOrderAndGroupsInOrderOfAppearance) {
    const auto records = buildAggregatedDataByName(
        {averaged("9", "Male"), averaged("10", "Female"), averaged("9", "Female")});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first.asText(), "9");
    EXPECT_EQ(records[1].first.asText(), "10");
    const std::vector<std::string> expectedKeys = {
        "Year_Group",          "BEES_Total",         "BEES_Male",
        "BEES_Female",         "Enjoy_School_Total", "Enjoy_School_Male",
        "Enjoy_School_Female", "Exercise_Total",     "Exercise_Male",
        "Exercise_Female",     "Focus_Total",        "Focus_Male",
        "Focus_Female",        "Sleep_Total",        "Sleep_Male",
        "Sleep_Female",        "Friends_Total",      "Friends_Male",
        "Friends_Female",      "Students_Total",     "Students_Male",
        "Students_Female",     "Family_Total",       "Family_Male",
        "Family_Female",       "Year_Group_Num",     "Male_Num",
        "Female_Num"};
    const store::Map& map = records[0].second.asMap();
    ASSERT_EQ(map.size(), expectedKeys.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].first.asText(), expectedKeys[i]) << i;
    }
}

TEST(AggregatedRecord, AValueThatIsNotARecordFails) {
    // One bad value fails the whole build even after a good record. The operation relies on this
    // to stop before it touches the box.
    EXPECT_THROW(buildAggregatedDataByName({averaged("7", "Male"), store::Value("text")}),
                 store::Error);
}

// ---- The operation on the program's store ------------------------------------------------

const QString kCreated = QStringLiteral("Aggregated data (by year) created successfully!");
// The reason follows this prefix, so tests compare the beginning and not the whole text.
const QString kFailed = QStringLiteral("Aggregation failed: ");

// Runs the operation against real boxes: a test fills the averaged box, run() rebuilds the
// aggregated one and returns the closing message, and storedKeys() shows which groups are there.
class CreateAggregatedData : public dataset_test::StoreTest {
protected:
    // The closing message comes before the writer has ended: a run right after the last one
    // would first be told to wait for it.
    QString run() {
        EXPECT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
        return runUntilMessage([this] { createAggregatedDataByName(m_page); });
    }
    // Looked up at each use and not kept, as tests close or reopen the box between steps.
    static store::Box& aggregated() { return dynamicBox(boxes::kAggregatedDataName); }
    static store::Box& averagedBox() { return dynamicBox(boxes::kAveragedDataName); }
    // Gives the keys in the box's own order, which is that of text and not of numbers or
    // insertion: 10 comes before 7 because 1 sorts before 7.
    static std::vector<std::string> storedKeys() {
        std::vector<std::string> keys;
        for (const store::Key& k : aggregated().keys()) keys.push_back(k.asText());
        return keys;
    }
    // The name is just the key of the averaged record. Grouping goes by the year group inside the
    // record, so two names can share a group.
    static void putAveraged(const char* name, store::Value record) {
        averagedBox().put(store::Key::text(name), std::move(record));
    }
};

TEST_F(CreateAggregatedData, RebuildsTheBoxAndDropsYearGroupsThatVanished) {
    putAveraged("Amy  Lee", averaged("7", "Female"));
    putAveraged("Bob  Lee", averaged("8", "Male"));
    putAveraged("Cat  Lee", averaged("10", "Male"));
    EXPECT_EQ(run(), kCreated);
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"10", "7", "8"}));

    // Bob was the one student in year 8, so the next run builds no record for that group. Writing
    // the new records over the old ones would leave the 8 behind; the box has to be emptied first.
    averagedBox().remove(store::Key::text("Bob  Lee"));
    EXPECT_EQ(run(), kCreated);
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"10", "7"}));
    // Emptied before it is refilled, so nothing superseded piles up.
    EXPECT_EQ(aggregated().deletedCount(), 0u);
    const auto seven = aggregated().get(store::Key::text("7"));
    // Must hold before the optional is read in the next check.
    ASSERT_TRUE(seven.has_value());
    EXPECT_EQ(seven->find("Female_Num")->asInteger(), 1);

    reopenStore();  // and the same after a restart
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"10", "7"}));
}

TEST_F(CreateAggregatedData, EmptyAveragedBoxEmptiesTheAggregatedBox) {
    aggregated().put(store::Key::text("old"), averaged("old", "Male"));
    // No averaged data is a success and not an error: there are no groups to write, but the old
    // ones still have to go.
    EXPECT_EQ(run(), kCreated);
    EXPECT_TRUE(aggregated().isEmpty());
}

TEST_F(CreateAggregatedData, ARecordThatIsNotAMapFailsAndLeavesTheBoxAsItWas) {
    aggregated().put(store::Key::text("old"), averaged("old", "Male"));
    putAveraged("Amy  Lee", averaged("7", "Female"));
    // An integer where a map belongs. Amy's record is valid, yet year 7 must not be written
    // either.
    putAveraged("Bad  Row", store::Value(std::int64_t{3}));
    const QString closing = run();
    EXPECT_TRUE(closing.startsWith(kFailed)) << closing.toStdString();
    EXPECT_GT(closing.size(), kFailed.size());
    // The records are built in full before the box is emptied, so a failure while building costs
    // nothing that was stored.
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"old"}));
}

TEST_F(CreateAggregatedData, AFailedWriteLeavesTheBoxEmpty) {
    putAveraged("Amy  Lee", averaged("7", "Female"));
    aggregated().put(store::Key::text("old"), averaged("old", "Male"));
    // Comes after both puts, which need writes that still work.
    dataset_test::reopenBoxWith(boxes::kAggregatedDataName,
                                dataset_test::failingWrites("aggregateddataname", 0));
    const QString closing = run();
    EXPECT_TRUE(closing.startsWith(kFailed)) << closing.toStdString();
    // Here the failure comes later than in the test before: the box has already been emptied for
    // the refill, and the old records are not put back. The user is left with an empty box and the
    // message, never with a mix of old and new groups.
    EXPECT_TRUE(aggregated().isEmpty());
}

// The store cannot key a year group of more than 255 bytes: that group is left out and
// named in a message, the others are written.
TEST_F(CreateAggregatedData, AYearGroupTooLongForAKeyIsLeftOutWithAMessage) {
    // The two lengths sit on either side of the limit: 256 bytes is one too many, 255 just fits.
    const std::string tooLong(256, 'y');
    const std::string longest(255, 'z');
    putAveraged("Amy  Lee", averaged("7", "Female"));
    putAveraged("Bob  Lee", averaged(tooLong.c_str(), "Male"));
    putAveraged("Cat  Lee", averaged(longest.c_str(), "Male"));
    // A different name, 257 bytes long, so it forms a second group. The same name again would join
    // Bob's, and the message would count one group, since it counts groups and not students.
    putAveraged("Dan  Lee", averaged((tooLong + "2").c_str(), "Male"));
    // run() returns a single message, but here the notice and the closing message both matter, as
    // does their order; this collects what is shown up to kCreated.
    const auto runToTheEnd = [this] {
        EXPECT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
        return runUntilClosing([this] { createAggregatedDataByName(m_page); }, kCreated);
    };
    EXPECT_EQ(runToTheEnd(),
              (QStringList{"2 year groups were left out: their names are longer than 255 bytes.",
                           kCreated}));
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"7", longest}));

    // One overlong group is left, which brings the singular wording.
    averagedBox().remove(store::Key::text("Dan  Lee"));
    EXPECT_EQ(
        runToTheEnd(),
        (QStringList{"1 year group was left out: its name is longer than 255 bytes.", kCreated}));
}

TEST_F(CreateAggregatedData, OpensTheBoxesWhenTheyAreNotOpen) {
    putAveraged("Amy  Lee", averaged("7", "Female"));
    // Closes the aggregated box alone, so the operation has to open it before it can empty and
    // refill it.
    aggregated().close();
    EXPECT_EQ(run(), kCreated);
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"7"}));
}

TEST_F(CreateAggregatedData, NoMessageOnceTheScreenIsGoneButTheBoxIsRebuilt) {
    putAveraged("Amy  Lee", averaged("7", "Female"));
    auto* top = new ui::Page(QStringLiteral("Aggregated"));
    m_stack->push(top);
    // The page passed in is the one whose presence decides whether the closing message is shown,
    // hence a page of its own that can be popped while the operation runs.
    createAggregatedDataByName(top);
    m_stack->pop();  // back before the operation ends
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    // Gives a late message its chance to appear; without it the check for no messages could pass
    // too early.
    settle();
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"7"}));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
}

}  // namespace
