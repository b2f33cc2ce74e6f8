// The seven year-group measure charts: bars, stubs, order, titles and tooltips computed
// from aggregated records, and the screens built from the aggregatedDataName box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "charts/chart_aggregated_enjoy_school.h"
#include "charts/chart_aggregated_exercise.h"
#include "charts/chart_aggregated_family.h"
#include "charts/chart_aggregated_focus.h"
#include "charts/chart_aggregated_friends.h"
#include "charts/chart_aggregated_measure.h"
#include "charts/chart_aggregated_sleep.h"
#include "charts/chart_aggregated_students.h"
#include "charts/chart_support.h"
#include "dataset_test_support.h"
#include "operations/app_store.h"
#include "record/record_values.h"
#include "ui/chart_view.h"

namespace {

using aggregated_chart::ChartData;

// An aggregated record with only the keys these charts read; nullopt leaves a key out.
store::Value sleepRecord(store::Value yearGroup, std::optional<store::Value> male,
                         std::optional<store::Value> female) {
    // The year group is a store::Value, not a number, so a case can pass "7", " 9 ", "Unknown" or
    // an empty text and exercise the parsing as well as the chart.
    store::Map m{{store::Value("Year_Group"), std::move(yearGroup)}};
    // A side that holds store::Value(nullptr) is still an engaged optional, so its key is written
    // with a null value. That keeps "null" and "absent" as two separate inputs.
    if (male) m.emplace_back(store::Value("Sleep_Male"), *male);
    if (female) m.emplace_back(store::Value("Sleep_Female"), *female);
    return store::Value(std::move(m));
}

// The record with its "Male_Num" and "Female_Num", the students behind each side.
store::Value withCounts(const store::Value& record, std::int64_t male, std::int64_t female) {
    // Works on a copy, so the record passed in stays as it was. The counts are appended without
    // looking for existing keys, so calling this twice on one record would leave each count key in
    // it twice.
    store::Map m = record.asMap();
    m.emplace_back(store::Value("Male_Num"), store::Value(male));
    m.emplace_back(store::Value("Female_Num"), store::Value(female));
    return store::Value(std::move(m));
}

// What one rod should look like. The drawn height and the tooltip number are kept apart because
// they can differ: a present zero is drawn 0.1 high but reads "0.00", and a missing side has the
// same height but reads "Missing".
struct Bar {
    double height;
    QRgb color;
    QString tooltipValue;
};

// bottomTitles and bars run in parallel, one entry per expected group. They can be shorter than
// records, because records whose year groups read the same are merged: the sorting case has six
// records and five groups.
struct MeasureCase {
    const char* name;
    std::vector<store::Value> records;      // in box order
    QStringList bottomTitles;               // one per group, left to right
    std::vector<std::pair<Bar, Bar>> bars;  // male, female per group
};

// Packed as 0xAARRGGBB with full alpha. Blue is the male side, purple the female side, and grey
// replaces either one when its value is missing.
constexpr QRgb kBlue = 0xFF2F6FB2;
constexpr QRgb kPurple = 0xFF9B51E0;
constexpr QRgb kGrey = 0xFFBDBDBD;

// The weighted case works out as follows: male is (1.0 * 1 + 3.0 * 3) / 4 = 2.5, while female
// stays 2.0 because the second record has a null there and no students. Without counts the mean is
// plain: "Year 9" and " 9 " give (2.0 + 1.0) / 2 = 1.5 for male. Rounding touches the tooltip and
// not the bar: 2.346 keeps its height and reads "2.35".
std::vector<MeasureCase> measureCases() {
    // Passed as a side, this makes a key with a null value, whereas std::nullopt makes no key.
    // Both must end as the same grey stub.
    const store::Value null(nullptr);
    return {
        {"empty box", {}, {}, {}},
        {"missing male side, null or absent",
         {sleepRecord("7", null, 2.0), sleepRecord("8", std::nullopt, 1.5)},
         {"Year 7", "Year 8"},
         {{{0.1, kGrey, "Missing"}, {2.0, kPurple, "2.00"}},
          {{0.1, kGrey, "Missing"}, {1.5, kPurple, "1.50"}}}},
        {"present zero is a coloured stub",
         {sleepRecord("7", 0.0, std::int64_t{0})},
         {"Year 7"},
         {{{0.1, kBlue, "0.00"}, {0.1, kPurple, "0.00"}}}},
        {"text that is no number counts as a present zero",
         {sleepRecord("7", "N/A", " 2.5 ")},
         {"Year 7"},
         {{{0.1, kBlue, "0.00"}, {2.5, kPurple, "2.50"}}}},
        {"year groups sort by number, then texts, then no year group",
         {sleepRecord("10", 1.0, 1.0), sleepRecord("7", 2.0, 2.0), sleepRecord("8", 3.0, 3.0),
          sleepRecord("Unknown", 1.0, 3.0), sleepRecord("Year 9", 2.0, 1.0),
          sleepRecord(" 9 ", 1.0, 2.0)},
         // "Year 9" and " 9 " read the same: one group, the mean of both (no counts to weigh
         // by), in the place of the number.
         {"Year 7", "Year 8", "Year 9", "Year 10", "No year group"},
         {{{2.0, kBlue, "2.00"}, {2.0, kPurple, "2.00"}},
          {{3.0, kBlue, "3.00"}, {3.0, kPurple, "3.00"}},
          {{1.5, kBlue, "1.50"}, {1.5, kPurple, "1.50"}},
          {{1.0, kBlue, "1.00"}, {1.0, kPurple, "1.00"}},
          {{1.0, kBlue, "1.00"}, {3.0, kPurple, "3.00"}}}},
        {"blank and Unknown are one group, weighted by their students",
         {withCounts(sleepRecord("Unknown", 1.0, 2.0), 1, 3),
          withCounts(sleepRecord("", 3.0, store::Value(nullptr)), 3, 0)},
         {"No year group"},
         {{{2.5, kBlue, "2.50"}, {2.0, kPurple, "2.00"}}}},
        {"two decimals, rounded",
         {sleepRecord("7", 2.346, std::int64_t{3})},
         {"Year 7"},
         {{{2.346, kBlue, "2.35"}, {3.0, kPurple, "3.00"}}}},
    };
}

TEST(ChartAggregatedMeasure, BarsTitlesAndTooltipsFollowTheRecords) {
    for (const MeasureCase& c : measureCases()) {
        SCOPED_TRACE(c.name);
        const ChartData data = aggregated_chart::buildMeasureData(c.records, "Sleep");
        const ui::ChartDescription d = aggregated_chart::measureChart(data, "Averaged Sleep Score");
        // Has to be an ASSERT, since the loop below indexes d.bars.groups by the expected size. A
        // mismatch ends the whole test, so the cases after it do not run.
        ASSERT_EQ(d.bars.groups.size(), c.bars.size());
        for (std::size_t g = 0; g < c.bars.size(); ++g) {
            SCOPED_TRACE(g);
            const ui::ChartBarGroup& group = d.bars.groups[g];
            // x is the group's position from the left, not its year: in the sorting case Year 10
            // stands at x = 3. The bottom axis finds its label by this same x.
            EXPECT_EQ(group.x, static_cast<double>(g));
            EXPECT_EQ(group.barsSpace, 10);
            // Both rods exist even when a side is missing, so rod 0 is male and rod 1 is female in
            // each group.
            ASSERT_EQ(group.rods.size(), 2u);
            EXPECT_EQ(d.bottom.labelAt(group.x), c.bottomTitles.at(static_cast<qsizetype>(g)));
            const Bar expected[2] = {c.bars[g].first, c.bars[g].second};
            for (int r = 0; r < 2; ++r) {
                const ui::ChartRod& rod = group.rods[static_cast<std::size_t>(r)];
                EXPECT_EQ(rod.fromY, 0);
                // Heights can be computed means, so they are compared with a few units of
                // floating-point tolerance, unlike the fixed layout numbers around them.
                EXPECT_DOUBLE_EQ(rod.toY, expected[r].height);
                EXPECT_EQ(rod.color, QColor::fromRgba(expected[r].color));
                EXPECT_EQ(rod.width, 28);
                EXPECT_EQ(rod.radius, 10);
                EXPECT_EQ(rod.corners, ui::ChartRodCorners::All);
                // Three lines: side, value, group title, for example "Male\n2.50\nNo year group".
                EXPECT_EQ(rod.tooltip, QString(r == 0 ? "Male" : "Female") + "\n" +
                                           expected[r].tooltipValue + "\n" +
                                           c.bottomTitles.at(static_cast<qsizetype>(g)));
            }
        }
        // One title per group, none beyond them at either end.
        EXPECT_EQ(d.bottom.ticks.size(), c.bars.size());
        // -1 and the group count are the nearest positions outside the labels. For the empty box
        // the count is 0, so there even position 0 must give an empty title.
        EXPECT_EQ(aggregated_chart::yearTitle(data.labels, -1), QString());
        EXPECT_EQ(aggregated_chart::yearTitle(data.labels, static_cast<double>(c.bars.size())),
                  QString());
    }
}

TEST(ChartAggregatedMeasure, AxisIsTheAnswerScale) {
    const ui::ChartDescription d =
        aggregated_chart::measureChart(aggregated_chart::buildMeasureData({}, "Sleep"), "Name");
    EXPECT_EQ(d.minY, 0);
    EXPECT_EQ(d.maxY, 3);
    EXPECT_EQ(d.left.name, "Name");
    EXPECT_EQ(d.left.ticks,
              (std::vector<ui::ChartTick>{
                  {0, "Not at all"}, {1, "A little bit"}, {2, "Quite a bit"}, {3, "A lot"}}));
    // This is exactly -3.14159 / 4. The comparison has no tolerance, so switching the chart to a
    // more precise pi would fail here.
    EXPECT_EQ(d.bottom.labelAngle, -0.7853975);
    EXPECT_TRUE(d.showBorder);
    EXPECT_TRUE(d.horizontalLines.empty());
    EXPECT_EQ(d.tooltipStyle.background, QColor(0, 0, 0, 209));
}

TEST(ChartAggregatedMeasure, TooltipOfAGroupOutsideTheLabelsHasAnEmptyYear) {
    // The data has a single group, at index 0, so group 3 used below has neither a label nor a
    // value.
    const ChartData data =
        aggregated_chart::buildMeasureData({sleepRecord("7", 1.0, 2.0)}, "Sleep");
    // Rod 1 selects "Female". The lookup must not fail on the unknown group: the value falls back
    // to "Missing", and the "Year " prefix stays with nothing after it.
    EXPECT_EQ(aggregated_chart::measureTooltip(data, 3, 1), "Female\nMissing\nYear ");
}

TEST(ChartAggregatedMeasure, ReadsYearNumbersAndAveragesFromLooseValues) {
    // Text counts as a year when, apart from blanks around it, it is a whole decimal number with
    // an optional sign. A fraction, a hex prefix or trailing letters give 0, and so does the
    // double 9.0, although the integer 9 is read as 9.
    const std::vector<std::pair<store::Value, long long>> years{
        {store::Value(" 12 "), 12},         {store::Value("+7"), 7},
        {store::Value("-3"), -3},           {store::Value("7.0"), 0},
        {store::Value("0x10"), 0},          {store::Value("7 b"), 0},
        {store::Value(std::int64_t{9}), 9}, {store::Value(9.0), 0},
        {store::Value(nullptr), 0},         {store::Value(""), 0},
    };
    for (const auto& [value, year] : years) {
        EXPECT_EQ(aggregated_chart::readYearGroup(&value), year)
            << record_values::valueText(&value).toStdString();
    }
    // A null pointer, as opposed to a pointer to a null value, must be accepted too and gives 0.
    EXPECT_EQ(aggregated_chart::readYearGroup(nullptr), 0);

    // Unlike years, averages may have a fraction, an exponent or a bare leading point, but a
    // decimal comma gives 0. Null and unreadable text both return 0 here, so this result alone
    // cannot tell a missing side from a present zero, which the chart draws in different colours.
    const std::vector<std::pair<store::Value, double>> averages{
        {store::Value(" 2.5"), 2.5}, {store::Value("1e0"), 1.0},
        {store::Value(".5"), 0.5},   {store::Value("+1.25"), 1.25},
        {store::Value("2,5"), 0},    {store::Value("abc"), 0},
        {store::Value(true), 0},     {store::Value(std::int64_t{2}), 2.0},
        {store::Value(nullptr), 0},
    };
    for (const auto& [value, average] : averages) {
        EXPECT_DOUBLE_EQ(aggregated_chart::readMeasureDouble(&value), average)
            << record_values::valueText(&value).toStdString();
    }
}

// ---- screens ---------------------------------------------------------------------------

class ChartAggregatedScreens : public dataset_test::StoreTest {
protected:
    // The key is the box key alone. The chart's year group comes from "Year_Group" inside the map,
    // so callers have to set both.
    static void putRecord(const QString& key, store::Map m) {
        dynamicBox(boxes::kAggregatedDataName)
            .put(store::Key::text(key.toStdString()), store::Value(std::move(m)));
    }
};

// The page is held as a factory, so each one is constructed inside the loop, after the records are
// in the box and the screen before it has been popped.
struct ScreenRow {
    std::function<AggregatedChartPage*()> make;
    const char* prefix;
    const char* title;
    const char* axis;
};

TEST_F(ChartAggregatedScreens, EachScreenReadsItsOwnMeasure) {
    const std::vector<ScreenRow> rows{
        {[] { return new ChartAggregatedEnjoySchool; }, "Enjoy_School",
         "Aggregated School Enjoyment Data", "Averaged School Enjoyment Score"},
        {[] { return new ChartAggregatedExercise; }, "Exercise", "Aggregated Exercise Data",
         "Averaged Exercise Score"},
        {[] { return new ChartAggregatedFamily; }, "Family", "Aggregated Family Data",
         "Averaged Score"},
        {[] { return new ChartAggregatedFocus; }, "Focus", "Aggregated Focus Data",
         "Averaged Focus Score"},
        {[] { return new ChartAggregatedFriends; }, "Friends", "Aggregated Friends Data",
         "Averaged Friends Score"},
        {[] { return new ChartAggregatedSleep; }, "Sleep", "Aggregated Sleep Data",
         "Averaged Sleep Score"},
        {[] { return new ChartAggregatedStudents; }, "Students", "Aggregated Students Data",
         "Averaged Students Score"},
    };
    // Every measure has its own value: a screen that reads the wrong keys shows another.
    store::Map record{{store::Value("Year_Group"), store::Value("8")}};
    // Steps of 0.25 are exact in binary and in two decimals, so the expected texts involve no
    // rounding. The pairs run from 1.00 / 0.50 for the first screen to 2.50 / 2.00 for the last. A
    // single number can recur on another screen, but no male and female pair does.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string prefix = rows[i].prefix;
        record.emplace_back(store::Value(prefix + "_Male"), store::Value(1.0 + 0.25 * double(i)));
        record.emplace_back(store::Value(prefix + "_Female"), store::Value(0.5 + 0.25 * double(i)));
        // The same for all measures and above the largest side value, 2.5, so a screen that read
        // the total in place of a side would show 2.90 and fail.
        record.emplace_back(store::Value(prefix + "_Total"), store::Value(2.9));
    }
    // Year 8 is stored before Year 7, yet the lines expected below start with Year 7.
    putRecord("8", record);
    // Has no measure keys at all, so on each screen the group must still appear, with both sides
    // missing.
    putRecord("7", {{store::Value("Year_Group"), store::Value("7")}});

    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].title);
        AggregatedChartPage* page = rows[i].make();
        pushLoaded(page);
        EXPECT_EQ(page->title(), rows[i].title);
        EXPECT_FALSE(page->isLoading());
        EXPECT_EQ(page->errorText(), QString());
        ui::ChartView* view = page->chartView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->animationDuration(), 150);
        const ui::ChartDescription& d = view->description();
        EXPECT_EQ(d.left.name, rows[i].axis);
        ASSERT_EQ(d.bars.groups.size(), 2u);
        // The accessible lines go group by group, male before female, and carry the tooltip's
        // three parts joined by commas instead of line breaks.
        EXPECT_EQ(view->accessibleLines(),
                  QStringList(
                      {"Male, Missing, Year 7", "Female, Missing, Year 7",
                       "Male, " + QString::number(1.0 + 0.25 * double(i), 'f', 2) + ", Year 8",
                       "Female, " + QString::number(0.5 + 0.25 * double(i), 'f', 2) + ", Year 8"}));
        m_stack->pop();
    }
}

