// The per-student measure charts: which rows they read, one bar per occasion, the range
// selector, the scores and texts, and the two log lines.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <ctime>
#include <limits>

#include "charts/chart_emo.h"
#include "charts/chart_enjoy_school.h"
#include "charts/chart_exercise.h"
#include "charts/chart_family.h"
#include "charts/chart_focus.h"
#include "charts/chart_friends.h"
#include "charts/chart_sleep.h"
#include "charts/chart_students.h"
#include "charts/chart_support.h"
#include "dataset_test_support.h"
#include "screens/my_data_page.h"
#include "student_test_support.h"
#include "support/zone_scope.h"
#include "ui/chart_view.h"

namespace {

using student_test::dayTime;
using student_test::Row;

// ---- pure rules ----------------------------------------------------------------------

TEST(MyChartMeasureRules, AnswerScoresTrimTheAnswerAndScoreAnythingElseZero) {
    // Outer whitespace is trimmed before the comparison, tabs and newlines included, but the text
    // must otherwise match exactly: "a lot" fails on its case and "A  lot" on its inner double
    // space, so both score 0. "Not at all" scores 0.1 rather than 0, which keeps a real lowest
    // answer apart from an empty or unknown one.
    const struct {
        const char* answer;
        double score;
    } cases[] = {
        {"A lot", 3},        {" A lot ", 3},      {"Quite a bit", 2},
        {"A little bit", 1}, {"Not at all", 0.1}, {"\tNot at all\n", 0.1},
        {"a lot", 0},        {"A  lot", 0},       {"", 0},
        {"Sometimes", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(MyChartMeasure::answerToScore(QString::fromUtf8(c.answer)), c.score)
            << c.answer;
    }
}

// Rows are grouped into occasions by this text, so the cut decides which rows share a bar. It
// drops the fraction and does not round: 02.999 stays in second 02, and 03.000, one millisecond
// later, is another occasion. For a time before 1970, -1500000 microseconds is -1.5 s, which goes
// down to -2 s (23:59:58); cutting towards zero would give 23:59:59.
TEST(MyChartMeasureRules, OccasionIsTheTimeCutToWholeSeconds) {
    using student_test::timeOf;
    EXPECT_EQ(student_rows::occasionText(timeOf(QStringLiteral("2024-03-05T09:07:02.000Z"))),
              QStringLiteral("2024-03-05 09:07:02"));
    EXPECT_EQ(student_rows::occasionText(timeOf(QStringLiteral("2024-03-05T09:07:02.999Z"))),
              QStringLiteral("2024-03-05 09:07:02"));
    EXPECT_NE(student_rows::occasionText(timeOf(QStringLiteral("2024-03-05T09:07:02.999Z"))),
              student_rows::occasionText(timeOf(QStringLiteral("2024-03-05T09:07:03.000Z"))));
    // Before 1970 the cut still goes to the earlier second.
    EXPECT_EQ(student_rows::occasionText(store::DateTime{-1500000, true}),
              QStringLiteral("1969-12-31 23:59:58"));
    // Day and month are written without a leading zero, day first: 5/3/2024 is the fifth of March.
    EXPECT_EQ(student_rows::formatDate(timeOf(QStringLiteral("2024-03-05T09:07:02Z"))),
              QStringLiteral("5/3/2024"));
    EXPECT_EQ(student_rows::formatDate(timeOf(QStringLiteral("2024-11-25T09:07:02Z"))),
              QStringLiteral("25/11/2024"));
}

TEST(MyChartMeasureRules, LocalTimesAreReadInTheMachinesZone) {
    // The local readings below hold under Auckland's rules alone, so the test cannot give an
    // answer on a machine that has no named zones.
    KORVELA_SKIP_WITHOUT_NAMED_ZONES();
    const testsupport::ZoneScope zone("Pacific/Auckland");  // UTC+13 in March
    // store::DateTime counts microseconds while Qt gives milliseconds, hence the factor of 1000.
    const std::int64_t micros =
        QDateTime(QDate(2024, 3, 5), QTime(20, 30, 5), Qt::UTC).toMSecsSinceEpoch() * 1000;
    // The same instant is read twice and only the flag differs. With true it is read as UTC:
    // 20:30:05 on 5 March. With false it is read in the machine's zone: 20:30:05 plus 13 hours is
    // 09:30:05 on 6 March, so the date moves as well as the time.
    EXPECT_EQ(student_rows::occasionText({micros, true}), QStringLiteral("2024-03-05 20:30:05"));
    EXPECT_EQ(student_rows::formatDate({micros, true}), QStringLiteral("5/3/2024"));
    EXPECT_EQ(student_rows::occasionText({micros, false}), QStringLiteral("2024-03-06 09:30:05"));
    EXPECT_EQ(student_rows::formatDate({micros, false}), QStringLiteral("6/3/2024"));
}

// A "Last N" range shows the smaller of N and the number of occasions: 8 occasions under "Last 14
// Responses" stay 8, and 15 become 14. A text that is none of the selector's entries hides
// nothing, as "Something else" shows with all 15.
TEST(MyChartMeasureRules, RangeKeepsTheLastOccasions) {
    const struct {
        int occasions;
        const char* range;
        int shown;
    } cases[] = {
        {7, "Last 7 Responses", 7}, {8, "Last 7 Responses", 7},    {8, "Last 14 Responses", 8},
        {8, "All Responses", 8},    {14, "Last 14 Responses", 14}, {15, "Last 14 Responses", 14},
        {15, "All Responses", 15},  {15, "Something else", 15},    {0, "Last 7 Responses", 0},
    };
    for (const auto& c : cases) {
        std::vector<SurveyResponsePtr> occasions;
        // One row a day, oldest first: the range is taken from the end of the list, so the newest
        // occasions have to be last.
        for (int i = 0; i < c.occasions; ++i)
            occasions.push_back(student_test::makeRow(Row{.time = dayTime(i)}));
        const auto shown = chart::selectOccasionsForRange(occasions, QString::fromUtf8(c.range));
        // A wrong size must end the test here, because the checks below use it to index into the
        // list.
        ASSERT_EQ(static_cast<int>(shown.size()), c.shown) << c.occasions << " " << c.range;
        // front() and back() on an empty vector are undefined, so the case with no occasions stops
        // at its size.
        if (c.shown > 0) {
            EXPECT_EQ(shown.back(), occasions.back());
            // The first one shown tells that the oldest were dropped: with 15 occasions and 14
            // shown, it is the one at index 15 - 14 = 1.
            EXPECT_EQ(shown.front(), occasions[c.occasions - c.shown]);
        }
    }
}

// Follows two rows from answer to score to bar to tooltip without opening a screen. "Not at all"
// gives a bar 0.1 high, while "Never", which is not on the scale, gives one of height 0.
TEST(MyChartMeasureRules, NotAtAllIsALowBarLabelledNotAtAll) {
    const auto points = MyChartMeasure::pointsFor(
        {student_test::makeRow(Row{.answer = QStringLiteral("Not at all"),
                                   .time = QStringLiteral("2024-03-05T09:07:02Z")}),
         student_test::makeRow(Row{.answer = QStringLiteral("Never"),
                                   .time = QStringLiteral("2024-03-12T09:07:02Z")})});
    ASSERT_EQ(points.size(), 2u);
    // Bars are numbered from 1, not 0; the same number is the bar's x position and the key of its
    // date label.
    EXPECT_EQ(points[0].index, 1);
    EXPECT_DOUBLE_EQ(points[0].score, 0.1);
    EXPECT_DOUBLE_EQ(points[1].score, 0);

    const ui::ChartDescription d = MyChartMeasure::describeChart(MyChartSleep::kRow, points);
    ASSERT_EQ(d.bars.groups.size(), 2u);
    const ui::ChartRod& rod = d.bars.groups[0].rods.at(0);
    EXPECT_DOUBLE_EQ(rod.fromY, 0);
    EXPECT_DOUBLE_EQ(rod.toY, 0.1);
    // This QColor constructor takes an ARGB value but ignores its alpha byte, so the leading FF
    // has no effect on the comparison.
    EXPECT_EQ(rod.color, QColor(0xFF2F6FB2));
    EXPECT_DOUBLE_EQ(rod.width, 40);
    EXPECT_DOUBLE_EQ(rod.radius, 10);
    EXPECT_EQ(rod.corners, ui::ChartRodCorners::All);
    // The two numbers are the bar group and the rod within it, both counted from 0, unlike the
    // bar's x position. The tooltip's first line is worded from the score, so 0.1 reads as the
    // scale's step 0.
    EXPECT_EQ(ui::chartTooltipText(d, 0, 0), QStringLiteral("Not at all\n5/3/2024"));
    // An unknown answer: height 0, and its tooltip reads "Not at all" too.
    EXPECT_EQ(ui::chartTooltipText(d, 1, 0), QStringLiteral("Not at all\n12/3/2024"));
}

// The score is rounded to a step from 0 to 3 before it is worded: 0.1 goes to 0, "Not at all", and
// 2.6 goes to 3, "A lot". Whatever falls outside the four steps, such as -1 or 4, gets an empty
// text.
TEST(MyChartMeasureRules, AnswerScaleTextsRoundToTheNearestStep) {
    // NaN needs a case of its own: it compares false with both ends of a range, and converting it
    // to an integer is undefined, so a plain rounding or range check could let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, const char*> cases[] = {{0, "Not at all"},
                                                    {0.1, "Not at all"},
                                                    {1, "A little bit"},
                                                    {2, "Quite a bit"},
                                                    {2.6, "A lot"},
                                                    {3, "A lot"},
                                                    {-1, ""},
                                                    {4, ""},
                                                    {nan, ""}};
    for (const auto& [v, text] : cases)
        EXPECT_EQ(chart::answerScaleLabel(v), QString::fromUtf8(text)) << v;
}

TEST(MyChartMeasureRules, AxesAndLabels) {
    // Each point is its bar number, its time and its score. The dates are chosen so that one has a
    // single-digit day and month and the other has two digits in both.
    std::vector<MyChartMeasure::ChartPoint> points{
        {1, student_test::timeOf(QStringLiteral("2024-03-05T09:00:00Z")), 3},
        {2, student_test::timeOf(QStringLiteral("2024-12-25T09:00:00Z")), 2}};
    const ui::ChartDescription d = MyChartMeasure::describeChart(MyChartFocus::kRow, points);
    EXPECT_EQ(d.kind, ui::ChartKind::Bar);
    EXPECT_DOUBLE_EQ(d.minY, 0);
    EXPECT_DOUBLE_EQ(d.maxY, 3);
    EXPECT_TRUE(d.showBorder);
    EXPECT_EQ(d.left.name, QStringLiteral("Focus during class"));
    EXPECT_EQ(d.left.nameStyle.weight, QFont::Bold);
    // The four answers at their steps and nothing else.
    EXPECT_EQ(d.left.ticks,
              (std::vector<ui::ChartTick>{
                  {0, "Not at all"}, {1, "A little bit"}, {2, "Quite a bit"}, {3, "A lot"}}));
    EXPECT_TRUE(d.bottom.name.isEmpty());
    // EXPECT_DOUBLE_EQ allows a difference of about four units in the last place, so the chart has
    // to use this very value; a full-precision -pi/4, -0.78539816..., would fail.
    EXPECT_DOUBLE_EQ(d.bottom.labelAngle, -0.7853975);
    // One date under each bar.
    EXPECT_EQ(d.bottom.ticks, (std::vector<ui::ChartTick>{{1, "5/3/2024"}, {2, "25/12/2024"}}));
    EXPECT_FALSE(d.top.showsLabels());
    EXPECT_FALSE(d.right.showsLabels());
    // The background is black at 209 of 255, about 82 percent opaque.
    EXPECT_EQ(d.tooltipStyle.background, QColor(0, 0, 0, 209));
    EXPECT_EQ(d.tooltipStyle.text.color, QColor(Qt::white));
    EXPECT_EQ(d.tooltipStyle.text.weight, QFont::Bold);
    EXPECT_TRUE(d.tooltipStyle.fitInsideHorizontally && d.tooltipStyle.fitInsideVertically);
    EXPECT_EQ(ui::chartTooltipText(d, 0, 0), QStringLiteral("A lot\n5/3/2024"));
    EXPECT_EQ(ui::chartTooltipText(d, 1, 0), QStringLiteral("Quite a bit\n25/12/2024"));
}

// ---- the screens ---------------------------------------------------------------------

class MyChartScreen : public dataset_test::StoreTest {
protected:
    // Loading ends some time after the push, so this waits for it before handing the screen back.
    // The wait uses EXPECT because ASSERT cannot be used in a function that returns a value: after
    // a timeout the failure is recorded, but the caller still gets a screen that has not loaded.
    // The screen stays on the stack, so repeated calls pile up.
    template <class Screen>
    Screen* open(const QString& name) {
        auto* screen = new Screen(StudentIdentity::named(name));
        m_stack->push(screen);
        EXPECT_TRUE(waitFor([&] { return screen->hasLoaded(); }));
        return screen;
    }
    static std::vector<double> xs(const MyChartMeasure* s) {
        std::vector<double> out;
        for (const auto& g : s->chartView()->description().bars.groups) out.push_back(g.x);
        return out;
    }
    // Looks each label up at its bar's own x instead of listing the axis ticks, so a date that
    // sits at another position than its bar shows up as a mismatch.
    static QStringList dates(const MyChartMeasure* s) {
        QStringList out;
        const auto& d = s->chartView()->description();
        for (const auto& g : d.bars.groups) out << d.bottom.labelAt(g.x);
        return out;
    }
};

// The three parts of a stored name are joined, and case and extra spaces are ignored, so it does
// not matter in which field "Marie" stands. The year group takes no part in the match: the rows
// that match have different ones, and one has none.
TEST_F(MyChartScreen, MatchesTheNameAcrossCaseSpacingSplitsAndYearGroups) {
    // Each row has a day of its own, so the dates on the axis tell which rows were taken: hers are
    // 1 to 3 January, and a wrong match would show as 4, 5 or 6 January.
    student_test::addRows({
        {.first = QStringLiteral("Anna Marie"),
         .last = QStringLiteral("Smith"),
         .time = dayTime(0)},
        {.first = QStringLiteral("Anna"),
         .middle = QStringLiteral("Marie"),
         .last = QStringLiteral("Smith"),
         .yearGroup = QStringLiteral("8"),
         .time = dayTime(1)},
        {.first = QStringLiteral(" ANNA "),
         .middle = QStringLiteral(""),
         .last = QStringLiteral("marie  smith"),
         .yearGroup = std::nullopt,
         .time = dayTime(2)},
        // Not hers: another question, another name, no name at all.
        {.first = QStringLiteral("Anna Marie"),
         .last = QStringLiteral("Smith"),
         .question = QStringLiteral("11"),
         .time = dayTime(3)},
        {.first = QStringLiteral("Anna"), .last = QStringLiteral("Smith"), .time = dayTime(4)},
        {.question = QStringLiteral("10"), .time = dayTime(5), .absentNames = true},
    });
    for (const QString& name :
         {QStringLiteral("Anna Marie Smith"), QStringLiteral("  anna   MARIE smith "),
          QStringLiteral("Anna Marie  Smith")}) {
        auto* screen = open<MyChartSleep>(name);
        // The name is kept exactly as it was given; the tidying serves the comparison and does not
        // change what the screen reports.
        EXPECT_EQ(screen->name(), name);
        EXPECT_EQ(screen->responses().size(), 3u) << name.toStdString();
        EXPECT_EQ(xs(screen), (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(dates(screen), (QStringList{"1/1/2024", "2/1/2024", "3/1/2024"}));
    }
    // The picker's entry for nameless rows hands on an empty name: it finds those rows.
    EXPECT_EQ(open<MyChartSleep>(QString())->responses().size(), 1u);
}

TEST_F(MyChartScreen, RowsOfOneSecondMakeOneBarScoredByTheEarliestRow) {
    // Stored latest first: the earlier response time wins, not the store order.
    student_test::addRows({
        {.answer = QStringLiteral("A lot"), .time = QStringLiteral("2024-03-05T09:07:02.900Z")},
        {.answer = QStringLiteral("Not at all"),
         .time = QStringLiteral("2024-03-05T09:07:02.100Z")},
        {.answer = QStringLiteral("Quite a bit"),
         .time = QStringLiteral("2024-03-05T09:07:03.000Z")},
    });
    auto* screen = open<MyChartSleep>(QStringLiteral("Ann Lee"));
    const auto& d = screen->chartView()->description();
    // Three rows make two bars: .900 and .100 fall into second 02, and the third row is in second
    // 03.
    ASSERT_EQ(d.bars.groups.size(), 2u);
    // 0.1 is the answer at .100. Taking the first stored row would give 3, and averaging the two
    // would give 1.55.
    EXPECT_DOUBLE_EQ(d.bars.groups[0].rods[0].toY, 0.1);
    EXPECT_DOUBLE_EQ(d.bars.groups[1].rods[0].toY, 2);
    EXPECT_EQ(ui::chartTooltipText(d, 0, 0), QStringLiteral("Not at all\n5/3/2024"));
}

TEST_F(MyChartScreen, RangeSelectorShowsTheLastOccasions) {
    std::vector<Row> rows;
    // Eight occasions is one more than the shortest range holds and fewer than the next one, so
    // the first entry must drop a bar and the other two must not.
    for (int day = 0; day < 8; ++day) rows.push_back({.time = dayTime(day)});
    student_test::addRows(rows);
    auto* screen = open<MyChartExercise>(QStringLiteral("Ann Lee"));
    ASSERT_EQ(screen->responses().size(), 0u);  // answers were to question 10
    auto* sleep = open<MyChartSleep>(QStringLiteral("Ann Lee"));
    QComboBox* selector = sleep->rangeSelector();
    ASSERT_EQ(selector->count(), 3);
    EXPECT_EQ(selector->itemText(0), QStringLiteral("Last 7 Responses"));
    EXPECT_EQ(selector->itemText(1), QStringLiteral("Last 14 Responses"));
    EXPECT_EQ(selector->itemText(2), QStringLiteral("All Responses"));
    EXPECT_EQ(selector->currentText(), QStringLiteral("Last 7 Responses"));

    // Occasions 2..8 as bars 1..7.
    EXPECT_EQ(xs(sleep), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    // Bars are renumbered from 1 after the cut, so their positions cannot tell which occasion was
    // dropped; the dates can. 1 January is gone.
    EXPECT_EQ(dates(sleep).first(), QStringLiteral("2/1/2024"));
    EXPECT_EQ(dates(sleep).last(), QStringLiteral("8/1/2024"));
    // "Last 14 Responses" and "All Responses" give the same eight bars here, because there are
    // fewer than 14 occasions.
    for (int i : {1, 2}) {
        // The checks follow without a wait, so the chart has to be redrawn by the time
        // setCurrentIndex returns.
        selector->setCurrentIndex(i);
        EXPECT_EQ(sleep->selectedRange(), selector->itemText(i));
        EXPECT_EQ(xs(sleep), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(dates(sleep).first(), QStringLiteral("1/1/2024"));
    }
}

TEST_F(MyChartScreen, WritesTheTwoLogLinesInOrder) {
    // 12 rows in 10 occasions (two occasions have a second row in the same second).
    std::vector<Row> rows;
    for (int day = 0; day < 10; ++day) rows.push_back({.time = dayTime(day)});
    rows.push_back({.time = dayTime(3, 0, 400)});
    rows.push_back({.time = dayTime(7, 0, 999)});
    student_test::addRows(rows);

    // The capture has to exist before the screen opens, since both lines are written while it
    // loads.
    student_test::LogCapture log;
    auto* screen = open<MyChartSleep>(QStringLiteral("ann  LEE"));
    // The first line counts rows, 10 + 2 = 12; the second counts occasions, where the two extra
    // rows fall into seconds already taken, so 10 in total and 7 within the default range. The
    // name is logged as it was typed, although it matched the rows of "Ann Lee".
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("MyChartSleep: ")),
              (QStringList{
                  QStringLiteral("MyChartSleep: loaded raw rows=12 for \"ann  LEE\""),
                  QStringLiteral(
                      "MyChartSleep: unique occasions total=10, selected=7 (Last 7 Responses)"),
              }));
    screen->rangeSelector()->setCurrentText(QStringLiteral("All Responses"));
    EXPECT_EQ(
        log.linesStartingWith(QStringLiteral("MyChartSleep: ")).last(),
        QStringLiteral("MyChartSleep: unique occasions total=10, selected=10 (All Responses)"));
    // A change of range works on the rows already loaded: it adds an occasions line but no second
    // "loaded" line.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("MyChartSleep: loaded")).size(), 1);
}

// The neighbouring question 14 is stored first, so a chart that read it would show two bars
// instead of none.
TEST_F(MyChartScreen, FamilyReadsQuestion13) {
    student_test::addRows({
        {.question = QStringLiteral("14"), .time = dayTime(0)},
        {.question = QStringLiteral("14"), .time = dayTime(1)},
    });
    student_test::LogCapture log;
    auto* family = open<MyChartFamily>(QStringLiteral("Ann Lee"));
    EXPECT_TRUE(family->chartView()->description().bars.groups.empty());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("MyChartFamily: ")),
              (QStringList{
                  QStringLiteral("MyChartFamily: loaded raw rows=0 for \"Ann Lee\""),
                  QStringLiteral(
                      "MyChartFamily: unique occasions total=0, selected=0 (Last 7 Responses)"),
              }));
    // Without rows the chart still has its axis title and left labels.
    const auto& d = family->chartView()->description();
    EXPECT_EQ(d.left.name, QStringLiteral("Getting Along With Family"));
    EXPECT_EQ(d.left.labelAt(3), QStringLiteral("A lot"));

    // The row is added after the first screen has loaded, so a new screen is opened to read it.
    // One bar, not three: the two rows of question 14 are still left out.
    student_test::addRows({{.question = QStringLiteral("13"), .time = dayTime(2)}});
    EXPECT_EQ(open<MyChartFamily>(QStringLiteral("Ann Lee"))
                  ->chartView()
                  ->description()
                  .bars.groups.size(),
              1u);
}

TEST_F(MyChartScreen, EachMemberReadsItsQuestionWithItsTitles) {
    struct Case {
        // Each entry opens a different class, and a template argument cannot be stored in a table,
        // so each one wraps its own call and returns the shared base class.
        std::function<MyChartMeasure*(const QString&)> open;
        const char* question;
        const char* title;
        const char* axis;
        const char* logPrefix;
    };
    const Case cases[] = {
        {[this](const QString& n) { return open<MyChartEnjoySchool>(n); }, "7", "School Enjoyment",
         "Enjoyment of School", "MyChartEnjoySchool: "},
        {[this](const QString& n) { return open<MyChartExercise>(n); }, "8", "Exercise", "Exercise",
         "MyChartExercise: "},
        {[this](const QString& n) { return open<MyChartFocus>(n); }, "9", "Focus",
         "Focus during class", "MyChartFocus: "},
        {[this](const QString& n) { return open<MyChartSleep>(n); }, "10", "Sleep",
         "Sleep well at night", "MyChartSleep: "},
        {[this](const QString& n) { return open<MyChartFriends>(n); }, "11",
         "Getting Along With Friends", "Getting along with friends", "MyChartFriends: "},
        {[this](const QString& n) { return open<MyChartStudents>(n); }, "12",
         "Getting Along With Students", "Getting along with other students", "MyChartStudents: "},
        {[this](const QString& n) { return open<MyChartFamily>(n); }, "13",
         "Getting Along With Family", "Getting Along With Family", "MyChartFamily: "},
    };
    // One answer per question 7..14, each on its own day with its own score.
    const char* answers[] = {"A lot", "Quite a bit", "A little bit", "Not at all"};
    std::vector<Row> rows;
    // The answer is picked by q % 4, so it repeats every four questions: 7 and 11 both get "Not at
    // all", 8 and 12 both get "A lot". The score alone cannot tell such a pair apart, but the day
    // can, as no two questions share one. Question 14 belongs to none of the cases and must not
    // appear in any of them.
    for (int q = 7; q <= 14; ++q)
        rows.push_back({.question = QString::number(q),
                        .answer = QString::fromUtf8(answers[q % 4]),
                        .time = dayTime(q)});
    student_test::addRows(rows);

    for (const Case& c : cases) {
        // A new capture for each case, so the count at the end covers this screen's lines and not
        // those of the screens opened before it.
        student_test::LogCapture log;
        MyChartMeasure* screen = c.open(QStringLiteral("Ann Lee"));
        const int q = QString::fromUtf8(c.question).toInt();
        EXPECT_EQ(screen->title(), QString::fromUtf8(c.title) + QStringLiteral(" \u2014 Ann Lee"));
        const auto& d = screen->chartView()->description();
        EXPECT_EQ(d.left.name, QString::fromUtf8(c.axis));
        ASSERT_EQ(d.bars.groups.size(), 1u) << c.title;
        EXPECT_DOUBLE_EQ(d.bars.groups[0].rods[0].toY,
                         MyChartMeasure::answerToScore(QString::fromUtf8(answers[q % 4])));
        // The row of question q lies q days after 1 January, so question 7 is labelled 8/1/2024.
        // The single bar is always at x = 1, whichever question it comes from.
        EXPECT_EQ(d.bottom.labelAt(1), QStringLiteral("%1/1/2024").arg(q + 1));
        // Two lines: the rows loaded and the occasions selected.
        EXPECT_EQ(log.linesStartingWith(QString::fromUtf8(c.logPrefix)).size(), 2) << c.logPrefix;
    }
}

TEST_F(MyChartScreen, TheChartMenuOpensEachChartWithTheNameUnchanged) {
    // The odd spacing is deliberate: a menu that trimmed or collapsed the name before handing it
    // on would fail the name check below.
    const QString name = QStringLiteral("  Ann   Lee ");
    auto* menu = new MyDataPage(name);
    m_stack->push(menu);
    const struct {
        const char* button;
        // The class is tested by a function because qobject_cast needs its type at compile time;
        // it gives null for a widget of another class.
        std::function<bool(QWidget*)> isScreen;
    } cases[] = {
        {"Emotional Wellbeing", [](QWidget* w) { return qobject_cast<MyEmoPage*>(w) != nullptr; }},
        {"School Enjoyment",
         [](QWidget* w) { return qobject_cast<MyChartEnjoySchool*>(w) != nullptr; }},
        {"Exercise", [](QWidget* w) { return qobject_cast<MyChartExercise*>(w) != nullptr; }},
        {"Focus", [](QWidget* w) { return qobject_cast<MyChartFocus*>(w) != nullptr; }},
        {"Sleep", [](QWidget* w) { return qobject_cast<MyChartSleep*>(w) != nullptr; }},
        {"Getting Along With Friends",
         [](QWidget* w) { return qobject_cast<MyChartFriends*>(w) != nullptr; }},
        {"Getting Along With Students",
         [](QWidget* w) { return qobject_cast<MyChartStudents*>(w) != nullptr; }},
        {"Getting Along With Family",
         [](QWidget* w) { return qobject_cast<MyChartFamily*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        QPushButton* button = nullptr;
        for (QPushButton* b : menu->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(c.button)) button = b;
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        // The new screen is looked for straight after the click, without a wait: the menu has to
        // push it while it handles the click. The emotional wellbeing page has to pass this cast
        // to the common base as well.
        auto* chart = qobject_cast<StudentChartPage*>(m_stack->top());
        ASSERT_NE(chart, nullptr) << c.button;
        EXPECT_TRUE(c.isScreen(chart)) << c.button;
        EXPECT_EQ(chart->name(), name);
        // Back to the menu before the next button: each click has to start from the menu on top,
        // and the chart is not touched again after the pop.
        m_stack->pop();
        EXPECT_EQ(m_stack->top(), menu);
    }
}

}  // namespace