// No year group (after Clear All Data, or before the first build): no empty axes, but what
// is missing and the step that makes it.
TEST_F(ChartAggregatedScreens, WithoutYearGroupsTheScreenSaysWhatToDo) {
    // The order matters: the import in the second case stays in the store, so the case without
    // survey data has to run first.
    const struct {
        const char* name;
        bool surveyData;
        const char* text;
    } cases[] = {
        {"no survey data", false,
         "No year-group data yet. Import a CSV file under Data Management, then create the "
         "averaged and the year-group data under Average (by Name)."},
        {"survey data, nothing built", true,
         "No year-group data yet. Create it under Data Management \u2192 Average (by Name): first "
         "\"Create Averaged Data (by Name)\", then \"Create Aggregated Data (by year & sex)\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.surveyData) importRows({dataset_test::RowSpec{}});
        auto* page = new ChartAggregatedSleep;
        pushLoaded(page);
        EXPECT_EQ(page->chartView(), nullptr);
        // The message is found by its object name, so renaming the label in the page breaks this
        // lookup.
        auto* empty = page->findChild<QLabel*>(QStringLiteral("EmptyText"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->text(), QString::fromUtf8(c.text));
        m_stack->pop();
    }
}

// A copied or saved year-group chart stands on its own: the legend's colours and the dates
// of the data above the chart, the students of each group under its label, and the numbers
// as text beside the picture.
TEST_F(ChartAggregatedScreens, ASharedChartCarriesItsLegendDatesCountsAndNumbers) {
    putRecord("7", {{store::Value("Year_Group"), store::Value("7")},
                    {store::Value("Sleep_Male"), store::Value(2.0)},
                    {store::Value("Sleep_Female"), store::Value(1.25)},
                    {store::Value("Year_Group_Num"), store::Value(std::int64_t{120})}});
    // Has no male value and a single student, which covers the blank table cell and the singular
    // "1 student" below.
    putRecord("Unknown", {{store::Value("Year_Group"), store::Value("Unknown")},
                          {store::Value("Sleep_Female"), store::Value(3.0)},
                          {store::Value("Year_Group_Num"), store::Value(std::int64_t{1})}});
    // The dates belong to the averaged records, so one of those is needed beside the aggregated
    // ones.
    store::Map averaged{{store::Value("Response Time First"),
                         store::Value(store::DateTime{1707123960000000, true})},
                        {store::Value("Response Time Last"),
                         store::Value(store::DateTime{1721383200000000, true})}};
    dynamicBox(boxes::kAveragedDataName).put(store::Key::text("Ann  Lee"), store::Value(averaged));
    auto* page = new ChartAggregatedSleep;
    m_stack->resize(1280, 800);
    m_stack->show();
    pushLoaded(page);
    ASSERT_NE(page->chartView(), nullptr);
    const ui::ChartDescription& d = page->chartView()->description();
    // The second line comes from "Year_Group_Num". Records without that key, as in the measure
    // cases above, get the title alone.
    EXPECT_EQ(d.bottom.labelAt(0), QStringLiteral("Year 7\n120 students"));
    EXPECT_EQ(d.bottom.labelAt(1), QStringLiteral("No year group\n1 student"));

    auto* copy = page->findChild<QPushButton*>(QStringLiteral("CopyChart"));
    ASSERT_NE(copy, nullptr);
    // Emptied first, so that whatever is found after the click was put there by this button.
    QApplication::clipboard()->clear();
    copy->click();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->hasImage());
    // Tab-separated, with a header and one row per group. A missing side is an empty cell here,
    // not the word "Missing", hence the two tabs in a row after "No year group".
    EXPECT_EQ(copied->text(),
              "Year group\tMale\tFemale\tStudents\nYear 7\t2.00\t1.25\t120\n"
              "No year group\t\t3.00\t1\n");
    // Above the plot, the legend's three colours.
    const QImage picture = qvariant_cast<QImage>(copied->imageData());
    // Takes the chart as the lowest part of the picture, drawn at twice the screen's pixel ratio.
    // With a ratio of 1, a chart 500 high fills 1000 pixel rows, so a picture 1200 high leaves
    // rows 0 to 199 to search for the legend.
    const int chartTop =
        picture.height() -
        static_cast<int>(page->chartView()->fullSize().height() * 2 * page->devicePixelRatioF());
    std::set<QRgb> above;
    for (int y = 0; y < chartTop; ++y)
        for (int x = 0; x < picture.width(); ++x) above.insert(picture.pixel(x, y) | 0xFF000000);
    // The match is exact, so each legend colour needs at least one solid pixel; blended edge
    // pixels do not count. The alpha was forced to opaque above so that these constants can match.
    for (const QRgb c : {0xFF2F6FB2u, 0xFF9B51E0u, 0xFFBDBDBDu})
        EXPECT_TRUE(above.count(c)) << std::hex << c;
}

TEST_F(ChartAggregatedScreens, ARecordThatIsNoMapShowsTheError) {
    // A text where the screen expects a map makes the load fail, and the box itself accepts it.
    dynamicBox(boxes::kAggregatedDataName).put(store::Key::text("7"), store::Value("oops"));
    auto* page = new ChartAggregatedFocus;
    pushLoaded(page);
    // A failed load must still end the loading state. Otherwise the page would keep waiting
    // instead of showing its error.
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(page->errorText().isEmpty());
    EXPECT_EQ(page->chartView(), nullptr);
}

}  // namespace
